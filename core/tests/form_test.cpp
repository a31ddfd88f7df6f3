/*
 * Exercises ui::Form through a small sample window: keys, layout, work run aside, jobs, reads and
 * the opening step. Key and layout tests send events to a shown window and look at focus, text and
 * geometry. Work tests pass lambdas to the form's run methods; the lambdas note what they see in
 * the test's locals, while a message sink notes what was shown. Calls queued before a blocking run
 * act as the user during it. Tests that need a job thread share a local one first and unshare it
 * as their last step.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>
#include <stdexcept>

#include "core/base/progress.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/jobguard.h"
#include "core/jobqueue.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "core/ui/form.h"
#include "core/ui/gridview.h"
#include "core/ui/statuslabel.h"
#include "core/ui/windowregistry.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"

using core::JobGuard;
using core::Progress;
using ui::Form;

namespace {

using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

// A small window on the kit: two boxes on one row, two lists, a grid, a counter and the two
// usual buttons, with every key option switched on for some of its controls.
class SampleForm final : public Form {
public:
    // Enough for keys, layout and local work. The job tests use the constructor below, because
    // without a shared job thread a job runs on the connection given there.
    SampleForm() : Form(QStringLiteral("Sample Report")) { build(); }
    explicit SampleForm(db::Database& db) : Form(db, QStringLiteral("Sample Report")) { build(); }

    using Form::runJob;
    using Form::runLocal;
    using Form::runLocalAside;
    using Form::runRead;
    using Form::runTimerTick;

    QLineEdit* Text1 = nullptr;       // capitals, selected on entering, Enter moves on
    QLineEdit* Text2 = nullptr;       // plain
    QComboBox* Combo1 = nullptr;      // Enter moves on
    QComboBox* Combo2 = nullptr;      // editable, plain
    QComboBox* Combo3 = nullptr;      // editable, Enter moves on
    QRadioButton* Option1 = nullptr;  // Enter moves on
    ui::GridView* Grid1 = nullptr;    // Enter moves to the next cell
    QLabel* Label4 = nullptr;
    QLabel* mins = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    // Raised by the F9 action and by a click on Command2, both connected in build(). Tests read
    // the two counters to tell a key or click that was acted on from one that was dropped.
    int f9Presses = 0;
    int exitPresses = 0;

private:
    // Called by both constructors, so the window is the same with and without a database. The
    // order of the calls matters: the Enter cases expect Text2 after Text1, Combo2 after Combo1
    // and Grid1 after Option1.
    void build() {
        Text1 = controls::textBox(QStringLiteral("Text1"));
        addRow(QStringLiteral("&Client"), Text1);
        Text2 = controls::textBox(QStringLiteral("Text2"));
        addBeside(QStringLiteral("Branch"), Text2);
        Combo1 = controls::fixedList(QStringLiteral("Combo1"), {QStringLiteral("1"), QStringLiteral("5")});
        mins = controls::label({}, QStringLiteral("Mins"));
        addRow(QStringLiteral("Refresh in"), Combo1, mins);
        Combo2 = controls::fixedList(QStringLiteral("Combo2"), {});
        // Editable like Combo3, but left out of enterMovesOn() below. The pair shows that being
        // editable does not decide whether Enter moves on; being asked for does.
        Combo2->setEditable(true);
        addRow(QStringLiteral("Gateway"), Combo2);
        Combo3 = controls::fixedList(QStringLiteral("Combo3"), {});
        Combo3->setEditable(true);
        addBeside(QStringLiteral("Instrument"), Combo3);
        Option1 = controls::radio(QStringLiteral("Option1"), QStringLiteral("Client"), true);
        addBeside(QString(), Option1);
        Grid1 = controls::gridView(QStringLiteral("Grid1"));
        addWide(Grid1);
        Label4 = controls::label(QStringLiteral("Label4"), QStringLiteral("0"));
        addRow(QStringLiteral("Records"), Label4);
        // From here on a job's progress value and its final record count appear in Label4, which
        // the job tests read as text such as "5" and then "12".
        setJobCounter(Label4);
        Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F9)"));
        Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
        connect(Command2, &QPushButton::clicked, this, [this] { ++exitPresses; });
        // F9 is tied to an action and Esc to a button. Esc therefore depends on the button's
        // state: with Command2 disabled, pressing it does nothing.
        onF9([this] { ++f9Presses; });
        setEscapeButton(Command2);
        upperCase({Text1});
        selectAllOnFocus({Text1});
        // Text2 and Combo2 are not in the list, and the cases PlainBoxStays and EditableListStays
        // rely on that.
        enterMovesOn({Text1, Combo1, Combo3, Option1, Grid1});
    }
};

// Focus checks hold only in the active window, so this waits until activation has come through. A
// failed ASSERT returns from this helper alone and the calling test continues.
void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Looks a control up by the object name given in build(). A name that matches none yields null, so
// the names in the tables of cases have to be kept in step with build().
QWidget* control(SampleForm& form, const char* name) {
    return form.findChild<QWidget*>(QString::fromLatin1(name));
}

// ---------------------------------------------------------------- keys

struct EnterCase {
    const char* name;
    // The control that gets the focus and then the Return key. When focusAfter holds the same
    // name, Enter has to leave the focus where it is.
    const char* from;
    const char* focusAfter;
};

class FormEnter : public ::testing::TestWithParam<EnterCase> {};

TEST_P(FormEnter, MovesOnOnlyFromTheControlsThatAskForIt) {
    const EnterCase& c = GetParam();
    SampleForm form;
    showActive(form);
    control(form, c.from)->setFocus();
    QTest::keyClick(control(form, c.from), Qt::Key_Return);
    EXPECT_TRUE(control(form, c.focusAfter)->hasFocus())
        << QApplication::focusWidget()->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, FormEnter,
                         ::testing::Values(EnterCase{"BoxToTheBoxBeside", "Text1", "Text2"},
                                           EnterCase{"ListToTheNextRow", "Combo1", "Combo2"},
                                           EnterCase{"PlainBoxStays", "Text2", "Text2"},
                                           EnterCase{"EditableListStays", "Combo2", "Combo2"},
                                           EnterCase{"EditableListThatAsksMovesOn", "Combo3", "Option1"},
                                           EnterCase{"OptionToTheGrid", "Option1", "Grid1"}),
                         testsupport::CaseName());

TEST(FormKeys, EnterInAGridThatAsksMovesToItsNextCellAlsoFromAnEditor) {
    SampleForm form;
    const ui::GridColumn code{.caption = QStringLiteral("Code"), .editable = true};
    // One column description used twice. With two rows this makes a grid of 2 by 2 cells, just
    // enough for one step to the right and one from the end of a row to the start of the next.
    form.Grid1->grid()->setColumns({code, code});
    form.Grid1->grid()->setRowCount(2);
    showActive(form);
    form.Grid1->setFocus();
    form.Grid1->setCurrentIndex(form.Grid1->grid()->index(0, 0));
    QTest::keyClick(form.Grid1, Qt::Key_Return);
    EXPECT_EQ(form.Grid1->currentIndex(), form.Grid1->grid()->index(0, 1));
    QTest::keyClick(form.Grid1, Qt::Key_A);  // opens the cell's editor
    QWidget* editor = QApplication::focusWidget();
    // The focus has left the grid for the cell's editor, so the next Return has to be sent there
    // to test the move out of an open editor.
    ASSERT_NE(editor, form.Grid1);
    QTest::keyClick(editor, Qt::Key_Return);
    // The letter that opened the editor is also its first text, and Enter stores it before moving
    // on. From (0, 1), the last column, the next cell is (1, 0).
    EXPECT_EQ(form.Grid1->grid()->text(0, 1), QStringLiteral("a"));
    EXPECT_EQ(form.Grid1->currentIndex(), form.Grid1->grid()->index(1, 0));
    EXPECT_TRUE(form.Grid1->isAncestorOf(QApplication::focusWidget())) << "the next cell's editor";
}

TEST(FormKeys, F9RunsTheActionAndEscPressesExitFromAnyControl) {
    SampleForm form;
    showActive(form);
    int presses = 0;
    for (const char* name : {"Text1", "Text2", "Combo1", "Combo2", "Grid1"}) {
        QWidget* from = control(form, name);
        from->setFocus();
        QTest::keyClick(from, Qt::Key_F9);
        // The counter goes up by one for each control, so a key handled twice fails as well as one
        // that is lost: after Combo1, the third control, both form counters must read 3.
        EXPECT_EQ(form.f9Presses, ++presses) << name;
        QTest::keyClick(from, Qt::Key_Escape);
        EXPECT_EQ(form.exitPresses, presses) << name;
    }
    EXPECT_TRUE(form.isVisible()) << "Esc does nothing but press the button";

    form.Command2->setEnabled(false);
    QTest::keyClick(form.Text1, Qt::Key_Escape);
    EXPECT_EQ(form.exitPresses, presses) << "a disabled Exit is not pressed";
}

TEST(FormKeys, CapitalsAsTypedWithTheCursorInPlace) {
    SampleForm form;
    showActive(form);
    form.Text1->setFocus();
    // The colon, the backslash and the dot have no capitals and must come through unchanged.
    QTest::keyClicks(form.Text1, QStringLiteral("d:\\feed.txt"));
    EXPECT_EQ(form.Text1->text(), QStringLiteral("D:\\FEED.TXT"));
    QTest::keyClick(form.Text1, Qt::Key_Home);
    QTest::keyClicks(form.Text1, QStringLiteral("c"));
    EXPECT_EQ(form.Text1->text(), QStringLiteral("CD:\\FEED.TXT"));
    // Home puts the cursor at 0, and one typed letter must leave it at 1. Setting the capitals
    // with a plain setText() would send it to the end of the text, position 12 here.
    EXPECT_EQ(form.Text1->cursorPosition(), 1);

    form.Text2->setFocus();
    QTest::keyClicks(form.Text2, QStringLiteral("mumbai"));
    EXPECT_EQ(form.Text2->text(), QStringLiteral("mumbai")) << "a box without the option keeps what is typed";
}

TEST(FormKeys, EnteringABoxSelectsItsTextWhereAsked) {
    SampleForm form;
    showActive(form);
    struct Entered {
        QLineEdit* box;
        QString selected;
    };
    form.Text1->setText(QStringLiteral("C001"));
    form.Text2->setText(QStringLiteral("MUMBAI"));
    for (const Entered& c : {Entered{form.Text1, QStringLiteral("C001")}, Entered{form.Text2, QString()}}) {
        // Brought by a click: Tab would select the text of any box.
        form.Combo2->setFocus(Qt::MouseFocusReason);
        // Moving the cursor also drops any selection, so a text found selected afterwards was
        // selected by entering the box.
        c.box->setCursorPosition(2);
        c.box->setFocus(Qt::MouseFocusReason);
        // Lets events run before the check, so that a selection made by a queued call counts too.
        QCoreApplication::processEvents();
        EXPECT_EQ(c.box->selectedText(), c.selected) << c.box->objectName().toStdString();
    }
}

// ---------------------------------------------------------------- layout

// Work that can take long, an export of many rows, runs on a thread of its own: the window's
// thread goes on meanwhile (the work here goes on only once the window's thread has turned and seen
// its progress in the wait line), a click in the window is dropped, and the messages come after.
// A failure is one "Error" message.
TEST(FormWorkAside, RunsOffTheWindowsThreadWhichGoesOnShowingItsProgress) {
    SampleForm form;
    form.resize(500, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    int clicks = 0;
    QObject::connect(form.Command1, &QPushButton::clicked, &form, [&] { ++clicks; });
    testsupport::MessageRecorder messages;
    // Set by the window's thread and polled by the work's thread, hence atomic. offThread can be a
    // plain bool, as it is read only after runLocalAside() has returned.
    std::atomic<bool> progressSeen = false;
    bool offThread = false;
    // Fires from the window's own event loop, so it can look at the wait line only if
    // runLocalAside() keeps that loop turning while the work runs.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        if (!form.waitLine()->isVisible() ||
            !form.waitLine()->text().contains(QStringLiteral("Writing: 7 of 9")))
            return;
        // The click comes before the flag is set. The work is still held in its loop at this
        // moment, so the click surely falls within the work and has to be dropped.
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        progressSeen = true;
    });
    look.start(10);
    const bool ran = form.runLocalAside([&](Progress& progress) {
        offThread = QThread::currentThread() != qApp->thread();
        progress.setStatus(QStringLiteral("Writing"));
        progress.setValue(7, 9);
        // Gives up after 10000 waits of at least 1 ms, some ten seconds. If the window's thread
        // stands still, the test then fails at progressSeen and does not hang.
        for (int wait = 0; wait < 10000 && !progressSeen; ++wait) QThread::msleep(1);
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("File Exported in here"));
        return outcome;
    });
    look.stop();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(offThread);
    EXPECT_TRUE(progressSeen) << "the window's thread stood still";
    EXPECT_EQ(clicks, 0) << "a click went through during the work";
    EXPECT_FALSE(form.waitLine()->isVisible());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("File Exported in here"));

    messages.messages.clear();
    EXPECT_FALSE(
        form.runLocalAside([](Progress&) -> core::Outcome { throw std::runtime_error("disk full"); }));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("disk full"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
}

TEST(FormLayout, RowsColumnsCaptionsAndAGridThatTakesTheSpareHeight) {
    SampleForm form;
    form.resize(700, 600);
    showActive(form);

    EXPECT_EQ(form.Text2->y(), form.Text1->y()) << "beside: the same row";
    EXPECT_GT(form.Text2->x(), form.Text1->x() + form.Text1->width());
    EXPECT_GT(form.Combo1->y(), form.Text1->y()) << "a new row below";
    EXPECT_GT(form.mins->x(), form.Combo1->geometry().right()) << "the widget after the field";
    EXPECT_GT(form.Command1->y(), form.Label4->y()) << "the buttons under the form";
    EXPECT_LT(form.Command1->x(), form.Command2->x());

    // The caption's key reaches its field.
    form.Combo1->setFocus();
    // Sent to the window and not to a field: Alt+C is the key of the caption "&Client". The focus
    // is put on Combo1 first, so that finding it in Text1 proves the move.
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(form.Text1->hasFocus());

    const int before = form.Grid1->height();
    form.resize(700, 900);
    QCoreApplication::processEvents();
    // The window grows from 600 to 900, and the grid has to take all 300 of it, leaving nothing to
    // the other rows.
    EXPECT_EQ(form.Grid1->height() - before, 300);
}

// ---------------------------------------------------------------- long work

// What the program looked like when each message was shown.
class StateAtMessage final : public msg::Sink {
public:
    // Receives the messages from here until it is destroyed. It keeps a reference to the form and
    // reads it at each message, so the form has to outlive it; the tests declare the form first.
    explicit StateAtMessage(const SampleForm& form) : form_(form) { msg::Sink::install(this); }
    // Leaves no sink installed and does not bring an earlier one back, so the lifetimes of two
    // sinks must not overlap. In the short-work test the recorder's scope ends before this object
    // is made.
    ~StateAtMessage() override { msg::Sink::install(nullptr); }
    // A copy would remove the sink when it is destroyed, while the first object still expects
    // messages.
    StateAtMessage(const StateAtMessage&) = delete;
    StateAtMessage& operator=(const StateAtMessage&) = delete;

    // Keeps apart four things that can still be up when a message shows: hourglass is the cursor
    // set for the whole application, windowBusy the busy shape on the form alone, running the
    // form's own job, and guarded the JobGuard, whoever holds it.
    struct Seen {
        msg::Message message;
        bool hourglass;
        bool windowBusy;
        bool running;
        bool guarded;
        QString counter;
    };

    // Answers Ok at once without opening a box, so a run that has several messages goes straight
    // on to the next one.
    msg::Answer show(const msg::Message& message) override {
        seen.push_back(Seen{message, QGuiApplication::overrideCursor() != nullptr,
                            form_.cursor().shape() == Qt::BusyCursor, form_.isRunningJob(), JobGuard::busy(),
                            form_.Label4->text()});
        return msg::Answer::Ok;
    }

    std::vector<Seen> seen;

private:
    const SampleForm& form_;
};

class FormJobDatabase : public testsupport::DatabaseTest {};

// A window without the program's job thread runs its job at once on its own connection.
TEST_P(FormJobDatabase, RunsOnceUnderTheGuardAndShowsItsMessagesAfterwards) {
    SampleForm form(db());
    StateAtMessage messages(form);
    bool busyPointer = false;
    QString guardedAs;
    QString counterWhileRunning;
    // A value the job cannot produce here: if the job never ran, the later check for 0 fails.
    // secondStarted begins as true for the same reason.
    std::size_t messagesWhileRunning = 99;
    int secondRuns = 0;
    bool secondStarted = true;
    std::optional<core::Outcome> after;
    // No job thread is shared here, so the job has run by the time this call returns, and plain
    // locals can carry what it saw to the checks below.
    const bool started = form.runJob(
        [&](db::Database&, Progress& progress) {
            busyPointer = form.cursor().shape() == Qt::BusyCursor;
            guardedAs = JobGuard::currentJob();
            // The counter follows at once: it is read on the next line, still inside the job, and
            // must already be "5".
            progress.setValue(5);
            counterWhileRunning = form.Label4->text();
            // Pressed again while the job runs: nothing starts.
            secondStarted = form.runJob([&](db::Database&, Progress&) {
                ++secondRuns;
                return core::Outcome();
            });
            // Read after the second press was refused, so a message about the refusal would be
            // counted as well.
            messagesWhileRunning = messages.seen.size();
            core::Outcome outcome;
            outcome.changed = true;
            // Takes the place of the 5 from the progress. The counter must already read "12" when
            // the first message is shown.
            outcome.records = 12;
            outcome.addMessage(QStringLiteral("12 Records Imported"), QStringLiteral("Message"),
                               msg::Icon::Information);
            outcome.addMessage(QStringLiteral("3 Records Rejected"), QStringLiteral("Message"),
                               msg::Icon::Warning);
            return outcome;
        },
        [&](const core::Outcome& outcome) { after = outcome; });

    EXPECT_TRUE(started);
    EXPECT_TRUE(busyPointer);
    EXPECT_EQ(guardedAs, QStringLiteral("Sample Report"));
    EXPECT_EQ(counterWhileRunning, QStringLiteral("5"));
    EXPECT_EQ(secondRuns, 0);
    EXPECT_FALSE(secondStarted);
    EXPECT_EQ(messagesWhileRunning, 0u) << "nothing is shown while the job runs";

    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->changed);
    ASSERT_EQ(messages.seen.size(), 2u);
    EXPECT_EQ(messages.seen[0].message.text, QStringLiteral("12 Records Imported"));
    EXPECT_EQ(messages.seen[1].message.text, QStringLiteral("3 Records Rejected"));
    for (const StateAtMessage::Seen& seen : messages.seen) {
        EXPECT_FALSE(seen.hourglass);
        EXPECT_FALSE(seen.running);
        EXPECT_FALSE(seen.guarded) << "the guard is given back before the messages";
        EXPECT_EQ(seen.counter, QStringLiteral("12")) << "the count shows before the messages";
    }
    EXPECT_NE(form.cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(JobGuard::busy());
}

TEST_P(FormJobDatabase, AFailureBecomesOneErrorMessage) {
    struct Case {
        const char* name;
        // Throws from inside the job after it has reported progress; the return that follows it in
        // the job is not reached.
        std::function<void()> fail;
        const char* shown;
    };
    const Case cases[] = {
        {"PlainError", [] { throw std::runtime_error("disk full"); }, "disk full"},
        {"DatabaseError",
         [] {
             // The error carries its statement, and the message is expected to add it on a second
             // line after "Statement: ".
             throw db::DbError(QStringLiteral("no such table: sysadm.fotrnmast"),
                               QStringLiteral("DELETE FROM sysadm.fotrnmast"));
         },
         "no such table: sysadm.fotrnmast\nStatement: DELETE FROM sysadm.fotrnmast"},
        {"TextBeyondAscii",
         [] {
             // The bytes c3 bc are one letter in UTF-8. The literal is split in two because a hex
             // escape takes in every hex digit that follows, and the "b" and "e" of the next part
             // are hex digits.
             throw std::runtime_error(
                 "Datei \xc3\xbc"
                 "ber 5 MB");
         },
         "Datei \xc3\xbc"
         "ber 5 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleForm form(db());
        // A count left over from before. The job then sets 3 and fails, and the counter must end
        // at "0", showing neither the old 7 nor the partial 3.
        form.Label4->setText(QStringLiteral("7"));
        StateAtMessage messages(form);
        std::optional<core::Outcome> result;
        form.runJob(
            [&](db::Database&, Progress& progress) -> core::Outcome {
                progress.setValue(3);
                c.fail();
                return core::Outcome();
            },
            [&](const core::Outcome& outcome) { result = outcome; });
        // The second callback is called for a failed job too, with an outcome that reports no
        // change. Code that refreshes a window in that callback has to look at the outcome first.
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->changed);
        ASSERT_EQ(messages.seen.size(), 1u);
        EXPECT_EQ(messages.seen[0].message.text, QString::fromUtf8(c.shown));
        EXPECT_EQ(messages.seen[0].message.title, QStringLiteral("Error"));
        EXPECT_FALSE(messages.seen[0].hourglass);
        EXPECT_EQ(form.Label4->text(), QStringLiteral("0"));
        EXPECT_FALSE(form.isRunningJob());
    }
}

// A click while another job of the program holds the guard waits its turn: the wait line says
// what for, without the busy pointer; pressing again adds nothing; the job runs once the guard is
// given back, and the wait line goes.
TEST_P(FormJobDatabase, AClickDuringAnotherJobWaitsAndRunsOnceItHasEnded) {
    SampleForm form(db());
    form.show();
    testsupport::MessageRecorder messages;
    int runs = 0;
    int afters = 0;
    // Reports 4 both as progress and as its record count, so Label4 shows "4" once it has run.
    auto job = [&](db::Database&, Progress& progress) {
        ++runs;
        progress.setValue(4);
        core::Outcome outcome;
        outcome.records = 4;
        return outcome;
    };
    {
        // Plays the other job. It lives in an inner scope, so the guard is given back at the
        // closing brace, before the events are processed below.
        JobGuard other(QStringLiteral("Data refresh"));
        // True here means that the job was accepted, not that it ran; runs is still 0 at the end
        // of this scope.
        EXPECT_TRUE(form.runJob(job, [&](const core::Outcome&) { ++afters; })) << "it waits its turn";
        EXPECT_TRUE(form.isWaitingForJob());
        EXPECT_FALSE(form.isRunningJob());
        EXPECT_FALSE(form.runJob(job)) << "pressed again while it waits";
        EXPECT_EQ(form.waitLine()->text(), QStringLiteral("Waits for Data refresh to end."));
        EXPECT_TRUE(form.waitLine()->isVisible());
        EXPECT_NE(form.cursor().shape(), Qt::BusyCursor) << "no busy pointer while it merely waits";
        // Turns the event loop while the guard is still held. A waiting job that started too early
        // would show up as a run on the next line.
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 0);
    }
    // Giving the guard back must not run the job from within the guard's destructor. The job
    // starts when the events are processed next.
    EXPECT_EQ(runs, 0) << "never inside the scope that held the guard";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(afters, 1);
    EXPECT_EQ(form.Label4->text(), QStringLiteral("4"));
    EXPECT_FALSE(form.isWaitingForJob());
    EXPECT_FALSE(form.waitLine()->isVisible());
    EXPECT_EQ(form.waitLine()->text(), QString());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // A further turn of the loop: neither the refused press nor the finished job may have left
    // anything behind that runs again.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "once";
}

// Showing the wait line, however long what it says, never changes the window's size.
TEST_P(FormJobDatabase, TheWaitLineLeavesTheWindowsSizeAlone) {
    SampleForm form(db());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    // Taken after the window is exposed and its events are processed, so that a change found later
    // comes from the wait line and not from the first layout.
    const QSize size = form.size();
    const QSize minimum = form.minimumSizeHint();
    // With 2000 letters the line is far wider than the window. A label that claimed the width of
    // its text would push up the window's minimum size.
    const QString longJob(2000, QLatin1Char('X'));
    // Held to the end of the test, so the job stays waiting and the wait line stays visible while
    // the sizes are compared.
    JobGuard other(longJob);
    ASSERT_TRUE(form.runJob([](db::Database&, Progress&) { return core::Outcome(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.waitLine()->isVisible());
    EXPECT_EQ(form.waitLine()->text(), QStringLiteral("Waits for %1 to end.").arg(longJob));
    EXPECT_EQ(form.size(), size);
    EXPECT_EQ(form.minimumSizeHint(), minimum);
    EXPECT_LT(form.waitLine()->geometry().right(), form.Command1->x()) << "beside the buttons";
    // Drops the waiting job while the guard is still held. The guard is destroyed before the form,
    // being declared after it, and by then nothing waits for it.
    form.close();
}

// The job of a window waits for the job on the program's job thread and runs there as soon as
// that job has ended.
TEST_P(FormJobDatabase, AClickWaitsForTheJobOnTheJobThread) {
    // Shared as the program's job thread for this test only. It has to be unshared before it is
    // destroyed, and the tests that expect a job to run at once need no thread to be shared.
    core::JobThread jobs(connectionSettings());
    core::JobRunner::setShared(&jobs);
    SampleForm form(db());
    form.show();
    testsupport::MessageRecorder messages;
    std::atomic<bool> release = false;
    // Keeps the job thread occupied until release is set, so the form's job surely finds another
    // one in its way.
    ASSERT_TRUE(jobs.start(QStringLiteral("Trade import"), [&](db::Database&, Progress&) {
        while (!release) QThread::msleep(1);
        return core::Outcome();
    }));
    QString ranOn;
    // ranOn is written on the job thread and read only after the second waitForIdle(), so it needs
    // no lock.
    EXPECT_TRUE(form.runJob([&](db::Database& jobDb, Progress&) {
        ranOn = jobDb.connectionName();
        return core::Outcome();
    }));
    EXPECT_EQ(form.waitLine()->text(), QStringLiteral("Waits for Trade import to end."));
    QTest::keyClicks(form.Text2, QStringLiteral("abc"));
    EXPECT_EQ(form.Text2->text(), QStringLiteral("abc")) << "the window takes input while it waits";
    release = true;
    // There are two jobs to wait for. When this call returns, the import has ended and the form's
    // job has been started in its place; the second call below waits for that one.
    jobs.waitForIdle();
    EXPECT_TRUE(form.isRunningJob()) << "started as soon as the other job had ended";
    EXPECT_FALSE(form.waitLine()->isVisible());
    jobs.waitForIdle();
    EXPECT_FALSE(ranOn.isEmpty());
    EXPECT_NE(ranOn, db().connectionName()) << "on the job thread's connection";
    EXPECT_TRUE(messages.messages.empty());
    core::JobRunner::setShared(nullptr);
}

// A window closed or deleted while its job waits runs nothing afterwards.
TEST_P(FormJobDatabase, ClosingTheWindowCancelsItsWaitingJob) {
    struct Case {
        const char* name;
        // Takes the pointer by reference so that a case can either close the window or delete it.
        // After "Deleted" it is null, and the checks on the form are skipped.
        std::function<void(std::unique_ptr<SampleForm>&)> leave;
    };
    const Case cases[] = {
        {"Closed", [](std::unique_ptr<SampleForm>& form) { EXPECT_TRUE(form->close()); }},
        {"Deleted", [](std::unique_ptr<SampleForm>& form) { form.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = std::make_unique<SampleForm>(db());
        form->show();
        int runs = 0;
        int afters = 0;
        {
            // Makes the job wait. The window is left while the guard is still held, so the job has
            // had no chance to start before that.
            JobGuard other(QStringLiteral("Trade import"));
            ASSERT_TRUE(form->runJob(
                [&](db::Database&, Progress&) {
                    ++runs;
                    return core::Outcome();
                },
                [&](const core::Outcome&) { ++afters; }));
            c.leave(form);
            if (form) {
                EXPECT_FALSE(form->isWaitingForJob());
                EXPECT_FALSE(form->waitLine()->isVisible());
            }
        }
        // The guard is free by now, so a job still in the queue would run in this turn of the loop
        // and raise the counts.
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(afters, 0);
        // The queue outlives the window, so an entry left in it would be carried into the next
        // case.
        EXPECT_EQ(core::JobQueue::instance().size(), 0);
    }
}

// Two windows whose clicks wait run in the order they were clicked, one after the other.
TEST_P(FormJobDatabase, WaitingWindowsRunInTheOrderTheyWereClicked) {
    struct Case {
        const char* name;
        // Indices into forms in the order of pressing. The jobs have to append the same sequence
        // to ran.
        std::vector<int> clicks;
    };
    const Case cases[] = {{"FirstThenSecond", {0, 1}}, {"SecondThenFirst", {1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleForm first(db());
        SampleForm second(db());
        SampleForm* forms[] = {&first, &second};
        std::vector<int> ran;
        std::vector<bool> otherRunningMeanwhile;
        {
            JobGuard other(QStringLiteral("Rate import"));
            for (const int i : c.clicks) {
                // i is captured by value because the jobs run after this loop has ended. The other
                // locals outlive the processEvents() call below and can be captured by reference.
                ASSERT_TRUE(forms[i]->runJob([&, i](db::Database&, Progress&) {
                    ran.push_back(i);
                    // With two windows, 1 - i is the other one: 0 gives 1 and 1 gives 0. Its job
                    // must not count as running while this one does.
                    otherRunningMeanwhile.push_back(forms[1 - i]->isRunningJob());
                    return core::Outcome();
                }));
            }
        }
        // Both waiting jobs run within this one call, the second following once the first has
        // given the guard back.
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, c.clicks);
        EXPECT_EQ(otherRunningMeanwhile, (std::vector<bool>{false, false})) << "one job at a time";
    }
}

// With the program's job thread the job runs there, on the thread's own connection, while the
// window takes input; closing the window asks the job to stop and closes once it has.
TEST_P(FormJobDatabase, RunsOnTheJobThreadWhileTheWindowTakesInput) {
    core::JobThread jobs(connectionSettings());
    core::JobRunner::setShared(&jobs);
    SampleForm form(db());
    form.show();
    testsupport::MessageRecorder messages;
    // typed and cancelled are atomic because they are shared while the job runs. jobConnection and
    // jobOnOwnThread are written by the job and read only after waitForIdle(), so they can be
    // plain.
    std::atomic<bool> typed = false;
    std::atomic<bool> cancelled = false;
    QString jobConnection;
    bool jobOnOwnThread = false;
    std::optional<core::Outcome> after;
    const bool started = form.runJob(
        [&](db::Database& jobDb, Progress& progress) {
            jobConnection = jobDb.connectionName();
            jobOnOwnThread = QThread::currentThread() != qApp->thread();
            progress.setValue(7);
            // Waits until the window has taken the typing and the close, then stops as asked.
            while (!typed || !progress.isCancelled()) QThread::msleep(2);
            cancelled = true;
            core::Outcome outcome;
            outcome.records = 7;
            outcome.addMessage(QStringLiteral("Import cancelled"));
            return outcome;
        },
        [&](const core::Outcome& outcome) { after = outcome; });
    ASSERT_TRUE(started);
    EXPECT_TRUE(form.isRunningJob()) << "runJob returns while the job runs";
    QTest::keyClicks(form.Text2, QStringLiteral("abc"));
    EXPECT_EQ(form.Text2->text(), QStringLiteral("abc"));
    typed = true;
    // Does not close the window yet: it sets the cancel flag that the job polls. The job leaves
    // its loop only with both typed and the flag set, so the typing above always happens while the
    // job runs.
    form.close();
    EXPECT_TRUE(form.isVisible()) << "the window waits for its job";
    // By the time this returns, the end of the job has also reached the window: the callback has
    // run, the counter and the message have been shown, and the postponed close has taken place.
    jobs.waitForIdle();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(jobOnOwnThread);
    EXPECT_NE(jobConnection, db().connectionName());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(form.Label4->text(), QStringLiteral("7"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Import cancelled")});
    EXPECT_FALSE(form.isVisible()) << "closed once the job stopped";
    core::JobRunner::setShared(nullptr);
}

// A timer's boxes come one at a time: while one is open, the timer's ticks show no other, whether
// a tick shows it itself or through the job it starts (shown once the job has ended on the job
// thread); a box of other work is shown meanwhile, and a closed box lets the timer's next one show.
TEST_P(FormJobDatabase, ATimersBoxesNeverStack) {
    core::JobThread jobs(connectionSettings());
    core::JobRunner::setShared(&jobs);
    SampleForm form(db());
    testsupport::MessageRecorder messages;
    const QString missing = QStringLiteral("Import File is Missing!");
    const QString unread = QStringLiteral("The file cannot be read.");
    const QString click = QStringLiteral("Pressed while the box is open");
    // One of the two kinds of tick: this one shows its box directly, on the window's thread.
    const auto showMissing = [&] { msg::show(missing, QStringLiteral("Validate"), msg::Icon::Information); };
    // The other kind of tick: it only starts a job, and the box comes from the job's outcome,
    // after the tick itself has returned. The text is captured by value, as the job uses it on the
    // job thread.
    const auto startImport = [&] {
        form.runJob([unread](db::Database&, Progress&) {
            core::Outcome outcome;
            outcome.addMessage(unread, QStringLiteral("Error"), msg::Icon::Critical);
            return outcome;
        });
    };
    // Called while a box is open. Another box from the timer is tried and has to be dropped, then
    // a box of other work is shown and has to appear. Returning early for that second box ends the
    // recursion, since showing it calls this function again.
    messages.whileShown = [&](const msg::Message& shown) {
        if (shown.text == click) return;
        form.runTimerTick(showMissing);
        // Only under the first box: a tick also starts the import and waits for it to end, so the
        // job's message arrives while the box is open. It must be dropped, which leaves just two
        // texts in the list.
        if (shown.text == missing) {
            form.runTimerTick(startImport);
            jobs.waitForIdle();
        }
        msg::show(click);
    };
    form.runTimerTick(showMissing);
    EXPECT_EQ(messages.texts(), (QStringList{missing, click}));
    messages.clear();
    // The first box has been closed, so the timer may show one again. This time it is the job's
    // own, which was dropped before.
    form.runTimerTick(startImport);
    jobs.waitForIdle();
    EXPECT_EQ(messages.texts(), (QStringList{unread, click}));
    core::JobRunner::setShared(nullptr);
}

// Short work shows its messages in order once the work has ended and the busy pointer is down,
// and a failure exactly as the common error display shows it. A read runs off the window's thread
// on a connection of the window's own under the window's busy pointer, while the window's thread
// turns its event loop; local work runs at once under the hourglass.
TEST_P(FormJobDatabase, ShortWorkShowsItsMessagesInOrderOrTheCommonErrorMessage) {
    struct Case {
        const char* name;
        std::function<core::Outcome()> work;
        // The value that runRead() and runLocal() should return: false if the work threw, true
        // otherwise, even when it had nothing to show.
        bool ranToEnd;
    };
    const Case cases[] = {
        {"Messages",
         [] {
             core::Outcome outcome;
             outcome.addMessage(QStringLiteral("Report.txt Sucessfully Created"), QStringLiteral("Messgae"),
                                msg::Icon::Information);
             outcome.addMessage(QStringLiteral("No Records Found"));
             return outcome;
         },
         true},
        {"Nothing", [] { return core::Outcome(); }, true},
        {"PlainError", []() -> core::Outcome { throw std::runtime_error("disk full"); }, false},
        {"DatabaseError",
         []() -> core::Outcome {
             throw db::DbError(QStringLiteral("no such table: sysadm.fotrnmast"),
                               QStringLiteral("SELECT * FROM sysadm.fotrnmast"));
         },
         false},
        {"TextBeyondAscii",
         []() -> core::Outcome {
             throw std::runtime_error(
                 "Datei \xc3\xbc"
                 "ber 5 MB");
         },
         false},
    };
    // Five cases, each run as a read and as local work, make ten runs against the same expected
    // messages.
    for (const bool onDatabase : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDatabase ? " read" : " local"));
            // What the window showed before: the outcome's messages, or ShowError of the exception.
            std::vector<msg::Message> expected;
            {
                // The work is first run directly to learn which messages it should give. The scope
                // ends here so that this recorder is gone before StateAtMessage becomes the sink.
                testsupport::MessageRecorder shown;
                try {
                    core::showMessages(c.work());
                } catch (const std::exception& e) {
                    functions::ShowError(e);
                }
                expected = shown.messages;
            }

            SampleForm form(db());
            form.show();
            StateAtMessage messages(form);
            int runs = 0;
            bool busy = false;
            bool offThread = false;
            QString connection;
            // The window's thread, meanwhile: the read waits until it has looked at the window.
            std::atomic<bool> looked = false;
            bool windowBusy = false;
            // Queued before the run starts, so during a read it is carried out only if runRead()
            // turns the event loop. The read holds on until this has happened, which makes sure
            // that the pointer is looked at during the read.
            QMetaObject::invokeMethod(
                &form,
                [&] {
                    windowBusy = form.cursor().shape() == Qt::BusyCursor;
                    looked = true;
                },
                Qt::QueuedConnection);
            // Only the read waits for the look at the window. Local work runs on this very thread,
            // where the queued call cannot come in until the work is over, so waiting for it there
            // would never end.
            const bool ran = onDatabase ? form.runRead([&](db::Database& readDb) {
                ++runs;
                offThread = QThread::currentThread() != qApp->thread();
                connection = readDb.connectionName();
                while (!looked) QThread::msleep(1);
                return c.work();
            })
                                        : form.runLocal([&] {
                                              ++runs;
                                              busy = QGuiApplication::overrideCursor() != nullptr;
                                              return c.work();
                                          });
            // After local work, this is where the queued look at the window finally runs. Its
            // result is checked only for a read.
            QCoreApplication::processEvents();

            EXPECT_EQ(ran, c.ranToEnd);
            EXPECT_EQ(runs, 1);
            if (onDatabase) {
                EXPECT_TRUE(offThread) << "the read runs off the window's thread";
                EXPECT_NE(connection, db().connectionName()) << "on a connection of the window's own";
                EXPECT_TRUE(windowBusy) << "the window shows the busy pointer while it reads";
                EXPECT_EQ(JobGuard::busy(), false);
            } else {
                EXPECT_TRUE(busy) << "the work runs under the hourglass";
            }
            ASSERT_EQ(messages.seen.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(messages.seen[i].message.text, expected[i].text);
                EXPECT_EQ(messages.seen[i].message.title, expected[i].title);
                EXPECT_EQ(messages.seen[i].message.icon, expected[i].icon);
                EXPECT_EQ(messages.seen[i].message.buttons, expected[i].buttons);
                EXPECT_FALSE(messages.seen[i].hourglass) << "shown after the work";
                // This is the pointer at the time of the message. The local windowBusy is the
                // pointer seen during the read.
                EXPECT_FALSE(messages.seen[i].windowBusy) << "shown after the work";
                EXPECT_FALSE(messages.seen[i].guarded) << "the read gives the guard back first";
            }
            if (!c.ranToEnd) {
                ASSERT_EQ(messages.seen.size(), 1u);
                EXPECT_EQ(messages.seen[0].message.title, QStringLiteral("Error"));
            }
            // Local work puts up the application's cursor and a read the window's own. Both are
            // checked after either, so that neither kind of run leaves a pointer behind.
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_NE(form.cursor().shape(), Qt::BusyCursor);
        }
    }
}

// A window whose error box differs says how: the driver's text without the statement, or
// another icon; the title stays "Error" and nothing else changes.
TEST_P(FormJobDatabase, ShortWorkShowsAFailureAsTheWindowAsks) {
    // Throwing it makes a copy, so this one object serves two cases and both ways of running, and
    // it also supplies the expected texts.
    const db::DbError failedStatement(QStringLiteral("no such table: sysadm.fotrnmast"),
                                      QStringLiteral("SELECT * FROM sysadm.fotrnmast"));
    struct Case {
        const char* name;
        // The cases name only the members they change. DriverTextAlone gives no icon and expects
        // Information, so that is the default the test holds the form to.
        ui::FailureMessage failure;
        std::function<core::Outcome()> work;
        QString text;
        msg::Icon icon;
    };
    const Case cases[] = {
        {"DriverTextAlone",
         {.withStatement = false},
         [&]() -> core::Outcome { throw failedStatement; },
         failedStatement.driverText(),
         msg::Icon::Information},
        {"CriticalIcon",
         {.icon = msg::Icon::Critical},
         [&]() -> core::Outcome { throw failedStatement; },
         failedStatement.message(),
         msg::Icon::Critical},
        {"PlainErrorWithoutStatement",
         {.withStatement = false, .icon = msg::Icon::Critical},
         []() -> core::Outcome { throw std::runtime_error("disk full"); },
         QStringLiteral("disk full"),
         msg::Icon::Critical},
    };
    for (const bool onDatabase : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDatabase ? " read" : " local"));
            SampleForm form(db());
            testsupport::MessageRecorder messages;
            // A read's work is handed a connection, which these cases do not use, so it is wrapped
            // in a lambda. Local work is passed as it stands.
            const bool ran = onDatabase ? form.runRead([&](db::Database&) { return c.work(); }, c.failure)
                                        : form.runLocal(c.work, c.failure);
            EXPECT_FALSE(ran);
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].text, c.text);
            EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
            EXPECT_EQ(messages.messages[0].icon, c.icon);
        }
    }
}

// A read pressed while a job writes in one transaction over the main file and an attached one.
// On SQLite the job holds the database's lock: the read waits its turn, saying so, while the
// window's thread turns its event loop and the window drops what is typed or clicked in it; it
// then runs and sees the job whole, committed or rolled back. On PostgreSQL it runs at once and
// sees the data as it was before the job. Either way it never fails for the job.
TEST_P(FormJobDatabase, AReadDuringAWritingJobNeitherBlocksTheWindowNorFails) {
    struct Case {
        const char* name;
        bool jobFails;
    };
    const Case cases[] = {{"JobCommits", false}, {"JobFails", true}};
    // Made once for both cases, with one row in each table. The rows committed in the first case
    // are still there in the second.
    db().exec(QStringLiteral("CREATE TABLE formread_main (n INTEGER)"));
    db().exec(QStringLiteral("CREATE TABLE sysadm.formread_day (n INTEGER)"));
    db().exec(QStringLiteral("INSERT INTO formread_main (n) VALUES (1)"));
    db().exec(QStringLiteral("INSERT INTO sysadm.formread_day (n) VALUES (1)"));
    core::JobThread jobs(connectionSettings());
    core::JobRunner::setShared(&jobs);
    // Rows added to each table by the jobs that commit: 3 after JobCommits and still 3 after
    // JobFails. Each table then holds 1 + 3 = 4 rows at the end of either case.
    int committed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleForm form(db());
        form.show();
        testsupport::MessageRecorder messages;
        std::atomic<bool> locked = false;
        std::atomic<bool> release = false;
        ASSERT_TRUE(jobs.start(QStringLiteral("Trade import"), [&](db::Database& jobDb, Progress&) {
            // SQLite: the lock a long import holds once its pages spill, which keeps readers out.
            jobDb.exec(isSqlite() ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN"));
            // Both tables get their rows before locked is set, so the transaction is surely open,
            // with rows not yet committed, when the read is pressed.
            for (int n = 0; n < 3; ++n) {
                jobDb.exec(QStringLiteral("INSERT INTO formread_main (n) VALUES (2)"));
                jobDb.exec(QStringLiteral("INSERT INTO sysadm.formread_day (n) VALUES (2)"));
            }
            locked = true;
            while (!release) QThread::msleep(1);
            jobDb.exec(c.jobFails ? QStringLiteral("ROLLBACK") : QStringLiteral("COMMIT"));
            return core::Outcome();
        }));
        while (!locked) QThread::msleep(1);
        // Counted ahead of the commit itself, which the job reaches only after release. The
        // PostgreSQL branch below takes these 3 off again.
        if (!c.jobFails) committed += 3;

        // The window's thread while the read waits or runs (SQLite: the job is let go from here).
        bool turned = false;
        QString waitLine;
        bool busy = false;
        // Queued before runRead() is called, so it runs inside that call, while the read waits or
        // works.
        QMetaObject::invokeMethod(
            &form,
            [&] {
                turned = true;
                waitLine = form.waitLine()->isVisible() ? form.waitLine()->text() : QString();
                busy = form.cursor().shape() == Qt::BusyCursor;
                form.Text2->setFocus();
                // Typed text, F9 and a click on Exit are all tried at the window while it reads.
                // The checks after the read expect no trace of them.
                QTest::keyClicks(form.Text2, QStringLiteral("abc"));
                QTest::keyClick(form.Text2, Qt::Key_F9);
                QTest::mouseClick(form.Command2, Qt::LeftButton);
                // On SQLite the read cannot begin until the job ends, so the job has to be let go
                // from inside the read's wait. On PostgreSQL it is kept open until the read is
                // done.
                if (isSqlite()) release = true;
            },
            Qt::QueuedConnection);
        // Counts that no table can give, so a read that never ran cannot pass for a correct one.
        std::pair<qint64, qint64> seen{-1, -1};
        bool jobStillOpen = false;
        // Counts both tables, because the job writes to both in one transaction: two different
        // numbers would mean that only part of the job was seen.
        const auto count = [](db::Database& readDb) {
            return std::pair<qint64, qint64>{
                readDb.scalar(QStringLiteral("SELECT COUNT(*) FROM formread_main")).toLongLong(),
                readDb.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.formread_day")).toLongLong()};
        };
        EXPECT_TRUE(form.runRead([&](db::Database& readDb) {
            // While release is unset, the job is still held in its loop with its transaction open.
            jobStillOpen = !release;
            seen = count(readDb);
            return core::Outcome();
        }));
        EXPECT_TRUE(turned) << "the window's thread ran its events";
        EXPECT_TRUE(busy);
        EXPECT_EQ(form.Text2->text(), QString()) << "typing in the reading window is dropped";
        EXPECT_EQ(form.f9Presses, 0);
        EXPECT_EQ(form.exitPresses, 0);
        if (isSqlite()) {
            EXPECT_EQ(waitLine, QStringLiteral("Waits for Trade import to end."));
            EXPECT_FALSE(jobStillOpen) << "the read waited for the job";
            EXPECT_EQ(seen, std::make_pair(qint64(1 + committed), qint64(1 + committed))) << "the job whole";
        } else {
            EXPECT_TRUE(jobStillOpen) << "the read ran beside the job";
            // In JobCommits committed is 3, so this gives 1 + 3 - 3 = 1. In JobFails it is still 3
            // and nothing is taken off, which gives 4, the rows left by the first case.
            const qint64 before = 1 + committed - (c.jobFails ? 0 : 3);
            EXPECT_EQ(seen, std::make_pair(before, before)) << "the data as before the job";
        }
        // Lets the job end on PostgreSQL. On SQLite this was already set during the read.
        release = true;
        jobs.waitForIdle();
        // A second read once the job is over sees the final state on either database: 4 rows in
        // each table in both cases.
        EXPECT_TRUE(form.runRead([&](db::Database& readDb) {
            seen = count(readDb);
            return core::Outcome();
        }));
        EXPECT_EQ(seen, std::make_pair(qint64(1 + committed), qint64(1 + committed)));
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(form.waitLine()->isVisible());
        EXPECT_NE(form.cursor().shape(), Qt::BusyCursor);
        QTest::keyClick(form.Text2, Qt::Key_F9);
        EXPECT_EQ(form.f9Presses, 1) << "the window takes input again";
    }
    core::JobRunner::setShared(nullptr);
}

// Closing a window whose read waits its turn drops the read: it never runs, and runRead returns
// false with nothing shown. A read that runs ends first; the window closes after it.
TEST_P(FormJobDatabase, ClosingTheWindowDuringItsRead) {
    struct Case {
        const char* name;
        bool waits;  // another job holds the guard (SQLite: the read waits for it)
    };
    const Case cases[] = {{"WhileItWaits", true}, {"WhileItRuns", false}};
    for (const Case& c : cases) {
        if (c.waits && !isSqlite()) continue;  // a read on PostgreSQL never waits for a job
        SCOPED_TRACE(c.name);
        SampleForm form(db());
        form.show();
        testsupport::MessageRecorder messages;
        // Optional, so that the guard is taken only in the waiting case and can be given back in
        // the middle of the test.
        std::optional<JobGuard> other;
        if (c.waits) other.emplace(QStringLiteral("Rate import"));
        std::atomic<bool> askedToClose = false;
        // Set by the queued call to what close() returned: true if the read was merely waiting and
        // could be dropped, false if it was running and the close had to be put off.
        bool closedAtOnce = true;
        QMetaObject::invokeMethod(
            &form,
            [&] {
                closedAtOnce = form.close();
                askedToClose = true;
            },
            Qt::QueuedConnection);
        int runs = 0;
        // In the waiting case this lambda is never called. In the other it holds on until close()
        // has been called, so the close surely comes while the read runs.
        const bool ran = form.runRead([&](db::Database&) {
            ++runs;
            while (!askedToClose) QThread::msleep(1);
            return core::Outcome();
        });
        // Given back before the events are processed, so a read wrongly left in the queue would
        // get its turn and be counted in runs.
        other.reset();
        EXPECT_EQ(ran, !c.waits);
        EXPECT_EQ(closedAtOnce, c.waits);
        EXPECT_EQ(form.isVisible(), !c.waits) << "a running read ends before the window closes";
        // The close that was put off during the running read takes place in this turn of the event
        // loop, not inside runRead().
        QCoreApplication::processEvents();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(runs, c.waits ? 0 : 1);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(core::JobQueue::instance().size(), 0);
        form.show();
        EXPECT_TRUE(form.runRead([](db::Database&) { return core::Outcome(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.isVisible()) << "shown again, the window stays open after its next read";
    }
}

// A window whose opening step counts the rows of the table it is opened on.
class CountingOnOpen final : public Form {
    Q_OBJECT
public:
    // The table is chosen by the caller, so that a name that does not exist makes the opening read
    // fail.
    CountingOnOpen(db::Database& db, QString table)
        : Form(db, QStringLiteral("Sample Report")), table_(table) {}
    void countRows() {
        runOpeningRead([this](db::Database& db) {
            // A table name cannot be a bound value, so it is joined into the statement. If the
            // statement throws, rows keeps its -1.
            rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table_).toInt();
            return core::Outcome();
        });
    }
    // Names the opening step for the registry. The test never calls countRows() itself, yet finds
    // rows set when open() returns.
    static constexpr auto kOpeningStep = &CountingOnOpen::countRows;
    int rows = -1;

private:
    QString table_;
};

TEST_P(FormJobDatabase, AWindowWhoseOpeningReadFailsIsNotOpened) {
    db().exec(QStringLiteral("CREATE TABLE sysadm.formopen_rows (n INTEGER)"));
    db().exec(QStringLiteral("INSERT INTO sysadm.formopen_rows (n) VALUES (1)"));
    db().exec(QStringLiteral("INSERT INTO sysadm.formopen_rows (n) VALUES (2)"));
    testsupport::MessageRecorder messages;
    ui::WindowRegistry registry;
    CountingOnOpen* opened =
        registry.open<CountingOnOpen>(false, db(), QStringLiteral("sysadm.formopen_rows"));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->rows, 2);
    EXPECT_TRUE(messages.messages.empty());
    opened->close();
    // Deferred deletes are not carried out by a plain processEvents() here, so they are sent by
    // name. The first window is then out of the way before the same class is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(registry.open<CountingOnOpen>(false, db(), QStringLiteral("sysadm.formopen_missing")), nullptr);
    // The window that failed must not stay in the registry either, where a later lookup by its
    // class would still find it.
    EXPECT_EQ(registry.find(ui::WindowRegistry::keyOf<CountingOnOpen>()), nullptr);
    ASSERT_EQ(messages.messages.size(), 1u) << "the read's failure, shown once";
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    // The wording is the database's own, so only the name of the missing table is looked for, in
    // capitals or not.
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("formopen_missing"), Qt::CaseInsensitive))
        << messages.messages[0].text.toStdString();
}

// TEST_P only defines the tests of the fixture; they need this line to be run with their
// parameters.
BRENIT_DATABASE_TEST_SUITE(FormJobDatabase);

}  // namespace

#include "form_test.moc"
