// The guards of testsupport/ give the program-wide settings back their values, so no test leaves
// one changed for the next.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "core/globals.h"
#include "testsupport/restore.h"

namespace {

TEST(RestoreTest, SetsForTheScopeAndGivesTheEarlierValueBack) {
    QString date = QStringLiteral("27-07-2022");
    qint16 countdown = 7;
    {
        const testsupport::Restore dateGuard(date, QStringLiteral("28-07-2022"));
        const testsupport::Restore countdownGuard(countdown, 300);
        EXPECT_EQ(date, QStringLiteral("28-07-2022"));
        EXPECT_EQ(countdown, 300);
        // What the code under test sets meanwhile goes too.
        date = QStringLiteral("29-07-2022");
        countdown = 1;
    }
    EXPECT_EQ(date, QStringLiteral("27-07-2022"));
    EXPECT_EQ(countdown, 7);

    {
        const testsupport::Restore<QString> kept(date);
        EXPECT_EQ(date, QStringLiteral("27-07-2022")) << "keeping only sets nothing";
        date.clear();
    }
    EXPECT_EQ(date, QStringLiteral("27-07-2022"));
}

// Every setting holds a value of its own before the guard; the program's own reset changes them
// all inside it; each has its own value back after it.
TEST(RestoreGlobalsTest, EverySettingGetsItsOwnValueBack) {
    using namespace functions;
    const std::vector<QString*> texts = {
        &gCurDate,       &gPClosDate,      &gTradeFile,  &gRateFile,    &gProCode,     &gMemberId,
        &gRateLoaderImp, &gTradeLoaderImp, &gBrRate,     &gFigureIn,    &gDetFigureIn, &gOptPrem,
        &gOptPl,         &gOptPlClient,    &gCtclIdPara, &gCompanyName, &gNseLink,     &gCheckedDate};
    const testsupport::RestoreGlobals outer;  // this test's own values go again at its end
    for (std::size_t i = 0; i < texts.size(); ++i) *texts[i] = QStringLiteral("value %1").arg(i);
    gTradeCountdown = 1;
    gRateCountdown = 2;
    gRefreshCountdown = 3;
    gSmsCountdown = 4;
    gLimitAmt = 5.5;
    {
        const testsupport::RestoreGlobals guard;
        ResetGlobals();
        gCompanyName = QStringLiteral("ACME BROKING");
        gSmsCountdown = 300;
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(*texts[i], QStringLiteral("value %1").arg(i)) << i;
    EXPECT_EQ(gTradeCountdown, 1);
    EXPECT_EQ(gRateCountdown, 2);
    EXPECT_EQ(gRefreshCountdown, 3);
    EXPECT_EQ(gSmsCountdown, 4);
    EXPECT_EQ(gLimitAmt, 5.5);
}

}  // namespace
