/*
 * Reads the program's stored settings and spreads them over global variables. LoadProgramSettings
 * fetches the row through ReadSettingsRow, fills the globals and returns the few values meant for
 * controls. ReadIntervalSeconds asks for one interval afresh and leaves the globals alone.
 * Intervals are stored in minutes and handed out in whole seconds, with 0 standing for NULL.
 */
#include "core/programsettings.h"

#include <cmath>

#include "core/base/rounding.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/globals.h"

namespace functions {

// Nothing means that sysadm.para has no row. Only the first column of the select is used.
std::optional<QString> ReadCompanyName(db::Database& db) {
    db::Query query(
        db, QStringLiteral("select company, add1, add2, add3, add4, finyrfrom, finyrto from sysadm.para"));
    query.exec();
    if (!query.next()) return std::nullopt;
    return query.text(0);
}

qint32 MinutesToSeconds(double minutes) {
    // 0.1 minutes gives 6 seconds and 0.01 gives 0.6, rounded to 1. The value is already whole
    // when lround turns it into an integer.
    return static_cast<qint32>(std::lround(core::roundHalfAway(minutes * 60.0, 0)));
}

QString FormatFixed2(double value) {
    // Rounding first settles halves away from zero; the 'f' format then only pads, 2.5 to "2.50".
    return QString::number(core::roundHalfAway(value, 2), 'f', 2);
}

db::Query ReadSettingsRow(db::Database& db) {
    const QString statement = QStringLiteral("select * from sysadm.parameter");
    db::Query row(db, statement);
    row.exec();
    // The row is returned already standing on its first record, so callers read columns at once
    // and must not call next() before that.
    if (!row.next())
        throw db::DbError(QStringLiteral("The settings row of sysadm.parameter is missing."), statement);
    return row;
}

SettingsRowControls LoadProgramSettings(db::Database& db) {
    db::Query row = ReadSettingsRow(db);
    auto seconds = [&row](const char* column) {
        const QString name = QString::fromLatin1(column);
        return row.value(name).isNull() ? 0 : MinutesToSeconds(row.number(name));
    };
    gTradeCountdown = seconds("TRADETIME");
    gRateCountdown = seconds("RATETIME");
    gTradeFile = row.text(QStringLiteral("TRADEFILE"));
    gRateFile = row.text(QStringLiteral("RATEFILE"));
    gProCode = row.text(QStringLiteral("PROCODE"));
    gRefreshCountdown = seconds("REFTIME");
    // Unlike the other globals, this one keeps its earlier value when the column is NULL.
    if (!row.value(QStringLiteral("MEMBERID")).isNull()) gMemberId = row.text(QStringLiteral("MEMBERID"));

    SettingsRowControls controls;
    controls.userIdImport = row.text(QStringLiteral("USERIDIMP")) == QLatin1String("Y");
    gPClosDate = dates::toText(row.date(row.record().indexOf(QStringLiteral("PCLOSDATE"))));
    gOptPrem = row.text(QStringLiteral("OPT_PREM"));
    gRateLoaderImp = row.text(QStringLiteral("RATELOADERIMP"));
    gTradeLoaderImp = row.text(QStringLiteral("TRADELOADERIMP"));
    gOptPl = row.text(QStringLiteral("OPT_PL"));
    gOptPlClient = row.text(QStringLiteral("OPT_PL_CLIENT"));
    gLimitAmt = row.number(QStringLiteral("LIMIT"));
    // Built from the global, so it has to follow the assignment above.
    controls.limitText = QString::number(gLimitAmt, 'g', 15);
    gFigureIn = row.text(QStringLiteral("FIGUREIN"));
    gDetFigureIn = row.text(QStringLiteral("DETFIGUREIN"));
    gNseLink = row.text(QStringLiteral("NSE_LINK"));
    gBrRate = row.text(QStringLiteral("BR_RATE"));
    gCtclIdPara = row.text(QStringLiteral("CTCLID_PARA"));
    controls.depositText = row.value(QStringLiteral("FO_DEPOSIT")).isNull()
                               ? QStringLiteral("0.00")
                               : FormatFixed2(row.number(QStringLiteral("FO_DEPOSIT")));
    // Depends on gOptPrem having been set from this row; only a capital "Y" counts as yes.
    controls.optionPremium = gOptPrem == QLatin1String("Y");
    return controls;
}

qint32 ReadIntervalSeconds(db::Database& db, IntervalSetting which) {
    // Any setting other than TradeTime and RateTime reads the refresh interval.
    const QString statement =
        which == IntervalSetting::TradeTime  ? QStringLiteral("select TradeTime from sysadm.parameter")
        : which == IntervalSetting::RateTime ? QStringLiteral("select rateTime from sysadm.parameter")
                                             : QStringLiteral("select refTime from sysadm.parameter");
    const QVariant minutes = db.scalar(statement);
    return minutes.isNull() ? 0 : MinutesToSeconds(minutes.toDouble());
}

}  // namespace functions
