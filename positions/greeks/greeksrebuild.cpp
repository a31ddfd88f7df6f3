#include "positions/greeks/greeksrebuild.h"

#include <QHash>
#include <cmath>
#include <optional>

#include "core/base/rounding.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/globals.h"
#include "positions/greeks/greeksstore.h"
#include "positions/pricing/blacksch.h"

namespace positions {

using core::Decimal;
using greeks::GreeksRow;
using greeks::PriceRow;
using greeks::TradedContract;

namespace {

// The index symbols valued on their future rather than on a cash close (exact names).
bool valuedOnIndexFuture(const QString& symbol) {
    return symbol == QLatin1String("NIFTY") || symbol == QLatin1String("BANKNIFTY") ||
           symbol == QLatin1String("MINIFTY");
}

QString strikeKey(const Decimal& strike) {
    return QString::fromStdString(strike.normalized().toString());
}

// A day in a key: its day number (no date text to format for each of the day's prices).
QString dayKey(const QDate& day) {
    return QString::number(day.toJulianDay());
}

// The key of an option's price: contract name, expiry, strike and option type.
QString optionKey(const QString& name, const QDate& expiry, const Decimal& strike,
                  const QString& optionType) {
    return name + QLatin1Char('|') + dayKey(expiry) + QLatin1Char('|') + strikeKey(strike) +
           QLatin1Char('|') + optionType;
}
// The key of a future's price: contract name and expiry.
QString futureKey(const QString& name, const QDate& expiry) {
    return name + QLatin1Char('|') + dayKey(expiry);
}

// The highest of the closes given (NULL ones passed over).
void keepHighest(QHash<QString, Decimal>& closes, const QString& key, const Decimal& close) {
    if (close.isNull()) return;
    auto it = closes.find(key);
    if (it == closes.end())
        closes.insert(key, close);
    else if (close > *it)
        *it = close;
}

// The closes of one day, by what they price.
struct DayPrices {
    QHash<QString, Decimal> options;       // optionKey
    QHash<QString, Decimal> futures;       // futureKey, any strike and option type
    QHash<QString, Decimal> indexFutures;  // symbol: its near-month index future
};

// Sorts the price rows of the two days. An index future counts when it is named exactly
// FUTIDX + symbol + its expiry, has strike 0 and type 'FX', and expires in the near month.
void sortPrices(const std::vector<PriceRow>& rows, const QDate& businessDate,
                const std::optional<QDate>& nearMonth, DayPrices& today, DayPrices& previous) {
    static const QString kIndexFuture = QStringLiteral("FUTIDX");
    constexpr qsizetype kExpiryText = 9;  // DDMONYYYY
    for (const PriceRow& row : rows) {
        DayPrices& day = row.day == businessDate ? today : previous;
        if (!row.expiry.isValid()) continue;
        // A NULL strike equals no strike.
        if (!row.strike.isNull())
            keepHighest(day.options, optionKey(row.contractName, row.expiry, row.strike, row.optionType),
                        row.close);
        keepHighest(day.futures, futureKey(row.contractName, row.expiry), row.close);
        if (nearMonth && row.optionType == QLatin1String("FX") && row.strike == Decimal(0) &&
            row.expiry.year() == nearMonth->year() && row.expiry.month() == nearMonth->month() &&
            row.contractName.startsWith(kIndexFuture) &&
            row.contractName.size() > kIndexFuture.size() + kExpiryText) {
            const QString symbol = row.contractName.mid(
                kIndexFuture.size(), row.contractName.size() - kIndexFuture.size() - kExpiryText);
            if (row.contractName == dates::contractName(kIndexFuture, symbol, row.expiry))
                keepHighest(day.indexFutures, symbol, row.close);
        }
    }
}

// The close of the business date, else of the previous closing date, else NULL.
Decimal closeOf(const DayPrices& today, const DayPrices& previous, QHash<QString, Decimal> DayPrices::*table,
                const QString& key) {
    auto it = (today.*table).find(key);
    if (it != (today.*table).end()) return *it;
    it = (previous.*table).find(key);
    if (it != (previous.*table).end()) return *it;
    return Decimal::null();
}

// A figure of NUMBER(14,4): rounded half-even to 4 decimals; NULL when it does not fit.
Decimal stored(double x) {
    constexpr double kLimit = 1E+10;  // 10 digits before the point
    if (!std::isfinite(x) || std::fabs(x) >= kLimit) return Decimal::null();
    const double rounded = core::roundHalfEven(x, 4);
    if (std::fabs(rounded) >= kLimit) return Decimal::null();
    return Decimal::fromDouble(rounded).roundHalfEven(4);
}

// The implied volatility of a premium: Newton's, finished by bisection where Newton runs out of
// passes; 0 when there is none (a premium outside the bounds, or no time left).
double impliedVolatility(bool call, double S, double K, double r, double price, double T) {
    const BlackSch::ImpliedVolResult sigma = BlackSch::ImpliedVolSearch(S, K, r, price, T, !call);
    return sigma.Status == "success" ? sigma.Value : 0;
}

// The row's volatility and sensitivities, on the figures as the table holds them (strike and
// price to 2 decimals). Throws BlackSch::ArithmeticError.
void value(GreeksRow& row, double S, const QDate& businessDate) {
    const bool call = row.optionType == QLatin1String("CE");
    const double K = row.strike.isNull() ? 0 : row.strike.toDouble();
    const double price = row.rate.isNull() ? 0 : row.rate.toDouble();
    const double r = 0;
    const double T = static_cast<double>(businessDate.daysTo(row.expiry)) / 365;
    const double sigma = impliedVolatility(call, S, K, r, price, T);
    // The sensitivities take the volatility unrounded.
    row.sigma = stored(sigma);
    row.delta = stored(call ? BlackSch::CallDelta(S, K, r, sigma, T) : BlackSch::PutDelta(S, K, r, sigma, T));
    row.gamma = stored(call ? BlackSch::CallGamma(S, K, r, sigma, T) : BlackSch::PutGamma(S, K, r, sigma, T));
    row.theta = stored(call ? BlackSch::CallTheta(S, K, r, sigma, T) : BlackSch::PutTheta(S, K, r, sigma, T));
    row.vega = stored(call ? BlackSch::CallVega(S, K, r, sigma, T) : BlackSch::PutVega(S, K, r, sigma, T));
}

}  // namespace

bool GreeksRebuild::run() {
    const QDate businessDate = dates::fromText(functions::gCurDate);
    core::Outcome outcome;
    if (!businessDate.isValid())
        outcome.addMessage(QStringLiteral("Invalid business date \"%1\"").arg(functions::gCurDate));
    else
        outcome = rebuild(businessDate);
    core::showMessages(outcome);
    return outcome.changed;
}

core::Outcome GreeksRebuild::rebuild(const QDate& businessDate) {
    core::Outcome outcome;
    try {
        db::Transaction tx(db_);
        greeks::GreeksStore store(db_);
        const std::optional<QDate> previousClose = store.previousClosingDate();
        const std::vector<TradedContract> contracts = store.contractsExpiringFrom(businessDate);

        // The near month: that of the earliest expiry still to come.
        std::optional<QDate> nearMonth;
        for (const TradedContract& c : contracts)
            if (!nearMonth || c.expiry < *nearMonth) nearMonth = c.expiry;

        DayPrices today;
        DayPrices previous;
        sortPrices(store.prices(businessDate, previousClose.value_or(QDate())), businessDate, nearMonth,
                   today, previous);
        const QHash<QString, Decimal> cash = store.cashCloses();

        std::vector<GreeksRow> rows;
        rows.reserve(contracts.size());
        static const QString kFuture = QStringLiteral("FUT");
        for (const TradedContract& c : contracts) {
            if (c.optionType != QLatin1String("CE") && c.optionType != QLatin1String("PE")) continue;
            GreeksRow row;
            row.instrumentType = c.instrumentType;
            row.symbol = c.symbol;
            row.expiry = c.expiry;
            // The table holds the strike and the prices to 2 decimals (half away from zero, as
            // the database stores them), and the valuation reads them from there.
            row.strike = c.strike.round(2);
            row.optionType = c.optionType;
            const QString name = dates::contractName(c.instrumentType, c.symbol, c.expiry);
            row.rate = closeOf(today, previous, &DayPrices::options,
                               optionKey(name, c.expiry, row.strike, c.optionType))
                           .round(2);
            const QString future =
                dates::contractName(kFuture + c.instrumentType.mid(3, 3), c.symbol, c.expiry);
            row.futureRate =
                closeOf(today, previous, &DayPrices::futures, futureKey(future, c.expiry)).round(2);

            Decimal underlying;
            if (valuedOnIndexFuture(c.symbol))
                underlying = closeOf(today, previous, &DayPrices::indexFutures, c.symbol).valueOr(Decimal(0));
            else
                underlying = cash.value(c.symbol, Decimal(0));
            value(row, underlying.toDouble(), businessDate);
            rows.push_back(std::move(row));
        }
        store.replace(rows);
        tx.commit();
        rows_ = static_cast<qint64>(rows.size());
        outcome.changed = true;
        outcome.records = rows_;
    } catch (const db::DbError& e) {
        outcome.addMessage(e.message());
    } catch (const BlackSch::ArithmeticError& e) {
        outcome.addMessage(QString::fromUtf8(e.what()));
    }
    return outcome;
}

}  // namespace positions
