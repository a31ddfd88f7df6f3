/*
 * Checks a one-line status label inside a shown window and against finished outcomes. The first
 * test records the window's size, size hint and least size once, then sets texts from empty to
 * over ten kilobytes and compares the window with those figures each time. It reads the label two
 * ways: text() for the whole text and QLabel::text() for what is drawn. The second test needs no
 * window: it sets a stage, hands over an outcome and reads what text() then holds.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "core/base/outcome.h"
#include "core/ui/controls.h"
#include "core/ui/statuslabel.h"
#include "testsupport/settle.h"

namespace {

using testsupport::settle;

// Whatever a status says, the window around it keeps its size and its least size; what does not
// fit is cut with "…", and the tool tip holds the whole text.
TEST(StatusLabel, NoTextChangesTheSizeOfTheWindow) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    ui::StatusLabel* status = controls::statusLabel(QStringLiteral("Label12"), QStringLiteral("Idle"));
    // Stretch 1 against the line edit's 0 gives the label the spare width, which the widening to
    // 800 at the end counts on.
    layout->addWidget(status, 1);
    layout->addWidget(new QLineEdit);
    window.resize(400, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    const QSize least = window.minimumSizeHint();
    const QSize hint = window.sizeHint();
    const QSize size = window.size();

    // The sentence has 51 characters, so the loop stops after 201 rounds at 10251, far wider than
    // the label can show.
    QString tenKilobytes;
    while (tenKilobytes.size() < 10 * 1024)
        tenKilobytes += QStringLiteral("Line 7: /home/desk/feed/Trades.txt cannot be read. ");
    struct Case {
        const char* name;
        QString text;
        bool cut;
    };
    const Case cases[] = {
        {"Short", QStringLiteral("Idle"), false},
        {"Empty", QString(), false},
        {"TenKilobytes", tenKilobytes, true},
        {"SeveralLines", QStringLiteral("Trade File Path is Missing or Invalid!\n") + tenKilobytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->setText(c.text);
        settle();
        EXPECT_EQ(window.minimumSizeHint(), least);
        EXPECT_EQ(window.sizeHint(), hint);
        EXPECT_EQ(window.size(), size);
        EXPECT_EQ(status->text(), c.text) << "the whole text";
        EXPECT_EQ(status->toolTip(), c.text);
        // The qualified call bypasses StatusLabel's own text() and gives the string the base class
        // draws.
        const QString shown = status->QLabel::text();
        EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());
        EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << "one line";
        EXPECT_EQ(shown.endsWith(QStringLiteral("…")), c.cut) << shown.toStdString();
        // Where a cut falls depends on the font, so only an uncut text can be compared exactly.
        if (!c.cut) {
            EXPECT_EQ(shown, c.text);
        }
    }

    // A wider room shows more of the same text.
    status->setText(tenKilobytes);
    const qsizetype narrow = status->QLabel::text().size();
    window.resize(800, 60);
    settle();
    EXPECT_GT(status->QLabel::text().size(), narrow);
}

// When its work has ended, a status says how it ended instead of the stage it was at.
TEST(StatusLabel, TheEndOfTheWorkReplacesItsStage) {
    ui::StatusLabel status(QStringLiteral("UPDATING CLIENT CODE"));
    core::Outcome done;
    done.changed = true;
    done.addMessage(QStringLiteral("Margin File Imported Successfully"));
    core::Outcome refused;
    refused.addMessage(QStringLiteral("Invalid Code!"), QStringLiteral("Validate"));
    struct Case {
        const char* name;
        core::Outcome outcome;
        QString shown;
    };
    // The refused outcome carries a message too, yet is expected to leave the label empty; of
    // these three, only the one with changed set shows its message.
    const Case cases[] = {
        {"RanToItsEnd", done, QStringLiteral("Margin File Imported Successfully")},
        {"RefusedOrFailed", refused, QString()},
        {"Cancelled", core::Outcome(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, so an empty result comes from showEnd() and not from the case
        // before.
        status.setText(QStringLiteral("Importing For 414"));
        status.showEnd(c.outcome);
        EXPECT_EQ(status.text(), c.shown);
    }
}

}  // namespace
