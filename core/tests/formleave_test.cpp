#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "core/globals.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/form.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

namespace {

using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

// A window with a checked client box, a date box and a plain box to leave them for.
class LeavingForm final : public ui::Form {
public:
    LeavingForm() : Form(QStringLiteral("Leaving")) {
        clientBox = controls::textBox(QStringLiteral("Text1"));
        addRow(QStringLiteral("Client"), clientBox);
        dateBox = controls::textBox(QStringLiteral("Text2"));
        addRow(QStringLiteral("Date"), dateBox);
        otherBox = controls::textBox(QStringLiteral("Text3"));
        addRow(QStringLiteral("Branch"), otherBox);
        onLeave(clientBox, [this] { checkClient(); });
        checkDateOnLeave(dateBox);
    }

    QLineEdit* clientBox = nullptr;
    QLineEdit* dateBox = nullptr;
    QLineEdit* otherBox = nullptr;
    int checks = 0;
    std::function<void()> duringCheck;

private:
    void checkClient() {
        ++checks;
        if (duringCheck) duringCheck();
    }
};

class FormLeave : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    testsupport::MessageRecorder messages;
    LeavingForm form;
};

TEST_F(FormLeave, TheCheckRunsEachTimeTheFocusLeavesTheBox) {
    form.clientBox->setFocus();
    EXPECT_EQ(form.checks, 0) << "entering is not leaving";
    form.otherBox->setFocus();
    EXPECT_EQ(form.checks, 1) << "run at once, as the focus leaves";
    form.clientBox->setFocus();
    QTest::keyClick(form.clientBox, Qt::Key_Tab);
    EXPECT_EQ(form.checks, 2);
    form.otherBox->setFocus();
    EXPECT_EQ(form.checks, 2) << "leaving another box";
}

// A check that tells the user and puts the focus back: the box loses the focus again while the
// check runs (the message box takes it), which does not run the check a second time.
TEST_F(FormLeave, TheCheckMayPutTheFocusBackWithoutRunningAgain) {
    form.duringCheck = [this] {
        form.clientBox->setFocus();
        form.otherBox->setFocus();
        form.clientBox->setFocus();
    };
    form.clientBox->setFocus();
    form.otherBox->setFocus();
    EXPECT_EQ(form.checks, 1);
    EXPECT_TRUE(form.clientBox->hasFocus());
    form.duringCheck = nullptr;
    form.otherBox->setFocus();
    EXPECT_EQ(form.checks, 2) << "the next leaving runs it again";
}

struct DateCase {
    const char* name;
    const char* typed;
    const char* shown;
    bool refused;
};

class FormDateCheck : public FormLeave, public ::testing::WithParamInterface<DateCase> {
protected:
    testsupport::Restore<QString> checkedDate_{functions::gCheckedDate};
};

TEST_P(FormDateCheck, RewritesTheDateOrRefusesItAndKeepsTheFocus) {
    const DateCase& c = GetParam();
    form.dateBox->setFocus();
    form.dateBox->setText(QString::fromLatin1(c.typed));
    form.otherBox->setFocus();
    EXPECT_TRUE(messages.messages.empty()) << "checked once the focus has moved";
    EXPECT_EQ(form.dateBox->text(), QString::fromLatin1(c.typed));
    QCoreApplication::processEvents();
    EXPECT_EQ(form.dateBox->text(), QString::fromLatin1(c.shown));
    if (c.refused) {
        ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Invalid Date")});
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        EXPECT_EQ(messages.messages[0].icon, msg::Icon::Information);
        EXPECT_TRUE(form.dateBox->hasFocus()) << "the focus goes back to the box";
        QCoreApplication::processEvents();
        EXPECT_EQ(form.dateBox->selectedText(), QString::fromLatin1(c.shown)) << "its text selected";
    } else {
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(form.otherBox->hasFocus());
    }
    // The same check at once, as a window runs it before it uses the date.
    messages.clear();
    EXPECT_EQ(ui::checkDate(form.dateBox), !c.refused);
    EXPECT_EQ(messages.messages.size(), c.refused ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormDateCheck,
                         ::testing::Values(DateCase{"EightDigits", "05022024", "05-02-2024", false},
                                           DateCase{"SixDigits", "050224", "05-02-2024", false},
                                           DateCase{"Written", "05-02-2024", "05-02-2024", false},
                                           DateCase{"Empty", "", "", false},
                                           DateCase{"NoSuchDay", "31022024", "31022024", true},
                                           DateCase{"NoDate", "abc", "abc", true}),
                         testsupport::CaseName());

// A window destroyed while a checked box has the focus: the box loses it as it goes, after the
// window's own part has gone, and no check runs on what is left of the window.
TEST(FormLeaveOnDestroy, AWindowGoingWithTheFocusInACheckedBoxRunsNoCheck) {
    int checks = 0;
    {
        auto* form = new LeavingForm;
        form->duringCheck = [&checks] { ++checks; };
        form->show();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        form->clientBox->setFocus();
        ASSERT_TRUE(form->clientBox->hasFocus());
        delete form;
    }
    EXPECT_EQ(checks, 0);
}

TEST_F(FormLeave, AHiddenDateBoxIsNotChecked) {
    form.dateBox->setFocus();
    form.dateBox->setText(QStringLiteral("abc"));
    form.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.messages.empty()) << "closing the window is not leaving the box for a check";
}

}  // namespace
