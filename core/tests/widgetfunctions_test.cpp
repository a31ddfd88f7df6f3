/*
 * Types into a date box in a shown, active window, leaves it with Tab, and checks the text it ends
 * with, where the focus goes and which messages were recorded. Each table row is one such run with
 * a fresh window and recorder, so nothing carries over between cases. A separate test checks a
 * select-all helper on a line edit that is not shown.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "core/ui/datebox.h"
#include "core/ui/widgetfunctions.h"
#include "testsupport/messagerecorder.h"

namespace {

// A window with a date box and a field after it.
class DateBoxWindow : public QWidget {
public:
    DateBoxWindow() {
        auto* layout = new QVBoxLayout(this);
        date = new ui::DateBox(this);
        // Created after the date box because Qt's default tab order follows creation: Tab from the
        // box has to lead here.
        next = new QLineEdit(this);
        layout->addWidget(date);
        layout->addWidget(next);
    }
    ui::DateBox* date;
    QLineEdit* next;
};

struct DateBoxCase {
    const char* name;
    const char* typed;
    const char* shown;
    bool invalid;
};

class CheckDateBoxTest : public ::testing::TestWithParam<DateBoxCase> {};

TEST_P(CheckDateBoxTest, RewritesAndKeepsTheFocusOnABadDate) {
    const DateBoxCase& c = GetParam();
    testsupport::MessageRecorder messages;
    DateBoxWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    // A child has the focus only while its window is active, so the run stops here if activation
    // fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.date->setFocus();
    QTest::keyClicks(window.date, QString::fromLatin1(c.typed));
    QTest::keyClick(&window, Qt::Key_Tab);  // leave the box
    // Events posted while the box was being left are handled before the checks.
    QCoreApplication::processEvents();

    EXPECT_EQ(window.date->text(), QString::fromLatin1(c.shown));
    if (c.invalid) {
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, QStringLiteral("Invalid Date"));
        EXPECT_TRUE(messages.messages[0].title.isEmpty());
        EXPECT_EQ(messages.messages[0].icon, msg::Icon::None);
        EXPECT_TRUE(window.date->hasFocus());
        EXPECT_EQ(window.date->selectedText(), window.date->text());
    } else {
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_TRUE(window.next->hasFocus());
    }
}

// The shown text of the bad dates follows from dashes put in after the second and fourth
// characters: "310222" becomes 31-02-2022, though February has no such day, and "1-1-2022" splits
// as "1-", "1-" and "2022", giving "1--1--2022". An empty box may be left without a message.
INSTANTIATE_TEST_SUITE_P(Cases, CheckDateBoxTest,
                         ::testing::Values(DateBoxCase{"SixDigits", "010122", "01-01-2022", false},
                                           DateBoxCase{"EightDigits", "01012022", "01-01-2022", false},
                                           DateBoxCase{"NoSuchDay", "310222", "31-02-2022", true},
                                           DateBoxCase{"SingleDigits", "1-1-2022", "1--1--2022", true},
                                           DateBoxCase{"Empty", "", "", false}),
                         testsupport::CaseName());

TEST(SelectAllText, SelectsTheWholeText) {
    QLineEdit field(QStringLiteral("NIFTY"));
    // With the cursor in the middle, a selection running from the cursor would start at 2, not 0.
    field.setCursorPosition(2);
    functions::SelectAllText(&field);
    EXPECT_EQ(field.selectedText(), QStringLiteral("NIFTY"));
    EXPECT_EQ(field.selectionStart(), 0);
}

}  // namespace
