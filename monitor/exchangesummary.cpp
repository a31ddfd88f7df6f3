#include "monitor/exchangesummary.h"

#include "core/companypattern.h"
#include "core/dates.h"
#include "core/db/query.h"
#include "core/functions.h"
#include "core/numbers.h"
#include "core/rounding.h"
#include "monitor/livegrid.h"

namespace exchangesummary {

namespace {

constexpr double kLakh = 100000.0;

using livegrid::plainNumber;
using livegrid::twoDecimals;

// A divisor as the figures give it, without the binary noise of the subtraction that made it.
std::optional<double> divisor(const std::optional<double>& value) {
    if (!value) return std::nullopt;
    const double d = significant15(*value);
    if (d == 0) return std::nullopt;
    return d;
}

// A percentage of the limit as the database's ROUND gives it: two decimals at most, a half away
// from zero; empty without a divisor.
QString limitPercent(double lakhs, const std::optional<double>& base) {
    const std::optional<double> d = divisor(base);
    return d ? plainNumber(roundHalfAway(lakhs / *d * 100, 2)) : QString();
}

std::optional<double> minus(const std::optional<double>& a, double b) {
    if (!a) return std::nullopt;
    return *a - b;
}

}  // namespace

std::optional<FirmMargins> ReadFirmMargins(db::Database& db, bool tradingCodeBasis) {
    // The margin table is made by the first refresh that computes margins.
    if (!functions::TableExistsSysadm(db, QStringLiteral("FOMARG1"))) return std::nullopt;
    // Per code: the SPAN (a negative sum counts 0), the exposure, the premium margin (the day's
    // premium when it is negative) and the premium; summed over the codes of the chosen kind.
    const QString codes = tradingCodeBasis ? QStringLiteral("CLIENTCODE LIKE '*#%'")
                                           : QStringLiteral("CLIENTCODE NOT LIKE '*#%'");
    db::Query q(db, QStringLiteral(
                        "SELECT COUNT(*), SUM(A.SPAN), SUM(A.EXPO), ABS(SUM(A.PREM_MGN)),"
                        " SUM(A.TODAY_PREM_VALUE) FROM ("
                        "SELECT CLIENTCODE,"
                        " CASE WHEN SUM(SPAN_NEW) < 0 THEN 0 ELSE SUM(SPAN_NEW) END SPAN,"
                        " SUM(EXPO_MGN) EXPO,"
                        " CASE WHEN SUM(TODAY_PREM_VALUE) < 0 THEN SUM(TODAY_PREM_VALUE) ELSE 0 END PREM_MGN,"
                        " SUM(TODAY_PREM_VALUE) TODAY_PREM_VALUE"
                        " FROM sysadm.FOMARG1 WHERE %1 GROUP BY CLIENTCODE) A")
                        .arg(codes));
    q.exec();
    if (!q.next() || q.integer(0) == 0) return std::nullopt;
    FirmMargins firm;
    if (!q.isNull(1)) firm.span = q.number(1);
    firm.expoMargin = q.number(2);
    firm.premiumMargin = q.number(3);
    firm.todayPremium = q.number(4);
    firm.profitLoss =
        db.scalar(QStringLiteral("SELECT SUM(COALESCE(PL, 0)) FROM sysadm.livemargin")).toDouble();
    return firm;
}

std::optional<double> ReadPreviousShortfall(db::Database& db, const QDate& previousClose) {
    if (!previousClose.isValid()) return std::nullopt;
    const QVariant sum = db.scalar(QStringLiteral("SELECT SUM(COALESCE(INITMARGIN, 0) - COALESCE(MARGIN, 0))"
                                                  " FROM sysadm.FOMARGIN WHERE WDATE = :day"),
                                   {{QStringLiteral(":day"), previousClose}});
    if (!sum.isValid() || sum.isNull()) return std::nullopt;
    return sum.toDouble();
}

QString caption(const FirmMargins& firm) {
    auto lakhs = [](double amount) { return plainNumber(roundHalfEven(amount / kLakh, 2)); };
    return QStringLiteral("Talwen Live Margin     [Span Mgn]:  ") + lakhs(firm.span.value_or(0)) +
           QStringLiteral("    [Prem Mgn]:  ") + lakhs(firm.premiumMargin) +
           QStringLiteral("    [Expo Mgn]:  ") + lakhs(firm.expoMargin) +
           QStringLiteral("    [Total Mgn]:  ") + lakhs(firm.totalMargin()) +
           QStringLiteral("    [Opt Obli]:  ") + lakhs(firm.todayPremium) + QStringLiteral("    [PL]:  ") +
           lakhs(firm.profitLoss) + QStringLiteral("  (All Figures in Lacs) ");
}

Result Compute(const Request& request, const std::optional<FirmMargins>& firm,
               const std::optional<double>& previousShortfall) {
    Result result;
    const GridTotals& totals = request.totals;
    result.text24 = plainNumber(totals.profitLoss + totals.optPrem);

    // A limit of exactly "0" becomes 1 lakh before anything divides by it.
    QString limitText = request.limitText;
    if (limitText == QLatin1String("0")) {
        limitText = QStringLiteral("1");
        result.text7 = limitText;
    }
    const std::optional<double> limit = functions::ParseAmount(limitText);
    const std::optional<double> expoBod = functions::ParseAmount(request.expoBodText);
    const std::optional<double> deposit = functions::ParseAmount(request.depositText);
    if (!limit) result.invalidBoxes << QStringLiteral("Enter the total margin as a number.");
    if (!expoBod) result.invalidBoxes << QStringLiteral("Enter the expo BOD as a number.");
    if (!deposit) result.invalidBoxes << QStringLiteral("Enter the deposit as a number.");

    // The initial margin with the previous day's shortfall, against the limit.
    if (previousShortfall) {
        const double f = *previousShortfall;
        const double lakhs =
            request.figureIn == QLatin1String("L")
                ? f / kLakh + totals.span + totals.premiumMargin  // the totals row holds lakhs
                : (totals.span + totals.premiumMargin + f) / kLakh;
        if (const std::optional<double> d = divisor(limit)) result.text11 = twoDecimals(lakhs / *d * 100);
    }

    if (!firm) return result;
    if (!firm->span) {
        result.caption = QStringLiteral("Talwen Live Margin");
        return result;
    }
    result.caption = caption(*firm);

    const double span = *firm->span;
    const double initial = span + firm->premiumMargin;  // SPAN plus premium margin
    const double expo = firm->expoMargin;
    Boxes b;
    b.text9 = limitPercent(initial / kLakh, minus(limit, expo / kLakh));
    b.text10 = limitPercent(initial / kLakh, limit);
    b.text16 = limitPercent(span / kLakh, limit);
    b.text12 = limitPercent(expo / kLakh, limit);
    b.text13 = expoBod ? limitPercent(initial / kLakh, minus(limit, *expoBod)) : QString();

    // Against the deposit (amounts): the boxes' figures as they show them.
    const double usedInit = roundHalfEven(initial, 2);
    const double usedExpo = roundHalfEven(expo, 2);
    b.text19 = twoDecimals(usedInit);
    b.text21 = twoDecimals(usedExpo);
    if (deposit) b.text20 = twoDecimals(*deposit - usedInit);

    const bool marselo =
        !request.tradingCodeBasis && functions::CompanyLike(request.companyName, functions::kMarselo);
    if (!marselo) {
        if (const std::optional<double> d = divisor(minus(deposit, usedExpo)))
            b.text22 = twoDecimals(usedInit / *d * 100);
        if (const std::optional<double> d = divisor(minus(deposit, usedInit)))
            b.text23 = twoDecimals(usedExpo / *d * 100);
    } else {
        // This firm sets its margins against the whole deposit, and its limit box shows the
        // firm's total margin in lakhs from now on.
        const std::optional<double> d = divisor(deposit);
        if (d) {
            const double usedInitPercent = roundHalfEven(usedInit / *d * 100, 2);
            const double usedExpoPercent = roundHalfEven(usedExpo / *d * 100, 2);
            const double spanPercent = roundHalfEven(span / *d * 100, 2);
            b.text22 = twoDecimals(usedInitPercent);
            b.text23 = twoDecimals(usedExpoPercent);
            b.text16 = plainNumber(spanPercent);
            b.text9 = twoDecimals(spanPercent + usedExpoPercent);
        } else {
            b.text22.clear();
            b.text23.clear();
            b.text16.clear();
            b.text9.clear();
        }
        result.text7 = plainNumber(roundHalfEven(firm->totalMargin() / kLakh, 2));
        b.text10 = b.text22;
        b.text12 = b.text23;
        result.hideUsedNew = true;
    }
    result.boxes = b;
    return result;
}

Result Show(db::Database& db, const Request& request) {
    const std::optional<double> shortfall =
        ReadPreviousShortfall(db, dates::fromText(request.previousCloseDate));
    const std::optional<FirmMargins> firm = ReadFirmMargins(db, request.tradingCodeBasis);
    return Compute(request, firm, shortfall);
}

}  // namespace exchangesummary
