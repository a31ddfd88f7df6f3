/*
 * Puts a ui::FigureBox between two plain line edits and checks that it stays wide enough for its
 * whole text, however narrow the window, and that its tooltip repeats the figure. BoxRow builds
 * and shows that row. The tests change a text, a font or the window's size, call settle(), and
 * only then compare widths with textAndFrame() and showsWholeText(). The last test uses a lone box
 * that is never shown, since the tooltip needs no layout.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"
#include "testsupport/wholetext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QWidget>

#include <algorithm>

#include "core/ui/controls.h"
#include "testsupport/settle.h"

using ui::FigureBox;

namespace {

using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

// The width asked of figureBox(). It is the expected width only where the window has room and the
// text needs no more.
constexpr int kResting = 130;

using testsupport::settle;

using testsupport::showsWholeText;

// The least width that can show the text: its advance and the box's frame on both sides.
int textAndFrame(const QLineEdit& box) {
    // Margins inside the box are not counted, so this is a lower bound and the tests compare with
    // "at least", not "equal".
    return box.fontMetrics().horizontalAdvance(box.text()) +
           2 * box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box);
}

// A figure box between two ordinary boxes that take any room there is.
struct BoxRow {
    QWidget window;
    QLineEdit* before = new QLineEdit;
    FigureBox* box = controls::figureBox(QStringLiteral("Text9"), kResting);
    QLineEdit* after = new QLineEdit;

    BoxRow() {
        // Installing the layout on the window makes the addWidget calls hand it the three boxes as
        // children, so they are deleted with the window.
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(box);
        layout->addWidget(after);
    }
    // The ASSERT needs a function returning void, and when it fails it leaves only this helper:
    // the calling test goes on.
    void show(const QSize& size) {
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
};

struct FigureCase {
    const char* name;
    const char* text;
};

class FigureBoxTest : public ::testing::TestWithParam<FigureCase> {};

TEST_P(FigureBoxTest, ShowsTheWholeFigureHoweverNarrowTheWindow) {
    const QString text = QString::fromLatin1(GetParam().text);
    BoxRow row;
    row.box->setText(text);
    EXPECT_EQ(row.box->objectName(), QStringLiteral("Text9"));
    EXPECT_EQ(row.box->toolTip(), text);

    // As narrow as the layout lets the window be: the box keeps the width of its text.
    row.show(QSize(40, 30));
    // The 40 pixels asked for are less than the resting width of the box alone, so the layout's
    // minimum decides the real width.
    EXPECT_GE(row.box->width(), textAndFrame(*row.box)) << row.box->width();
    EXPECT_TRUE(showsWholeText(*row.box)) << row.box->width();

    // Room to spare: the box rests at its width unless the figure needs more.
    row.window.resize(1000, row.window.height());
    settle();
    // The larger of the two: a widthFor() of 90 would give 130, one of 180 would give 180.
    EXPECT_EQ(row.box->width(), std::max(kResting, row.box->widthFor(text)));
    EXPECT_TRUE(showsWholeText(*row.box));
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureBoxTest,
                         ::testing::Values(FigureCase{"Empty", ""}, FigureCase{"Zero", "0"},
                                           FigureCase{"NegativePercentage", "-269.54"},
                                           FigureCase{"SixFigurePercentage", "101086.42"},
                                           FigureCase{"LongNegativeAmount", "-98765432109876543.21"},
                                           FigureCase{"TradeTime", "28-07-2022 15:29:59"}),
                         testsupport::CaseName());

TEST(FigureBox, FollowsItsFigureAsItChangesIsTypedOrItsFontGrows) {
    BoxRow row;
    row.box->setText(QStringLiteral("12.50"));
    row.show(QSize(40, 30));
    const int shortWidth = row.box->width();
    // The window's minimum is kept for the later comparison and not its width, because a window
    // does not shrink by itself when its contents need less.
    const int shortWindow = row.window.minimumSizeHint().width();

    row.box->setText(QStringLiteral("-1234567890123456.75"));
    settle();
    EXPECT_GT(row.box->width(), shortWidth);
    EXPECT_GE(row.box->width(), textAndFrame(*row.box));
    EXPECT_TRUE(showsWholeText(*row.box));

    row.box->setText(QStringLiteral("12.50"));
    settle();
    EXPECT_EQ(row.window.minimumSizeHint().width(), shortWindow) << "a shorter figure gives the room back";

    row.box->clear();
    row.box->setFocus();
    // Typed keys reach the box by another path than setText(), and the width has to follow that
    // one as well.
    QTest::keyClicks(row.box, QStringLiteral("-1250000000000.50"));
    settle();
    EXPECT_EQ(row.box->text(), QStringLiteral("-1250000000000.50"));
    EXPECT_GE(row.box->width(), textAndFrame(*row.box));
    EXPECT_TRUE(showsWholeText(*row.box)) << "typed text widens the box too";

    QFont larger = row.box->font();
    // Doubling works for a font sized in points; pointSizeF() is -1 for one sized in pixels.
    larger.setPointSizeF(larger.pointSizeF() * 2);
    const int before = row.box->width();
    row.box->setFont(larger);
    settle();
    EXPECT_GT(row.box->width(), before);
    EXPECT_GE(row.box->width(), textAndFrame(*row.box));
    EXPECT_TRUE(showsWholeText(*row.box));
}

TEST(FigureBox, ToolTipHoldsTheWholeFigureUnderTheBoxsOwnTip) {
    FigureBox box;
    EXPECT_EQ(box.toolTip(), QString());
    box.setText(QStringLiteral("-269.54"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("-269.54"));

    box.setTip(QStringLiteral("Init/(Deposit-Exp.)*100"));
    EXPECT_EQ(box.tip(), QStringLiteral("Init/(Deposit-Exp.)*100"));
    // The tip goes above the figure although it was set after it.
    EXPECT_EQ(box.toolTip(), QStringLiteral("Init/(Deposit-Exp.)*100\n-269.54"));
    box.setText(QStringLiteral("101086.42"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("Init/(Deposit-Exp.)*100\n101086.42"));
    box.clear();
    EXPECT_EQ(box.toolTip(), QStringLiteral("Init/(Deposit-Exp.)*100")) << "no figure: the tip alone";
}

}  // namespace
