/*
 * Tests how a typed deposit becomes an exact decimal and how it is stored. The first part runs
 * parseDeposit over a table of texts with no database; the second saves parsed deposits into the
 * settings row and reads them back. Both compare decimals and not doubles, so a lost digit shows.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/db/query.h"
#include "core/schema/programtables.h"
#include "monitor/mainstore.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

using core::Decimal;
namespace mainstore = monitor::mainstore;

namespace {

using testsupport::dec;
using testsupport::PrintTo;
using testsupport::sameFigure;

// --- the typed deposit -------------------------------------------------------------------------

struct DepositCase {
    const char* name;
    const char* text;
    const char* value;  // the exact deposit; nullptr: no number
};

class ParseDepositTest : public ::testing::TestWithParam<DepositCase> {};

TEST_P(ParseDepositTest, ReadsTheTypedDepositExactly) {
    const DepositCase& c = GetParam();
    const std::optional<Decimal> deposit = mainstore::parseDeposit(QString::fromUtf8(c.text));
    if (c.value == nullptr) {
        // The text after << is evaluated only when the expectation fails, that is when a value
        // exists, so the dereference is valid.
        EXPECT_FALSE(deposit.has_value()) << *deposit;
    } else {
        ASSERT_TRUE(deposit.has_value());
        EXPECT_TRUE(sameFigure(*deposit, dec(c.value)));
    }
}

// Two ways of grouping are accepted: a last group of three after groups of two (12,50,00,000) and
// groups of three throughout (1,250,000). A number that mixes them, such as 1,00,000,000, gives no
// value, nor does a comma at either end or after the point. Blanks are dropped around the number
// but not inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDepositTest,
    ::testing::Values(
        DepositCase{"Plain", "1250000.50", "1250000.5"}, DepositCase{"Blanks", " \t 100000 ", "100000"},
        DepositCase{"Signs", "-2500", "-2500"}, DepositCase{"PlusSign", "+2500.5", "2500.5"},
        DepositCase{"PointFirst", ".5", "0.5"}, DepositCase{"PointLast", "12.", "12"},
        // Every typed digit kept, as no binary double keeps it.
        DepositCase{"ManyDecimals", "100000000.10000001", "100000000.10000001"},
        DepositCase{"Indian", "1,00,000", "100000"},
        DepositCase{"IndianCrores", "12,50,00,000.25", "125000000.25"},
        DepositCase{"IndianNegative", "-12,50,000", "-1250000"}, DepositCase{"Western", "100,000", "100000"},
        DepositCase{"WesternMillions", "1,250,000.75", "1250000.75"},
        DepositCase{"OneGroup", "1,000", "1000"}, DepositCase{"Empty", "", nullptr},
        DepositCase{"OnlyBlanks", "   ", nullptr}, DepositCase{"Letters", "abc", nullptr},
        DepositCase{"LetterInside", "10O000", nullptr}, DepositCase{"TwoPoints", "1.000.50", nullptr},
        DepositCase{"OnlyPoint", ".", nullptr}, DepositCase{"OnlySign", "-", nullptr},
        DepositCase{"Exponent", "1e5", nullptr}, DepositCase{"BlankInside", "1 00 000", nullptr},
        DepositCase{"GroupsMixed", "1,00,000,000", nullptr},
        DepositCase{"ShortLastGroup", "1,00,00", nullptr},
        DepositCase{"LongFirstGroup", "100,00,000", nullptr}, DepositCase{"LeadingComma", ",100", nullptr},
        DepositCase{"TrailingComma", "100,", nullptr}, DepositCase{"TwoCommas", "1,,000", nullptr},
        DepositCase{"CommaInDecimals", "1000.000,5", nullptr},
        DepositCase{"OtherDigits", "\u0967\u0966\u0966", nullptr}),
    testsupport::CaseName());

// --- the deposit saved, on both backends -------------------------------------------------------

class MainStoreDbTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::parameterTable()});
        // Names just MEMBERID, so that FO_DEPOSIT takes the default of its column, which the first
        // check expects to be 1.
        db().exec(QStringLiteral("INSERT INTO sysadm.parameter (MEMBERID) VALUES ('M1')"));
    }

    Decimal storedDeposit() {
        db::Query q(db(), QStringLiteral("SELECT FO_DEPOSIT FROM sysadm.parameter"));
        // Asks for exact numbers, so that the figure is not rounded through a double on its way
        // back.
        q.exactNumbers().exec();
        EXPECT_TRUE(q.next());
        return q.decimal(0);
    }
};

TEST_P(MainStoreDbTest, SavesTheTypedDepositExactly) {
    EXPECT_TRUE(sameFigure(storedDeposit(), 1)) << "the settings row's default";

    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"1,00,000.50", "100000.5"},
        {"1,250,000.75", "1250000.75"},
        {"1,23,45,67,890.12", "1234567890.12"},
        {"-0.01", "-0.01"},
    };
    // Each save overwrites the figure of the one before, so every round reads its own value:
    // 1,23,45,67,890.12 comes back as 1234567890.12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Decimal> deposit = mainstore::parseDeposit(QString::fromLatin1(c.text));
        ASSERT_TRUE(deposit.has_value());
        mainstore::saveDeposit(db(), *deposit);
        EXPECT_TRUE(sameFigure(storedDeposit(), dec(c.stored)));
    }
}

BRENIT_DATABASE_TEST_SUITE(MainStoreDbTest);

}  // namespace
