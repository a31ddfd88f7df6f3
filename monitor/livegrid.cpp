#include "monitor/livegrid.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "core/db/query.h"
#include "core/functions.h"
#include "core/rounding.h"

namespace livegrid {

namespace {

constexpr double kLakh = 100000.0;

// Positions of the statement's select list.
enum Position : int {
    PosClientCode = 0,
    PosSpan,
    PosMtmValue,
    PosFinBal,
    PosProfitLoss,
    PosPremiumMargin,
    PosOptPrem,
    PosCrossMarginBenefit,
    PosInitMargin,
    PosHolding,
    PosOptionPremMtm,
    PosOptOpenValue,
    PosClientLimit,
};

QString selectStatement(const Request& request) {
    // The SPAN of the grid includes the bought less the sold options when asked; the initial
    // margin never does.
    const QString span = request.optionPlInSpan
                             ? QStringLiteral("L.SPAN + COALESCE(L.BUYOPT, 0) - COALESCE(L.SELLOPT, 0)")
                             : QStringLiteral("L.SPAN");
    QString sql = QStringLiteral(
                      "SELECT L.CLIENTCD, %1, L.MTMVALUE, L.FINBAL, L.PL, COALESCE(L.OPT_PREM_MGN, 0),"
                      " COALESCE(L.OPT_PREM, 0), L.CMB, L.SPAN + COALESCE(L.OPT_PREM_MGN, 0),"
                      " COALESCE(H.VALUE, 0), COALESCE(L.OPTPREM_MTM, 0), COALESCE(L.OPT_OPEN_VAL, 0),"
                      " COALESCE(L.CL_LIMIT, 0)"
                      " FROM sysadm.livemargin L LEFT JOIN sysadm.holding H ON L.CLIENTCD = H.PARTY_CD"
                      " WHERE 1 = 1")
                      .arg(span);
    if (request.workingClientsOnly)
        sql += QStringLiteral(" AND L.CLIENTCD IN (SELECT CLIENTCODE FROM sysadm.fotrnmast)");
    if (!request.clientCode.isEmpty()) sql += QStringLiteral(" AND L.CLIENTCD = :client");
    if (!request.branch.isEmpty())
        sql += QStringLiteral(
            " AND L.CLIENTCD IN (SELECT PAR_CODE FROM sysadm.PARTYMST WHERE BRANCHIND = :branch)");
    if (!request.group.isEmpty())
        sql += QStringLiteral(
            " AND L.CLIENTCD IN (SELECT PAR_CODE FROM sysadm.PARTYMST WHERE GROUPCLIENT = :grp)");
    return sql;
}

std::optional<double> optionalNumber(const db::Query& q, int column) {
    if (q.isNull(column)) return std::nullopt;
    return q.number(column);
}

// The window's own rounding of a shown figure.
double round2(double x) {
    return roundHalfEven(x, 2);
}

}  // namespace

QStringList captions() {
    return {QString(),
            QStringLiteral("Code"),
            QStringLiteral("SPAN"),
            QStringLiteral("EXPO MARGIN"),
            QStringLiteral("PREMIUM MARGIN"),
            QStringLiteral("INITMARGIN"),
            QStringLiteral("FIN"),
            QStringLiteral("Holding"),
            QStringLiteral("P/L"),
            QStringLiteral("Cross Mgn Benefit"),
            QStringLiteral("Margin Short"),
            QStringLiteral("Total Margin"),
            QStringLiteral("OPT PREM"),
            QStringLiteral("Option Prem MTM"),
            QStringLiteral("P/L %"),
            QStringLiteral("Opt Open Value"),
            QStringLiteral("CL LIMIT"),
            QStringLiteral("70% Limit")};
}

bool showsTwoDecimals(int column) {
    return column == ClientLimit || column == Limit70;
}

int gridRowCount(int clients) {
    return clients < kMinimumRows - 1 ? kMinimumRows : clients + 2;
}

Row makeRow(const Source& s, const QString& detFigureIn) {
    const bool absolute = detFigureIn == QLatin1String("A");
    // An amount as the grid shows it: as stored, or in lakhs rounded to two decimals.
    auto shown = [absolute](double amount) { return absolute ? amount : round2(amount / kLakh); };
    auto shownOptional = [&shown](const std::optional<double>& amount) -> std::optional<double> {
        if (!amount) return std::nullopt;
        return shown(*amount);
    };

    Row row;
    row.clientCode = s.clientCode;
    auto& f = row.figures;
    f[Span] = shownOptional(s.span);
    f[ExpoMargin] = shownOptional(s.expoMargin);
    f[PremiumMargin] = shown(s.premiumMargin);
    f[InitMargin] = shownOptional(s.initMargin);
    f[Fin] = shownOptional(s.fin);
    f[Holding] = shown(s.holding);
    f[ProfitLoss] = shownOptional(s.profitLoss);
    f[CrossMarginBenefit] = shownOptional(s.crossMarginBenefit);
    f[OptPrem] = shown(s.optPrem);
    f[OptionPremMtm] = shown(s.optionPremMtm);
    f[OptOpenValue] = shown(s.optOpenValue);

    // The computed columns count an empty figure as 0.
    const double span = s.span.value_or(0);
    const double expo = s.expoMargin.value_or(0);
    const double fin = s.fin.value_or(0);
    const double profitLoss = s.profitLoss.value_or(0);

    // What the balance leaves after the margins (negative: a shortfall).
    const double marginShort = fin - span - expo - s.premiumMargin + s.holding;
    f[MarginShort] = absolute ? round2(marginShort) : round2(marginShort / kLakh);

    // The absolute total margin (SPAN as the grid shows it, so with the options when asked).
    const double totalMargin = span + expo + std::fabs(s.premiumMargin);
    f[TotalMargin] = absolute ? significant15(totalMargin) : round2(totalMargin / kLakh);

    // A percentage in either unit, never converted into lakhs.
    f[ProfitLossPercent] = fin == 0 ? 0.0 : significant15(profitLoss / fin * 100);

    // The limit and 70 % of it: amounts in rupees with two decimals, in either unit.
    const double limit70 = round2(s.clientLimit * 70 / 100);
    f[ClientLimit] = round2(s.clientLimit);
    f[Limit70] = limit70;

    if (s.profitLoss && *s.profitLoss < 0) row.colours[ProfitLoss] = TextColour::Red;
    if (round2(marginShort) < 0) row.colours[MarginShort] = TextColour::Red;
    if (s.clientLimit < 0) row.colours[ClientLimit] = TextColour::Red;
    // A client whose total margin is above 70 % of its limit shows its code in blue; both sides
    // are compared as amounts, whatever unit the grid shows.
    if (limit70 != 0 && limit70 < significant15(totalMargin)) row.colours[Code] = TextColour::Blue;
    return row;
}

Result Fill(db::Database& db, const Request& request) {
    db::Query q(db, selectStatement(request));
    if (!request.clientCode.isEmpty()) q.bind(QStringLiteral(":client"), request.clientCode);
    if (!request.branch.isEmpty()) q.bind(QStringLiteral(":branch"), request.branch);
    if (!request.group.isEmpty()) q.bind(QStringLiteral(":grp"), request.group);
    q.exec();

    Result result;
    while (q.next()) {
        Source s;
        s.clientCode = q.text(PosClientCode);
        s.span = optionalNumber(q, PosSpan);
        s.expoMargin = optionalNumber(q, PosMtmValue);
        s.fin = optionalNumber(q, PosFinBal);
        s.profitLoss = optionalNumber(q, PosProfitLoss);
        s.premiumMargin = q.number(PosPremiumMargin);
        s.optPrem = q.number(PosOptPrem);
        s.crossMarginBenefit = optionalNumber(q, PosCrossMarginBenefit);
        s.initMargin = optionalNumber(q, PosInitMargin);
        s.holding = q.number(PosHolding);
        s.optionPremMtm = q.number(PosOptionPremMtm);
        s.optOpenValue = q.number(PosOptOpenValue);
        s.clientLimit = q.number(PosClientLimit);
        result.rows.push_back(makeRow(s, request.detFigureIn));
    }
    result.rowCount = gridRowCount(int(result.rows.size()));
    return result;
}

std::array<std::optional<double>, kColumns> ShowGridTotal(const std::vector<Row>& rows,
                                                          const QString& detFigureIn,
                                                          const QString& figureIn) {
    std::array<double, kColumns> sums{};
    for (const Row& row : rows)
        for (int c = Span; c < kColumns; ++c) sums[c] += row.figures[c].value_or(0);

    const bool toLakhs = detFigureIn != QLatin1String("L") && figureIn != QLatin1String("A");
    std::array<std::optional<double>, kColumns> totals{};
    for (int c = Span; c < kColumns; ++c) {
        const double sum = significant15(sums[c]);
        totals[c] = toLakhs ? significant15(sum / kLakh) : roundHalfEven(sum, 0);
    }
    return totals;
}

// The trade rows of every day the status boxes count, opening positions (status '13') left out.
const QString kTradeRows = QStringLiteral(" FROM sysadm.fotrnmast WHERE TRADESTATUS <> '13'");

qint32 GetNoOfTrades(db::Database& db) {
    const QVariant count = db.scalar(QStringLiteral("SELECT COUNT(*)") + kTradeRows);
    return count.isNull() ? 0 : count.toInt();
}

QString GetLastTrdTime(db::Database& db) {
    return db.scalar(QStringLiteral("SELECT MAX(TRADE_TIME)") + kTradeRows).toString();
}

QString GetLastclosTime(db::Database& db, const QDate& businessDate) {
    // The live-rate table exists once its database objects have been made; until then there
    // is no live rate.
    if (!businessDate.isValid() || !functions::TableExistsSysadm(db, QStringLiteral("SECUFNO"))) return {};
    // LTIME counts seconds from 01-01-1980 00:00; the latest rate gives the latest time.
    const QVariant seconds = db.scalar(
        QStringLiteral("SELECT MAX(LTIME) FROM sysadm.SECUFNO WHERE TRNDATE >= :day AND TRNDATE < :nextDay"
                       " AND RATE <> 0"),
        {{QStringLiteral(":day"), businessDate}, {QStringLiteral(":nextDay"), businessDate.addDays(1)}});
    if (!seconds.isValid() || seconds.isNull()) return {};
    const QDateTime epoch(QDate(1980, 1, 1), QTime(0, 0));
    return epoch.addSecs(qint64(std::llround(seconds.toDouble())))
        .toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
}

Status readStatus(db::Database& db, const QDate& businessDate) {
    // The trade count and the latest trade time of the same rows, read in one pass over the
    // trade table (GetNoOfTrades and GetLastTrdTime each scan it).
    Status status;
    db::Query q(db, QStringLiteral("SELECT COUNT(*), MAX(TRADE_TIME)") + kTradeRows);
    q.exec();
    if (q.next()) {
        status.trades = q.isNull(0) ? 0 : q.value(0).toInt();
        status.lastTradeTime = q.value(1).toString();
    }
    status.lastCloseTime = GetLastclosTime(db, businessDate);
    return status;
}

QString plainNumber(double value) {
    const double v = significant15(value);
    if (v == 0) return QStringLiteral("0");
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

QString twoDecimals(double value) {
    double v = roundHalfEven(value, 2);
    if (v == 0) v = 0;  // no "-0.00"
    return QString::number(v, 'f', 2);
}

}  // namespace livegrid
