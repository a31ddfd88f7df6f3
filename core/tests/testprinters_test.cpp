// The shared printers of testsupport/ show texts and rows of tables of cases readably in
// failure messages.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QString>

#include "testsupport/casename.h"
#include "testsupport/qstringprinter.h"

namespace {

using testsupport::PrintTo;

// The using-declaration above puts PrintTo into this unnamed namespace, where argument-dependent
// lookup finds it for this type.
struct PrintedCase {
    const char* name;
    int value;
};

QString written() {
    return QStringLiteral("Sucessfully");
}
QString expected() {
    return QStringLiteral("Successfully");
}

TEST(TestPrintersTest, ShowsATextInQuotes) {
    EXPECT_EQ(::testing::PrintToString(QStringLiteral("FUTIDXNIFTY28JUL2022")), "\"FUTIDXNIFTY28JUL2022\"");
    EXPECT_EQ(::testing::PrintToString(QString()), "\"\"");
}

TEST(TestPrintersTest, FailureMessageShowsBothTexts) {
    // GoogleTest adds "Which is:" when the printed value differs from the expression's source
    // text. Each macro looks for one substring, so the same failing comparison runs twice, once
    // for each side.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(written(), expected()), "Which is: \"Sucessfully\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(written(), expected()), "Which is: \"Successfully\"");
}

TEST(TestPrintersTest, ShowsARowOfCasesByItsName) {
    EXPECT_EQ(::testing::PrintToString(PrintedCase{"NearMonthOnly", 3}), "NearMonthOnly");
}

}  // namespace
