/*
 * Reads and writes client rows of SYSADM.PARTYMST over one borrowed connection and checks an
 * edited client before it is stored. A record goes from load through the caller's edits to
 * checkClient and then save, which relies on that check for the limit. On a table that lacks
 * SMS_ENABLE or CLLIMIT, prepareColumns has to run first, because list, load and save name both
 * columns. copyMobiles alone reads from a second database.
 */
#include "sms/clientstore.h"

#include "core/base/decimalvariant.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"

namespace sms {

namespace {

// The search text as the start of a LIKE pattern with "\" as its escape: its own "%", "_" and
// "\" stand for themselves.
QString prefixPattern(const QString& text) {
    QString pattern;
    for (const QChar c : text.toUpper()) {
        // A search for a_b% becomes A\_B\%% here: the typed wildcards are escaped and only the
        // last % matches freely. The upper case pairs with UPPER() on the column in list.
        if (c == u'%' || c == u'_' || c == u'\\') pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

}  // namespace

void ClientStore::prepareColumns() {
    const db::TableDef table = schema::partyMasterTable();
    db::Transaction tx(db_);
    db::SchemaEditor editor(db_);
    editor.addColumnIfMissing(QStringLiteral("sysadm"), QStringLiteral("PARTYMST"),
                              *table.column(QStringLiteral("SMS_ENABLE")));
    editor.addColumnIfMissing(QStringLiteral("sysadm"), QStringLiteral("PARTYMST"),
                              *table.column(QStringLiteral("CLLIMIT")));
    tx.commit();
}

QList<QVariantList> ClientStore::list(const QString& search, bool byName, ClientFilter filter) {
    QString sql = QStringLiteral(
        "SELECT PAR_CODE, PAR_NAME, BRANCHIND, GROUPCLIENT, MOBILENOS, EMAILNO, COALESCE(SMS_ENABLE, 'N'), "
        "CLLIMIT"
        " FROM SYSADM.PARTYMST WHERE PAR_CODE IS NOT NULL");
    db::Binds binds;
    if (!search.isEmpty()) {
        // The C++ literal '\\' reaches the database as a single backslash, the same escape
        // character that prefixPattern writes.
        sql += byName ? QStringLiteral(" AND UPPER(PAR_NAME) LIKE :pattern ESCAPE '\\'")
                      : QStringLiteral(" AND UPPER(PAR_CODE) LIKE :pattern ESCAPE '\\'");
        binds.append({QStringLiteral(":pattern"), prefixPattern(search)});
    }
    if (filter == ClientFilter::WithoutBranch) sql += QStringLiteral(" AND BRANCHIND IS NULL");
    if (filter == ClientFilter::WithoutGroup) sql += QStringLiteral(" AND GROUPCLIENT IS NULL");
    // The limit cuts after sorting, so a wide search gives the 100 lowest codes, not an arbitrary
    // 100.
    sql += QStringLiteral(" ORDER BY PAR_CODE LIMIT %1").arg(kListLimit);
    db::Query q(db_, sql);
    q.exactNumbers().bind(binds).exec();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        // Positions follow the SELECT list: 0 to 6 are text and 7 is the limit, so a column
        // inserted into the query shifts them. NULL becomes an invalid QVariant, which keeps it
        // apart from an empty text.
        for (int c = 0; c < 7; ++c) row << (q.isNull(c) ? QVariant() : QVariant(q.text(c)));
        row << (q.isNull(7) ? QVariant() : core::decimalVariant(q.decimal(7)));
        rows << row;
    }
    return rows;
}

std::optional<ClientRecord> ClientStore::load(const QString& code) {
    db::Query q(db_, QStringLiteral("SELECT PAR_CODE, PAR_NAME, BRANCHIND, GROUPCLIENT, EMAILNO, MOBILENOS,"
                                    " COALESCE(SMS_ENABLE, 'N'), CLLIMIT, FO_ACTIVE FROM SYSADM.PARTYMST"
                                    " WHERE PAR_CODE = :code"));
    q.exactNumbers().bind(QStringLiteral(":code"), code).exec();
    if (!q.next()) return std::nullopt;
    // The first seven values must stand in the order of ClientRecord's members; the e-mail comes
    // before the mobile number here, the reverse of list. The limit and foActive are placeholders
    // filled below.
    ClientRecord c{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.text(6), {}, false};
    // A client without a limit shows 0.
    c.limit = q.isNull(7) ? QStringLiteral("0") : QString::fromStdString(q.decimal(7).toShortString());
    c.foActive = q.text(8) == QLatin1String("Y");
    return c;
}

void ClientStore::save(const ClientRecord& c) {
    // One set of binds serves both statements, which use the same nine names. A blank limit is
    // stored as NULL, while "0" is stored as a number. Other text must have passed checkClient,
    // because the parsed result is dereferenced.
    const db::Binds binds = {
        {QStringLiteral(":code"), c.code},
        {QStringLiteral(":name"), c.name},
        {QStringLiteral(":branch"), c.branch},
        {QStringLiteral(":grp"), c.group},
        {QStringLiteral(":email"), c.email},
        {QStringLiteral(":mobile"), c.mobile},
        {QStringLiteral(":sms"), c.smsEnable},
        {QStringLiteral(":limit"), c.limit.trimmed().isEmpty()
                                       ? QVariant()
                                       : core::decimalVariant(*core::parseDecimal(c.limit.trimmed()))},
        {QStringLiteral(":fo"), c.foActive ? QStringLiteral("Y") : QStringLiteral("N")},
    };
    db::Transaction tx(db_);
    const int updated = db_.exec(
        QStringLiteral(
            "UPDATE SYSADM.PARTYMST SET PAR_NAME = :name, BRANCHIND = :branch, GROUPCLIENT = :grp,"
            " EMAILNO = :email, MOBILENOS = :mobile, SMS_ENABLE = :sms, CLLIMIT = :limit, FO_ACTIVE = :fo"
            " WHERE PAR_CODE = :code"),
        binds);
    // No row had the code, so the client is new. The row count decides this without a separate
    // lookup, inside the same transaction as the update.
    if (updated == 0)
        db_.exec(
            QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, PAR_NAME, BRANCHIND, GROUPCLIENT, EMAILNO,"
                           " MOBILENOS, SMS_ENABLE, CLLIMIT, FO_ACTIVE) VALUES (:code, :name, :branch, :grp,"
                           " :email, :mobile, :sms, :limit, :fo)"),
            binds);
    tx.commit();
}

void ClientStore::remove(const QString& code) {
    db_.exec(QStringLiteral("DELETE FROM SYSADM.PARTYMST WHERE PAR_CODE = :code"),
             {{QStringLiteral(":code"), code}});
}

int ClientStore::copyMobiles(db::Database& linked) {
    QList<std::pair<QString, QString>> mobiles;
    db::Query q(linked,
                QStringLiteral("SELECT PAR_CODE, MOBILENOS FROM SYSADM.PARTYMST WHERE PAR_CODE IS NOT NULL"));
    q.exec();
    while (q.next()) mobiles.append({q.text(0), q.text(1)});
    int changed = 0;
    db::Transaction tx(db_);
    db::Query update(db_,
                     QStringLiteral("UPDATE SYSADM.PARTYMST SET MOBILENOS = :mobile WHERE PAR_CODE = :code"));
    for (const auto& [code, mobile] : mobiles) {
        update.bind(QStringLiteral(":mobile"), mobile).bind(QStringLiteral(":code"), code).exec();
        // A code absent from this database updates no row and adds 0: three source clients of
        // which two exist here, one row each, give 2.
        changed += update.rowsAffected();
    }
    tx.commit();
    return changed;
}

std::optional<ClientProblem> checkClient(const ClientRecord& c) {
    // The first failing test wins, so one problem is reported at a time. Code, name and branch are
    // compared untrimmed, while a limit of blanks passes as no limit.
    if (c.code.isEmpty()) return ClientProblem{QStringLiteral("Code is Missing"), 0};
    if (c.name.isEmpty()) return ClientProblem{QStringLiteral("Client Name is Missing"), 1};
    if (c.branch.isEmpty()) return ClientProblem{QStringLiteral("Branch is Missing"), 2};
    if (!c.limit.trimmed().isEmpty() && !core::parseDecimal(c.limit.trimmed()))
        return ClientProblem{QStringLiteral("Limit must be a number"), 3};
    return std::nullopt;
}

}  // namespace sms
