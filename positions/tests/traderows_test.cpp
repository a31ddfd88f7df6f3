// The closes the shared trade read gives each trade row: which price rows of the business date
// and the previous closing date match a trade's contract, on both backends.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <map>
#include <vector>

#include "positions/netpos/traderows.h"
#include "positions/tests/tradefixture.h"

namespace {

using namespace tradefixture;

class TradeRowsTest : public TradeTest {
protected:
    // The business date's and the previous close of each row read ("-" for NULL), per symbol,
    // sorted.
    std::map<QString, QStringList> closesBySymbol(const QDate& curDate = kToday,
                                                  const QDate& pClosDate = kYesterday) {
        std::map<QString, QStringList> closes;
        const auto text = [](const core::Decimal& d) {
            return d.isNull() ? QStringLiteral("-") : QString::fromStdString(d.normalized().toString());
        };
        positions::readTradeRows(db(), positions::ClientJoin::Outer, {}, {}, curDate, pClosDate,
                                 [&](const positions::TradeRow& t) {
                                     closes[t.symbol]
                                         << text(t.todayClose) + QLatin1Char('/') + text(t.previousClose);
                                 });
        for (auto& [symbol, list] : closes) std::sort(list.begin(), list.end());
        return closes;
    }
};

TEST_P(TradeRowsTest, PriceRowsMatchOnNameStrikeByValueAndOptionTypeExceptForFutures) {
    struct PriceOf {
        QDate date;
        const char* contract;
        const char* strike;
        const char* optionType;
        const char* close;
    };
    struct Case {
        const char* contract;  // one symbol a case
        const char* optionType;
        const char* strike;
        std::vector<PriceOf> prices;
        QStringList closes;  // "today/previous" of each row read
    };
    const std::vector<Case> cases = {
        // The strike compares by value: 100 finds 100.00, and NULL counts as 0 on either side.
        {"OPTSTKSCALE", "CE", "100", {{kToday, "OPTSTKSCALE", "100.00", "CE", "7"}}, {"7/-"}},
        {"OPTSTKNULLK", "CE", "", {{kYesterday, "OPTSTKNULLK", "0", "CE", "8"}}, {"-/8"}},
        {"OPTSTKZEROK", "CE", "0", {{kToday, "OPTSTKZEROK", "", "CE", "9"}}, {"9/-"}},
        {"OPTSTKOTHER", "CE", "100", {{kToday, "OPTSTKOTHER", "100.5", "CE", "1"}}, {"-/-"}},
        // Options need their own option type: a NULL one matches nothing, nor does another case.
        {"OPTSTKNULLT", "", "50", {{kToday, "OPTSTKNULLT", "50", "", "2"}}, {"-/-"}},
        {"OPTSTKNULLP", "PE", "50", {{kToday, "OPTSTKNULLP", "50", "", "3"}}, {"-/-"}},
        {"OPTSTKCASED", "CE", "50", {{kToday, "OPTSTKCASED", "50", "ce", "4"}}, {"-/-"}},
        // Futures take a price row whatever its option type, NULL included.
        {"FUTSTKANYTY",
         "",
         "",
         {{kToday, "FUTSTKANYTY", "", "XX", "5"}, {kYesterday, "FUTSTKANYTY", "", "", "6"}},
         {"5/6"}},
        // The name matches exactly; another day's row is not the business date's.
        {"FUTSTKNAMED",
         "",
         "",
         {{kToday, "futstknamed", "", "", "1"}, {kExpiry, "FUTSTKNAMED", "", "", "2"}},
         {"-/-"}},
        // Several matching rows give the trade once for each pair of them.
        {"FUTSTKTWICE",
         "",
         "",
         {{kToday, "FUTSTKTWICE", "", "", "10"},
          {kToday, "FUTSTKTWICE", "", "XX", "11"},
          {kYesterday, "FUTSTKTWICE", "", "", "12"},
          {kYesterday, "FUTSTKTWICE", "", "", "13"}},
         {"10/12", "10/13", "11/12", "11/13"}},
    };
    for (const Case& c : cases) {
        trade({"C1", c.contract, c.optionType, c.strike, "11", "1", "10"});
        for (const PriceOf& p : c.prices) price(p.date, p.contract, p.strike, p.optionType, p.close);
    }

    const std::map<QString, QStringList> closes = closesBySymbol();
    ASSERT_EQ(closes.size(), cases.size());
    for (const Case& c : cases) {
        const QString symbol = QString::fromLatin1(c.contract).mid(6);
        SCOPED_TRACE(symbol.toStdString());
        ASSERT_TRUE(closes.contains(symbol));
        EXPECT_EQ(closes.at(symbol), c.closes);
    }
}

TEST_P(TradeRowsTest, OneDayAsBothDatesAndAnInvalidDateFindsNoPrice) {
    trade({"C1", "FUTSTKSAMED", "", "", "11", "1", "10"});
    price(kToday, "FUTSTKSAMED", "", "", "5");
    struct Case {
        QDate curDate;
        QDate pClosDate;
        const char* closes;
    };
    for (const Case& c :
         {Case{kToday, kToday, "5/5"}, Case{QDate(), kToday, "-/5"}, Case{kToday, QDate(), "5/-"}}) {
        SCOPED_TRACE(c.closes);
        const std::map<QString, QStringList> expected{
            {QStringLiteral("SAMED"), {QString::fromLatin1(c.closes)}}};
        EXPECT_EQ(closesBySymbol(c.curDate, c.pClosDate), expected);
    }
}

BRENIT_DATABASE_TEST_SUITE(TradeRowsTest);

}  // namespace
