/*
 * Tests two readers of the number a text starts with, then the shared behaviour of import windows.
 * The window tests open a small window over a database in a temporary directory, give it a job as
 * a function and start it by key, click or direct call. Results are read from the widgets, the
 * count of starts and the messages recorded by the fixture. A start passes the date check first
 * and only then hands the job on. The fixture watches the window through a guarded pointer, so a
 * test can see that closing destroyed it, once the deferred deletes have been sent.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <memory>

#include "core/base/progress.h"
#include "core/jobguard.h"
#include "core/numbers.h"
#include "core/ui/importwindow.h"
#include "core/ui/statuslabel.h"
#include "testsupport/casename.h"
#include "testsupport/messagerecorder.h"

using core::Progress;
using ui::ImportWindow;

namespace {

// ---------------------------------------------------------------- the leading-number rule

struct NumberCase {
    const char* name;
    const char* text;
    double value;
};

class LeadingNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LeadingNumber, ReadsTheNumberTheTextStartsWith) {
    const NumberCase& c = GetParam();
    // The function needs its namespace here, because the fixture class has the same name and would
    // hide it. The comparison allows a few units in the last place, as values such as 17340.05
    // have no exact double.
    EXPECT_DOUBLE_EQ(functions::LeadingNumber(QString::fromLatin1(c.text)), c.value);
}

// Blanks are skipped even between digits, so "1 2 3.5" reads as 123.5, but a comma ends the number
// and "5,200" gives 5. An exponent counts only if digits follow it: "25e-2x" gives 0.25 and "7E"
// gives 7. A text that starts with no number gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingNumber,
    ::testing::Values(
        NumberCase{"Plain", "17340.05", 17340.05}, NumberCase{"BlanksAround", "  12.50  ", 12.5},
        NumberCase{"BlanksInside", "1 2 3.5", 123.5}, NumberCase{"TextAfter", "35.1 (settled)", 35.1},
        NumberCase{"ThousandsSeparator", "5,200", 5}, NumberCase{"Negative", "-0.2875", -0.2875},
        NumberCase{"Plus", "+7", 7}, NumberCase{"PointFirst", "-.5", -0.5},
        NumberCase{"TrailingPoint", "12.", 12}, NumberCase{"SecondPointStops", "1.2.3", 1.2},
        NumberCase{"Exponent", "1.5E3", 1500}, NumberCase{"NegativeExponent", "25e-2x", 0.25},
        NumberCase{"ExponentWithoutDigits", "7E", 7}, NumberCase{"SignTwice", "+-5", 0},
        NumberCase{"Letters", "abc", 0}, NumberCase{"PointOnly", ".", 0}, NumberCase{"Empty", "", 0}),
    testsupport::CaseName());

TEST(LeadingNumberLimits, BeyondADoubleIsInfiniteOrZero) {
    EXPECT_TRUE(std::isinf(functions::LeadingNumber(u"1e999")));
    // 400 nines are about 1e400, past the largest double of about 1.8e308, so plain digits must
    // overflow the same way as an exponent does.
    EXPECT_TRUE(std::isinf(functions::LeadingNumber(QString(400, u'9'))));
    // Only the sign is checked, so both minus infinity and a large negative number pass.
    EXPECT_LT(functions::LeadingNumber(u"-1e999"), 0.0);
    EXPECT_EQ(functions::LeadingNumber(u"1e-999"), 0.0);
    // The 1 stands in the 401st decimal place, far below the smallest double above zero, so the
    // result is exactly 0.
    EXPECT_EQ(functions::LeadingNumber(QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1")), 0.0);
    EXPECT_EQ(functions::LeadingNumber(u"0.001e-400"), 0.0);
}

// The number a typed text starts with, exactly, as the strike boxes and sheets read it.
TEST(LeadingDecimal, ReadsTheNumberTheTextStartsWithExactly) {
    // Blanks are treated differently from the cases above: " 12" gives 0 here, since a leading
    // blank already ends the number. A sign without a digit directly after it also gives 0, as in
    // "--3".
    const std::pair<const char*, const char*> cases[] = {
        {"100abc", "100"},  {"12.5.1", "12.5"}, {"abc", "0"}, {"-3", "-3"}, {"+7.25", "7.25"}, {"", "0"},
        {"17500", "17500"}, {"-", "0"},         {"--3", "0"}, {"1-2", "1"}, {" 12", "0"},      {".5x", "0.5"},
    };
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE(text);
        // The parse result is dereferenced unchecked, so each expected text in the table must
        // itself be a valid decimal.
        EXPECT_EQ(functions::LeadingDecimal(QString::fromUtf8(text)), *core::Decimal::parse(number));
    }
}

// ---------------------------------------------------------------- the window kit

// A window of the usual shape whose import runs the job the test gives it.
class SampleWindow final : public ImportWindow {
public:
    SampleWindow(db::Database& db, bool masked) : ImportWindow(db, QStringLiteral("Sample Import")) {
        date = masked ? addMaskedDateBox(QStringLiteral("File Date"), QStringLiteral("TxtDate"))
                      : addDateBox(QStringLiteral("Date"), QStringLiteral("Text1"));
        file = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
        browse = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                                 QStringLiteral("Text (*.txt);;All (*)"));
        counter = addCounter(QStringLiteral("Label4"));
        proceed = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command1"));
        exit = addExitButton(QStringLiteral("Command2"));
        // F9 is bound here; the "(F9)" in the button's caption is only text.
        entry = addMenuEntry(addMenu(QStringLiteral("&Options")), QStringLiteral("Import"),
                             QStringLiteral("m_import"), QKeySequence(Qt::Key_F9));
        connect(browse, &QToolButton::clicked, this, [this] { browseForFile(); });
        connect(proceed, &QPushButton::clicked, this, [this] { start(); });
        connect(entry, &QAction::triggered, this, [this] { start(); });
        connect(exit, &QPushButton::clicked, this, [this] { close(); });
    }

    // A refused date returns before the count goes up, so runs counts the starts that passed the
    // date check, not the jobs carried out. A start that has to wait for another job is counted
    // too.
    void start() {
        if (!checkDateBeforeImport()) return;
        ++runs;
        // The job member is looked up when the import calls this function, so a test can replace
        // it between starts.
        runImport([this](db::Database&, Progress& progress) { return job(progress); });
    }

    QLineEdit* date;
    QLineEdit* file;
    QToolButton* browse;
    QLabel* counter;
    QPushButton* proceed;
    QPushButton* exit;
    QAction* entry;
    std::function<core::Outcome(Progress&)> job = [](Progress&) { return core::Outcome(); };
    int runs = 0;
};

class ImportWindowTest : public ::testing::Test {
protected:
    // The assertion leaves SetUp early, so no database is opened in a directory that could not be
    // created.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db::ConnectionSettings settings;
        settings.dataDir = dir_.path();
        database_ = db::Database::open(settings);
    }
    // The pointer is null if the window has already destroyed itself, and deleting null does
    // nothing. The window goes before the database it refers to. The file chooser is static and
    // outlives the test, while the one set by a test refers to that test's local variables, so it
    // has to be reset here.
    void TearDown() override {
        delete window_;
        ImportWindow::setFileChooser({});
    }

    // The window must be active before keys and focus behave as they do for a user. The check is
    // an EXPECT because an ASSERT cannot be used in a function that returns a value. The previous
    // window is not deleted, so a test that opens a second one must get rid of the first itself.
    SampleWindow& open(bool masked = true) {
        window_ = new SampleWindow(*database_, masked);
        window_->show();
        QApplication::setActiveWindow(window_);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
        return *window_;
    }

    // Declared before the database so that it is destroyed after it: the directory is removed only
    // once the database object is gone.
    QTemporaryDir dir_;
    std::unique_ptr<db::Database> database_;
    QPointer<SampleWindow> window_;
    testsupport::MessageRecorder messages_;
};

TEST_F(ImportWindowTest, KeysReachTheImportAndTheExit) {
    SampleWindow& window = open();
    window.proceed->setEnabled(false);  // only the menu entry binds F9
    // Without a valid date the start would be refused and the count would stay 0.
    window.date->setText(QStringLiteral("27-07-2022"));
    window.file->setFocus();
    QTest::keyClick(&window, Qt::Key_F9);
    EXPECT_EQ(window.runs, 1);

    QTest::keyClick(window.file, Qt::Key_Escape);
    // Closing only schedules the deletion, and processing events normally would not carry it out
    // at this level, so deferred deletes are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.isNull());
}

// The name chosen goes into the file box; a cancelled dialog leaves a typed path in it.
TEST_F(ImportWindowTest, BrowseWritesTheNameChosenAndCancelKeepsATypedPath) {
    SampleWindow& window = open();
    // Each click takes one answer off the front; the null string stands for a cancelled dialog. A
    // third click would find the list empty.
    QStringList answers{QStringLiteral("/data/span1.xml"), QString()};
    QString title;
    QString filter;
    ImportWindow::setFileChooser([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return answers.takeFirst();
    });
    window.file->setText(QStringLiteral("typed.xml"));
    window.browse->click();
    EXPECT_EQ(window.file->text(), QStringLiteral("/data/span1.xml"));
    EXPECT_EQ(title, QStringLiteral("Open File To Import"));
    EXPECT_EQ(filter, QStringLiteral("Text (*.txt);;All (*)"));
    window.file->setText(QStringLiteral("/typed/by/hand.txt"));
    window.browse->click();  // cancelled
    EXPECT_EQ(window.file->text(), QStringLiteral("/typed/by/hand.txt"));
}

struct ImportDateCase {
    const char* name;
    bool masked;
    const char* typed;
    const char* shown;  // the box's text afterwards
    bool runs;
};

// The parameter comes in through the interface class because ImportWindowTest already derives from
// Test; TestWithParam would bring in a second Test base.
class ImportWindowDate : public ImportWindowTest, public ::testing::WithParamInterface<ImportDateCase> {};

TEST_P(ImportWindowDate, IsCheckedWhenTheImportStarts) {
    const ImportDateCase& c = GetParam();
    SampleWindow& window = open(c.masked);
    window.date->setText(QString::fromLatin1(c.typed));
    window.start();
    EXPECT_EQ(window.runs, c.runs ? 1 : 0);
    EXPECT_EQ(window.date->text(), QString::fromLatin1(c.shown));
    if (c.runs) {
        EXPECT_TRUE(messages_.messages.empty());
    } else {
        // Stops the test here if the count is wrong, since the next line reads the first message.
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0].text, QStringLiteral("Invalid Date"));
        EXPECT_TRUE(window.date->hasFocus());
    }
}

// The masked box puts the dashes in itself: "27072022" shows as 27-07-2022, and an empty box still
// shows "--". In the plain box six digits are written out, 270722 becoming 27-07-2022. A day that
// does not exist, such as 31 February, is refused and its text is kept for correction.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportWindowDate,
    ::testing::Values(ImportDateCase{"MaskedDate", true, "27072022", "27-07-2022", true},
                      ImportDateCase{"MaskedNoSuchDay", true, "31022022", "31-02-2022", false},
                      ImportDateCase{"MaskedEmpty", true, "", "--", false},
                      ImportDateCase{"SixDigitsRewritten", false, "270722", "27-07-2022", true},
                      ImportDateCase{"NoSuchDay", false, "31-02-2022", "31-02-2022", false},
                      ImportDateCase{"Empty", false, "", "", false}),
    testsupport::CaseName());

TEST_F(ImportWindowTest, ShowsTheOutcomeOfTheImport) {
    SampleWindow& window = open();
    window.date->setText(QStringLiteral("27-07-2022"));
    window.job = [](Progress& progress) {
        // The progress reported is 0, so the 42 expected in the counter comes from the outcome's
        // records.
        progress.setValue(0);
        core::Outcome outcome;
        outcome.changed = true;
        outcome.records = 42;
        outcome.addMessage(QStringLiteral("Done"), QStringLiteral("Message"), msg::Icon::Information);
        return outcome;
    };
    window.start();
    EXPECT_EQ(window.counter->text(), QStringLiteral("42"));
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, QStringLiteral("Done"));
    EXPECT_FALSE(window.isImporting());

    // A job that fails with an exception is reported as an error and sets the counter to 0.
    messages_.clear();
    // The return type has to be spelled out: a lambda that only throws would be deduced as
    // returning void and would not fit the job's type.
    window.job = [](Progress&) -> core::Outcome { throw std::runtime_error("disk full"); };
    window.start();
    EXPECT_EQ(window.counter->text(), QStringLiteral("0"));
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, QStringLiteral("disk full"));
    EXPECT_EQ(messages_.messages[0].title, QStringLiteral("Error"));
}

TEST_F(ImportWindowTest, ExitDuringTheImportCancelsItAndClosesAfterwards) {
    SampleWindow& window = open();
    window.date->setText(QStringLiteral("27-07-2022"));
    bool cancelled = false;
    bool stillOpen = false;
    window.job = [&](Progress& progress) {
        // The click arrives while the job is still on the call stack, so the window must not go
        // away yet. It has to stay visible and mark the progress as cancelled, and it closes only
        // after the job has returned.
        window.exit->click();  // as the user would while the counter lets events run
        stillOpen = window.isVisible();
        cancelled = progress.isCancelled();
        return core::Outcome();
    };
    window.start();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(cancelled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.isNull());
}

// An import pressed while another job runs waits its turn and runs once that job has ended;
// Exit while it waits cancels it and closes the window.
TEST_F(ImportWindowTest, WaitsForAnotherJob) {
    for (const bool exitWhileWaiting : {false, true}) {
        SCOPED_TRACE(exitWhileWaiting ? "Exit" : "Wait");
        SampleWindow& window = open();
        window.date->setText(QStringLiteral("27-07-2022"));
        int runs = 0;
        // Counts the jobs really carried out. The window's own count would not do, since it goes
        // up at both presses below.
        window.job = [&](Progress&) {
            ++runs;
            return core::Outcome();
        };
        {
            // Holds the place of a running job until the end of this block, and its name appears
            // in the wait line.
            core::JobGuard other(QStringLiteral("Data refresh"));
            window.start();
            window.start();  // pressed again while it waits
            EXPECT_EQ(window.waitLine()->text(), QStringLiteral("Waits for Data refresh to end."));
            if (exitWhileWaiting) window.exit->click();
        }
        EXPECT_TRUE(messages_.messages.empty()) << messages_.texts().join(QLatin1Char('|')).toStdString();
        // Gives the event loop a turn before counting. By then the waiting import has run once,
        // although it was pressed twice, or not at all if Exit cancelled it.
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, exitWhileWaiting ? 0 : 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window_.isNull(), exitWhileWaiting);
        // In the first round the window is still open, so it is closed and destroyed before the
        // next round opens another and before the local count its job refers to goes out of scope.
        if (window_) window_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
