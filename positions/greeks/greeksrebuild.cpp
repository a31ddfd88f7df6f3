#include "positions/greeks/greeksrebuild.h"

#include <QHash>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/internedkeys.h"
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

// The key of a day: its day number's bytes.
void keyDay(std::string& key, const QDate& day) {
    const qint64 number = day.toJulianDay();
    key.append(reinterpret_cast<const char*>(&number), sizeof number);
    key += '\x1f';
}

// The key of an option's price: contract name, expiry, strike (by its value) and option type.
const std::string& optionKey(std::string& key, std::string_view name, const QDate& expiry,
                             const Decimal& strike, std::string_view optionType) {
    key.clear();
    core::keyText(key, name, false);
    keyDay(key, expiry);
    core::keyNumber(key, strike);
    core::keyText(key, optionType, false);
    return key;
}
// The key of a future's price: contract name and expiry.
const std::string& futureKey(std::string& key, std::string_view name, const QDate& expiry) {
    key.clear();
    core::keyText(key, name, false);
    keyDay(key, expiry);
    return key;
}

using Closes = std::unordered_map<std::string, Decimal>;

// The highest of the closes given (NULL ones passed over).
void keepHighest(Closes& closes, const std::string& key, const Decimal& close) {
    if (close.isNull()) return;
    const auto [it, added] = closes.try_emplace(key, close);
    if (!added && close > it->second) it->second = close;
}

// The closes of one day, by what they price.
struct DayPrices {
    Closes options;       // optionKey
    Closes futures;       // futureKey, any strike and option type
    Closes indexFutures;  // symbol's bytes: its near-month index future
};

// Sorts a price row of the two days into its day. An index future counts when it is named
// exactly FUTIDX + symbol + its expiry, has strike 0 and type 'FX', and expires in the near month.
void sortPrice(const PriceRow& row, const QDate& businessDate, const std::optional<QDate>& nearMonth,
               DayPrices& today, DayPrices& previous, std::string& key) {
    static const QString kIndexFuture = QStringLiteral("FUTIDX");
    constexpr std::string_view kIndexFutureBytes = "FUTIDX";
    constexpr std::size_t kExpiryText = 9;  // DDMONYYYY
    DayPrices& day = row.day == businessDate ? today : previous;
    if (!row.expiry.isValid()) return;
    // A NULL strike equals no strike.
    if (!row.strike.isNull())
        keepHighest(day.options, optionKey(key, row.contractName, row.expiry, row.strike, row.optionType),
                    row.close);
    keepHighest(day.futures, futureKey(key, row.contractName, row.expiry), row.close);
    if (nearMonth && row.optionType == "FX" && row.strike == Decimal(0) &&
        row.expiry.year() == nearMonth->year() && row.expiry.month() == nearMonth->month() &&
        row.contractName.starts_with(kIndexFutureBytes) &&
        row.contractName.size() > kIndexFutureBytes.size() + kExpiryText) {
        const QString name =
            QString::fromUtf8(row.contractName.data(), static_cast<qsizetype>(row.contractName.size()));
        const QString symbol =
            name.mid(kIndexFuture.size(), name.size() - kIndexFuture.size() - qsizetype(kExpiryText));
        if (name.size() > kIndexFuture.size() + qsizetype(kExpiryText) &&
            name == dates::contractName(kIndexFuture, symbol, row.expiry)) {
            key = symbol.toStdString();
            keepHighest(day.indexFutures, key, row.close);
        }
    }
}

// The close of the business date, else of the previous closing date, else NULL.
Decimal closeOf(const DayPrices& today, const DayPrices& previous, Closes DayPrices::*table,
                const std::string& key) {
    auto it = (today.*table).find(key);
    if (it != (today.*table).end()) return it->second;
    it = (previous.*table).find(key);
    if (it != (previous.*table).end()) return it->second;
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
        std::string key;
        store.prices(businessDate, previousClose.value_or(QDate()), [&](const PriceRow& price) {
            sortPrice(price, businessDate, nearMonth, today, previous, key);
        });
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
            const QByteArray name = dates::contractName(c.instrumentType, c.symbol, c.expiry).toUtf8();
            const QByteArray optionType = c.optionType.toUtf8();
            row.rate =
                closeOf(today, previous, &DayPrices::options,
                        optionKey(key, std::string_view(name.constData(), std::size_t(name.size())), c.expiry,
                                  row.strike,
                                  std::string_view(optionType.constData(), std::size_t(optionType.size()))))
                    .round(2);
            const QByteArray future =
                dates::contractName(kFuture + c.instrumentType.mid(3, 3), c.symbol, c.expiry).toUtf8();
            row.futureRate =
                closeOf(today, previous, &DayPrices::futures,
                        futureKey(key, std::string_view(future.constData(), std::size_t(future.size())),
                                  c.expiry))
                    .round(2);

            Decimal underlying;
            if (valuedOnIndexFuture(c.symbol))
                underlying = closeOf(today, previous, &DayPrices::indexFutures, key = c.symbol.toStdString())
                                 .valueOr(Decimal(0));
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
