#include "core/parameterform.h"

#include "core/dates.h"
#include "core/db/query.h"
#include "core/functions.h"
#include "core/numbers.h"
#include "core/programsettings.h"

namespace parameterform {

namespace {

QStringList intervals(bool withThousand) {
    QStringList list = {QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("0.5")};
    for (int minutes = 1; minutes <= 10; ++minutes) list << QString::number(minutes);
    if (withThousand) list << QStringLiteral("1000");
    return list;
}

// A number column as its list shows it: 0.5 -> "0.5", 1 -> "1"; empty for NULL.
QString numberText(const db::Query& row, const QString& column) {
    if (row.value(column).isNull()) return {};
    return QString::number(row.number(column), 'g', 15);
}

QVariant numberValue(const QString& text) {
    if (text.isEmpty()) return QVariant(QMetaType::fromType<double>());
    return functions::LeadingNumber(text);
}

}  // namespace

QStringList tradeIntervals() {
    return intervals(false);
}
QStringList rateIntervals() {
    return intervals(true);
}
QStringList refreshIntervals() {
    return intervals(false);
}
QStringList yesNo() {
    return {QStringLiteral("Y"), QStringLiteral("N")};
}
QStringList figureUnits() {
    return {QStringLiteral("A"), QStringLiteral("L")};
}
QStringList optionPlBases() {
    return {QStringLiteral("SAMEDAY"), QStringLiteral("DAILYMTM")};
}
QStringList ctclIdModes() {
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
}

Values load(db::Database& db) {
    const db::Query row = functions::ReadSettingsRow(db);
    auto text = [&row](const char* column) { return row.text(QString::fromLatin1(column)); };
    Values v;
    v.tradeFile = text("TRADEFILE");
    v.tradeTime = numberText(row, QStringLiteral("TRADETIME"));
    v.proCode = text("PROCODE");
    v.rateFile = text("RATEFILE");
    v.rateTime = numberText(row, QStringLiteral("RATETIME"));
    v.refTime = numberText(row, QStringLiteral("REFTIME"));
    v.memberId = text("MEMBERID");
    v.userIdImp = text("USERIDIMP");
    if (v.userIdImp.isEmpty()) v.userIdImp = QStringLiteral("N");
    v.pclosDate = dates::toText(row.date(row.record().indexOf(QStringLiteral("PCLOSDATE"))));
    v.rateLoaderImp = text("RATELOADERIMP");
    v.tradeLoaderImp = text("TRADELOADERIMP");
    v.limit = numberText(row, QStringLiteral("LIMIT"));
    v.optPrem = text("OPT_PREM");
    v.figureIn = text("FIGUREIN");
    v.optPl = text("OPT_PL");
    v.detFigureIn = text("DETFIGUREIN");
    v.optPlClient = text("OPT_PL_CLIENT");
    v.ctclIdPara = text("CTCLID_PARA");
    v.brRate = text("BR_RATE");
    if (v.brRate.isEmpty()) v.brRate = QStringLiteral("N");
    v.defaultGateway = text("DEFAULT_GATEWAY");
    v.prefix = text("PREFIX");
    v.suffix = text("SUFFIX");
    v.nseLink = text("NSE_LINK");
    return v;
}

Problem check(const Values& values) {
    if (values.tradeFile.isEmpty())
        return {QStringLiteral("Trade File Path is Missing!"), QStringLiteral("Text1")};
    if (values.rateFile.isEmpty())
        return {QStringLiteral("Rate File Path is Missing!"), QStringLiteral("Text2")};
    if (values.proCode.isEmpty()) return {QStringLiteral("PRO Code is Missing!"), QStringLiteral("Text3")};
    if (!values.pclosDate.isEmpty() && !functions::IsDateText(values.pclosDate))
        return {QStringLiteral("Invalid Date"), QStringLiteral("Text5")};
    return {};
}

void save(db::Database& db, const Values& v) {
    const QDate closing = dates::fromText(v.pclosDate);
    db.exec(QStringLiteral(
                "update sysadm.parameter set TRADEFILE = :tradefile, RATEFILE = :ratefile, TRADETIME = "
                ":tradetime,"
                " RATETIME = :ratetime, REFTIME = :reftime, PROCODE = :procode, MEMBERID = :memberid,"
                " USERIDIMP = :useridimp, PCLOSDATE = :pclosdate, RATELOADERIMP = :rateloaderimp,"
                " TRADELOADERIMP = :tradeloaderimp, OPT_PREM = :optprem, \"limit\" = :limit, FIGUREIN = "
                ":figurein,"
                " DETFIGUREIN = :detfigurein, OPT_PL = :optpl, OPT_PL_CLIENT = :optplclient,"
                " CTCLID_PARA = :ctclidpara, DEFAULT_GATEWAY = :gateway, PREFIX = :prefix, SUFFIX = :suffix,"
                " BR_RATE = :brrate, NSE_LINK = :nselink"),
            {{QStringLiteral(":tradefile"), v.tradeFile},
             {QStringLiteral(":ratefile"), v.rateFile},
             {QStringLiteral(":tradetime"), numberValue(v.tradeTime)},
             {QStringLiteral(":ratetime"), numberValue(v.rateTime)},
             {QStringLiteral(":reftime"), numberValue(v.refTime)},
             {QStringLiteral(":procode"), v.proCode},
             {QStringLiteral(":memberid"), v.memberId},
             {QStringLiteral(":useridimp"), v.userIdImp},
             {QStringLiteral(":pclosdate"),
              closing.isValid() ? QVariant(closing) : QVariant(QMetaType::fromType<QString>())},
             {QStringLiteral(":rateloaderimp"), v.rateLoaderImp},
             {QStringLiteral(":tradeloaderimp"), v.tradeLoaderImp},
             {QStringLiteral(":optprem"), v.optPrem},
             {QStringLiteral(":limit"), functions::LeadingNumber(v.limit)},
             {QStringLiteral(":figurein"), v.figureIn},
             {QStringLiteral(":detfigurein"), v.detFigureIn},
             {QStringLiteral(":optpl"), v.optPl},
             {QStringLiteral(":optplclient"), v.optPlClient},
             {QStringLiteral(":ctclidpara"), v.ctclIdPara},
             {QStringLiteral(":gateway"), v.defaultGateway},
             {QStringLiteral(":prefix"), v.prefix},
             {QStringLiteral(":suffix"), v.suffix},
             {QStringLiteral(":brrate"), v.brRate},
             {QStringLiteral(":nselink"), v.nseLink}});
}

}  // namespace parameterform
