#include <gtest/gtest.h>

#include "core/base/decimalvariant.h"
#include "core/dates.h"
#include "imports/market/closingpricestore.h"
#include "imports/market/tests/cnpricetestdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

namespace cp = market::closingprice;
using cntest::kDay;

namespace {

// The moves after the loader has filled the staging table, on lines staged by the test.
class ClosingPriceStoreTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { cntest::createTables(db()); }

    // A staged line as the loader leaves it: trimmed texts, numbers as numbers.
    void stage(const char* type, const char* symbol, const char* expiry, const char* strike,
               const char* option, const QVariant& lot, const char* close) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.CN_Loader (WDATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                           " STRIKEPRICE, OPTIONTYPE, LOTSIZE, CLOSPRICE) VALUES ('27-Jul-2022', :t, :s, :e,"
                           " :k, :o, :l, :c)"),
            {{QStringLiteral(":t"), QString::fromLatin1(type)},
             {QStringLiteral(":s"), QString::fromLatin1(symbol)},
             {QStringLiteral(":e"), QString::fromLatin1(expiry)},
             {QStringLiteral(":k"), core::decimalVariant(*core::Decimal::parse(strike))},
             {QStringLiteral(":o"), QString::fromLatin1(option)},
             {QStringLiteral(":l"), lot},
             {QStringLiteral(":c"), core::decimalVariant(*core::Decimal::parse(close))}});
    }

    // Each distinct staged expiry text with its day, as the loader reader reads them.
    cp::StagedExpiries stagedExpiries() {
        cp::StagedExpiries expiries;
        for (const QString& text : cp::ClosingPriceStore(db()).stagedTexts(QStringLiteral("EXPIRYDATE")))
            expiries.append({text, *dates::parseFileDate(text)});
        return expiries;
    }
};

TEST_P(ClosingPriceStoreTest, EveryStagedLineBecomesAClosingPrice) {
    stage("FUTIDX", "NIFTY", "28-Jul-2022", "0", "FF", 50, "16641.25");
    stage("OPTIDX", "NIFTY", "28-JUL-2022", "16500", "CE", 50, "245.35");  // the same day written otherwise
    stage("OPTSTK", "INFY", "25-Aug-2022", "1500", "PE", 300, "0");        // a zero price is a price too
    stage("FUTSTK", "SBIN", "25-Aug-2022", "0", "FF", QVariant(), "512.4");

    cp::ClosingPriceStore store(db());
    store.movePrices(kDay, stagedExpiries());

    EXPECT_EQ(cntest::prices(db()), (QStringList{
                                        "FUTIDXNIFTY28JUL2022|0|FX|16641.25|2022-07-28|C|50",
                                        "FUTSTKSBIN25AUG2022|0|FX|512.4|2022-08-25|C|-",
                                        "OPTIDXNIFTY28JUL2022|16500|CE|245.35|2022-07-28|C|50",
                                        "OPTSTKINFY25AUG2022|1500|PE|0|2022-08-25|C|300",
                                    }));
    EXPECT_EQ(store.expiries(kDay).size(), 2);
}

// One sysadm.CONTRACTS row per contract name however often the file is loaded; a contract
// staged with two lot sizes settles on the larger, and rows already there take it too.
TEST_P(ClosingPriceStoreTest, StagedContractsReachTheContractMasterOncePerName) {
    db().exec(
        QStringLiteral("INSERT INTO sysadm.CONTRACTS (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, CONTNAME, LOTSIZE)"
                       " VALUES ('FUTIDX', 'NIFTY', :e, 'FUTIDXNIFTY28JUL2022', 75)"),
        {{QStringLiteral(":e"), QDate(2022, 7, 28)}});
    db().exec(
        QStringLiteral("INSERT INTO sysadm.CONTRACTS (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, CONTNAME, LOTSIZE)"
                       " VALUES ('FUTSTK', 'TCS', :e, 'FUTSTKTCS30JUN2022', 150)"),
        {{QStringLiteral(":e"), QDate(2022, 6, 30)}});
    stage("FUTIDX", "NIFTY", "28-Jul-2022", "0", "FF", 50, "16641.25");
    stage("OPTIDX", "NIFTY", "28-Jul-2022", "16500", "CE", 50, "245.35");
    stage("OPTIDX", "NIFTY", "28-JUL-2022", "16600", "PE", 100, "198.5");  // a second lot for the same name
    stage("OPTIDX", "NIFTY", "28-Jul-2022", "16700", "CE", 50, "0");

    const QStringList expected{
        "FUTIDXNIFTY28JUL2022|FUTIDX|NIFTY|2022-07-28|50",
        "FUTSTKTCS30JUN2022|FUTSTK|TCS|2022-06-30|150",
        "OPTIDXNIFTY28JUL2022|OPTIDX|NIFTY|2022-07-28|100",
    };
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        EXPECT_EQ(cp::ClosingPriceStore(db()).storeContracts(stagedExpiries()), 2);
        EXPECT_EQ(cntest::contracts(db()), expected);
    }
}

// The bulk load adds a near-month underlying that SYSADM.FOMTMPER lacks with an exposure margin
// of 10 %; one priced in a far month only is not added.
TEST_P(ClosingPriceStoreTest, NearMonthLotSizesAddNewUnderlyingsWhenAsked) {
    cntest::addUnderlying(db(), QStringLiteral("NIFTY"), 25, 5);
    stage("FUTIDX", "NIFTY", "28-Jul-2022", "0", "FF", 50, "16641.25");
    stage("FUTSTK", "TCS", "28-Jul-2022", "0", "FF", 150, "3150");
    stage("FUTSTK", "ZOMATO", "25-Aug-2022", "0", "FF", 4600, "55.3");
    stage("OPTSTK", "INFY", "28-Jul-2022", "1500", "CE", 300, "0");

    cp::ClosingPriceStore store(db());
    store.movePrices(kDay, stagedExpiries());
    const QList<QDate> near = cp::nearMonthExpiries(store.expiries(kDay), std::nullopt);
    EXPECT_EQ(store.setNearMonthLotSizes(kDay, near, true), 2) << "the underlyings added";

    EXPECT_EQ(cntest::exposureRows(db()), (QStringList{"INFY|300|10", "NIFTY|50|5", "TCS|150|10"}));
    EXPECT_EQ(store.setNearMonthLotSizes(kDay, near, true), 0) << "every one has its row now";
}

TEST_P(ClosingPriceStoreTest, DateWithoutPricesSetsNoLotSize) {
    cntest::addUnderlying(db(), QStringLiteral("NIFTY"), 25, 5);
    cp::ClosingPriceStore store(db());
    const QList<QDate> near = cp::nearMonthExpiries(store.expiries(kDay), std::nullopt);
    EXPECT_TRUE(near.isEmpty());
    EXPECT_EQ(store.setNearMonthLotSizes(kDay, near, true), 0);
    EXPECT_EQ(cntest::exposureRows(db()), QStringList{"NIFTY|25|5"});
}

BRENIT_DATABASE_TEST_SUITE(ClosingPriceStoreTest);

}  // namespace
