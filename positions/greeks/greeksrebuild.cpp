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

// The highest close (NULL ones passed over) of a price the rebuild looks up, on the business date
// and on the previous closing date.
struct Closes {
    Decimal today = Decimal::null();
    Decimal previous = Decimal::null();

    // The close of the business date, else of the previous closing date, else NULL.
    Decimal close() const { return today.isNull() ? previous : today; }
};

void keepHighest(Decimal& highest, const Decimal& close) {
    if (!close.isNull() && (highest.isNull() || close > highest)) highest = close;
}

// The prices the traded contracts look up, by what they price: only those are kept of a day's
// price rows, which are many more.
struct WantedPrices {
    core::Interned<Closes> options;                        // optionKey
    core::Interned<Closes> futures;                        // futureKey, any strike and option type
    std::unordered_map<std::string, Closes> indexFutures;  // symbol's bytes: its near-month index future
};

// Keeps a price row of the two days where a traded contract looks it up. An index future counts
// when it is named exactly FUTIDX + symbol + its expiry, has strike 0 and type 'FX', and expires in
// the near month.
void sortPrice(const PriceRow& row, const QDate& businessDate, const std::optional<QDate>& nearMonth,
               WantedPrices& wanted, std::string& key) {
    static const QString kIndexFuture = QStringLiteral("FUTIDX");
    constexpr std::string_view kIndexFutureBytes = "FUTIDX";
    constexpr std::size_t kExpiryText = 9;  // DDMONYYYY
    Decimal Closes::*day = row.day == businessDate ? &Closes::today : &Closes::previous;
    if (!row.expiry.isValid()) return;
    // A NULL strike equals no strike.
    if (!row.strike.isNull()) {
        const int option =
            wanted.options.at(optionKey(key, row.contractName, row.expiry, row.strike, row.optionType));
        if (option >= 0) keepHighest(wanted.options[option].*day, row.close);
    }
    const int future = wanted.futures.at(futureKey(key, row.contractName, row.expiry));
    if (future >= 0) keepHighest(wanted.futures[future].*day, row.close);
    if (nearMonth && row.optionType == "FX" && row.strike == Decimal(0) &&
        row.expiry.year() == nearMonth->year() && row.expiry.month() == nearMonth->month() &&
        row.contractName.starts_with(kIndexFutureBytes) &&
        row.contractName.size() > kIndexFutureBytes.size() + kExpiryText) {
        const QString name =
            QString::fromUtf8(row.contractName.data(), static_cast<qsizetype>(row.contractName.size()));
        const QString symbol =
            name.mid(kIndexFuture.size(), name.size() - kIndexFuture.size() - qsizetype(kExpiryText));
        if (name.size() > kIndexFuture.size() + qsizetype(kExpiryText) &&
            name == dates::contractName(kIndexFuture, symbol, row.expiry))
            keepHighest(wanted.indexFutures[symbol.toStdString()].*day, row.close);
    }
}

// A contract's name as the price rows hold it, made once for a run of contracts of one type,
// symbol and expiry (the strikes and option types of one series).
class SeriesName {
public:
    std::string_view of(const QString& instrumentType, const QString& symbol, const QDate& expiry) {
        if (!made_ || instrumentType != instrumentType_ || symbol != symbol_ || expiry != expiry_) {
            instrumentType_ = instrumentType;
            symbol_ = symbol;
            expiry_ = expiry;
            made_ = true;
            name_ = dates::contractName(instrumentType, symbol, expiry).toUtf8();
        }
        return std::string_view(name_.constData(), std::size_t(name_.size()));
    }

private:
    bool made_ = false;
    QString instrumentType_;
    QString symbol_;
    QDate expiry_;
    QByteArray name_;
};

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
    const core::Outcome outcome = rebuild(functions::gCurDate);
    core::showMessages(outcome);
    return outcome.changed;
}

core::Outcome GreeksRebuild::rebuild(const QString& businessDay) {
    const QDate businessDate = dates::fromText(businessDay);
    if (businessDate.isValid()) return rebuild(businessDate);
    core::Outcome outcome;
    outcome.addMessage(QStringLiteral("Invalid business date \"%1\"").arg(businessDay));
    return outcome;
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

        // The prices each option looks up: its own close and its future's.
        struct Wanted {
            int option = -1;
            int future = -1;
        };
        static const QString kFuture = QStringLiteral("FUT");
        WantedPrices closes;
        std::vector<Wanted> wanted(contracts.size());
        std::string key;
        {
            SeriesName optionName;
            SeriesName futureName;
            QString futureType;
            for (std::size_t i = 0; i < contracts.size(); ++i) {
                const TradedContract& c = contracts[i];
                if (c.optionType != QLatin1String("CE") && c.optionType != QLatin1String("PE")) continue;
                const QByteArray optionType = c.optionType.toUtf8();
                // The table holds the strike and the prices to 2 decimals (half away from zero,
                // as the database stores them), and the valuation reads them from there.
                wanted[i].option = closes.options.find(
                    optionKey(key, optionName.of(c.instrumentType, c.symbol, c.expiry), c.expiry,
                              c.strike.round(2),
                              std::string_view(optionType.constData(), std::size_t(optionType.size()))),
                    [] { return Closes{}; });
                futureType = kFuture + c.instrumentType.mid(3, 3);
                wanted[i].future = closes.futures.find(
                    futureKey(key, futureName.of(futureType, c.symbol, c.expiry), c.expiry),
                    [] { return Closes{}; });
            }
        }
        store.prices(businessDate, previousClose.value_or(QDate()),
                     [&](const PriceRow& price) { sortPrice(price, businessDate, nearMonth, closes, key); });
        const QHash<QString, Decimal> cash = store.cashCloses();

        // Each option's row is valued as it is written.
        std::size_t at = 0;
        const qint64 written = store.replace([&](GreeksRow& row) {
            while (at < contracts.size() && wanted[at].option < 0) ++at;
            if (at == contracts.size()) return false;
            const TradedContract& c = contracts[at];
            const Wanted& prices = wanted[at];
            ++at;
            row.instrumentType = c.instrumentType;
            row.symbol = c.symbol;
            row.expiry = c.expiry;
            row.strike = c.strike.round(2);
            row.optionType = c.optionType;
            row.rate = closes.options[prices.option].close().round(2);
            row.futureRate = closes.futures[prices.future].close().round(2);

            Decimal underlying;
            if (valuedOnIndexFuture(c.symbol)) {
                const auto future = closes.indexFutures.find(c.symbol.toStdString());
                underlying = future == closes.indexFutures.end() ? Decimal(0)
                                                                 : future->second.close().valueOr(Decimal(0));
            } else {
                underlying = cash.value(c.symbol, Decimal(0));
            }
            value(row, underlying.toDouble(), businessDate);
            return true;
        });
        tx.commit();
        rows_ = written;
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
