/*
 * Keeps a gateway's settings in two places: the row in SYSADM.MSGSETTING and the password in a
 * secret store. load joins the two, save splits them again and remove clears both, with the
 * gateway's name as the key that ties them together. checkSetting judges the typed values before
 * save, and accountOf turns a loaded setting into what a request needs.
 */
#include "sms/gatewaystore.h"

#include <utility>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"

namespace sms {

namespace {
const QString kSchema = QStringLiteral("sysadm");
const QString kTable = QStringLiteral("MSGSETTING");
}  // namespace

core::SecretStore gatewayPasswords() {
    return core::SecretStore(QStringLiteral("smsGatewayPasswords"));
}

GatewayStore::GatewayStore(db::Database& db, core::SecretStore secrets)
    : db_(db), secrets_(std::move(secrets)) {}

void GatewayStore::prepareTable() {
    const db::TableDef table = schema::msgsettingTable();
    db::Transaction tx(db_);
    db::SchemaEditor editor(db_);
    // A table created just now already has the full definition; only one that existed goes through
    // the upgrade steps. MSGIPIN is added before it is widened, so the column is there in either
    // case.
    if (!editor.createTableIfMissing(table)) {
        editor.addColumnIfMissing(kSchema, kTable, *table.column(QStringLiteral("MSGIPIN")));
        editor.addColumnIfMissing(kSchema, kTable, *table.column(QStringLiteral("MSGSENDERCDMA")));
        editor.widenVarchar(kSchema, kTable, QStringLiteral("MSGIPIN"), 100);
    }
    tx.commit();
}

std::optional<GatewaySetting> GatewayStore::load(const QString& name) {
    // The settings window adds MSGSENDERCDMA; a table it has not yet brought up to date has none.
    const bool hasCdma = db::sysadmColumnExists(db_, kTable, QStringLiteral("MSGSENDERCDMA"));
    // Selecting NULL in place of a missing column keeps the positions fixed, so index 2 is the
    // CDMA sender and 5 the old password either way.
    db::Query q(db_, QStringLiteral("SELECT MSGGATEWAY, MSGSENDER, %1, MSGUSERID, MSGIPIN, MSGPWD"
                                    " FROM SYSADM.MSGSETTING WHERE MSGGATEWAY = :name")
                         .arg(hasCdma ? QStringLiteral("MSGSENDERCDMA") : QStringLiteral("NULL")));
    q.bind(QStringLiteral(":name"), name).exec();
    if (!q.next()) return std::nullopt;
    GatewaySetting s{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), {}};
    // The secret store's password; a password that an older save left in the table serves
    // until the next save moves it.
    s.password = secrets_.value(name);
    if (s.password.isEmpty()) s.password = q.text(5);
    return s;
}

void GatewayStore::save(GatewaySetting setting, bool keepPassword) {
    // Of the typed values only the GSM sender loses its blanks; the others are stored as typed.
    setting.sender = setting.sender.trimmed();
    // The kept password has to be read before the DELETE: it may exist only in MSGPWD of the row
    // about to go, and the INSERT writes NULL there. Without a stored row it becomes empty.
    if (keepPassword) {
        const std::optional<GatewaySetting> stored = load(setting.name);
        setting.password = stored ? stored->password : QString();
    }
    db::Transaction tx(db_);
    db_.exec(QStringLiteral("DELETE FROM SYSADM.MSGSETTING WHERE MSGGATEWAY = :name"),
             {{QStringLiteral(":name"), setting.name}});
    db_.exec(
        QStringLiteral("INSERT INTO SYSADM.MSGSETTING (MSGGATEWAY, MSGSENDER, MSGUSERID, MSGPWD, MSGIPIN,"
                       " MSGSENDERCDMA) VALUES (:name, :sender, :user, NULL, :address, :cdma)"),
        {{QStringLiteral(":name"), setting.name},
         {QStringLiteral(":sender"), setting.sender},
         {QStringLiteral(":user"), setting.userId},
         {QStringLiteral(":address"), setting.address},
         {QStringLiteral(":cdma"), setting.senderCdma}});
    tx.commit();
    // The secret is written after the commit, so an exception during the row's replacement leaves
    // the old password in the store.
    secrets_.setValue(setting.name, setting.password);
}

void GatewayStore::remove(const QString& name) {
    db_.exec(QStringLiteral("DELETE FROM SYSADM.MSGSETTING WHERE MSGGATEWAY = :name"),
             {{QStringLiteral(":name"), name}});
    secrets_.remove(name);
}

QStringList GatewayStore::names() {
    QStringList result;
    db::Query q(db_, QStringLiteral("SELECT MSGGATEWAY FROM SYSADM.MSGSETTING ORDER BY MSGGATEWAY"));
    q.exec();
    while (q.next()) result << q.text(0);
    return result;
}

GatewayAccount accountOf(const std::optional<GatewaySetting>& setting) {
    // An absent setting gives an empty address, so a URL built from it has no scheme and
    // NetworkHttpGetter::get refuses it.
    if (!setting) return {};
    return {setting->address, setting->userId, setting->password, setting->sender, setting->senderCdma};
}

std::optional<SaveProblem> checkSetting(const GatewaySetting& s, bool passwordKept) {
    // An empty password passes when one is kept, but a password of blanks alone fails even then,
    // since it was typed.
    const bool passwordGiven = !s.password.trimmed().isEmpty() || (s.password.isEmpty() && passwordKept);
    if (s.name.trimmed().isEmpty() || s.sender.trimmed().isEmpty() || s.userId.trimmed().isEmpty() ||
        !passwordGiven || s.address.trimmed().isEmpty())
        return SaveProblem{QStringLiteral("All Values Are Manditory"), QStringLiteral("validate"), true};
    if (!s.address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !s.address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return SaveProblem{QStringLiteral("SMS IPin must start with http:// or https://"),
                           QStringLiteral("Validate"), false};
    return std::nullopt;
}

}  // namespace sms
