#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "core/backup.h"
#include "core/datarefresh.h"
#include "core/db/query.h"
#include "core/globals.h"
#include "core/jobguard.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/aboutwindow.h"
#include "core/ui/backupwindow.h"
#include "core/ui/controls.h"
#include "core/ui/datarefreshwindow.h"
#include "core/ui/importsettingswindow.h"
#include "core/ui/importwindow.h"
#include "core/ui/loginwindow.h"
#include "core/ui/logviewer.h"
#include "core/ui/parameterwindow.h"
#include "core/ui/showtimesettingswindow.h"
#include "core/ui/statuslabel.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"

namespace {

// The same day as the text put into gCurDate in SetUpDatabase, 05-12-2022 read as day-month-year.
// Change both together, or the clock and the program's own date disagree.
const QDate kClockDay(2022, 12, 5);

// Saves a picture of the window into BRENIT_SCREENSHOT_DIR when that is set.
void keepPicture(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("BRENIT_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    // The order matters: a window gets its final size and paints only once it is shown and its
    // pending events have run, so grabbing earlier could catch an unfinished layout. The window
    // stays shown and resized afterwards, but only in runs where the folder is set.
    window.show();
    window.adjustSize();
    QApplication::processEvents();
    // The name goes into the file name as given, so Data_Ref is saved as dataref-Data_Ref.png. The
    // result of the save is not checked; a picture that fails to save does not fail the test.
    window.grab().save(QDir(folder).filePath(QStringLiteral("dataref-%1.png").arg(name)));
}

// The control Tab moves to from `from`.
QWidget* nextTabStop(QWidget* from) {
    // Qt's focus chain is a ring that also holds labels and other widgets Tab passes over, so the
    // loop skips those whose policy lacks TabFocus. Coming back to `from` ends it, and `from`
    // itself is returned when nothing else takes Tab. Only the policy is looked at, not whether a
    // widget is visible or enabled, which lets it work on a window not yet shown.
    QWidget* next = from->nextInFocusChain();
    while (next != from && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    return next;
}

// Fixture for all tests here. googletest builds a new object for each test, so recorded messages
// and the fixed clock start afresh every time.
class MaintenanceWindowTest : public testsupport::DatabaseTest {
protected:
    // Runs once the object is fully built, since a virtual call from the base constructor would
    // not reach this override. The members below therefore exist before the schema is prepared and
    // gCurDate is changed.
    void SetUpDatabase() override {
        schema::PrepareDatabase(db());
        functions::gCurDate = QStringLiteral("05-12-2022");
    }
    // A table name cannot be bound as a query parameter, so it is joined into the SQL text. Pass a
    // fixed, schema-qualified name such as sysadm.fotrnmast.
    qint64 rows(const QString& table) {
        return db().scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
    // Gives one string per row with the columns joined by a bar, for example
    // TRADE|E:\trades\day.xls|7. The ORDER BY keeps comparisons with a whole list independent of
    // the order in which the database returns rows.
    QStringList impfiles() {
        // The qualifier is needed: inside this class a plain `rows` finds the counting member
        // above, not the helper in testsupport.
        return testsupport::rows(
            db(), QStringLiteral("SELECT filetype, path, time FROM sysadm.impfiles ORDER BY filetype"));
    }

    // Members are destroyed in reverse order, so the recorder, declared first, outlasts the clock
    // and the globals.
    testsupport::MessageRecorder messages;
    testsupport::RestoreGlobals globals;
    testsupport::FixedClock clock{QDateTime(kClockDay, QTime(9, 0))};
};

// ---------------------------------------------------------------- Data Refresh

TEST_P(MaintenanceWindowTest, DataRefreshAsksThenRunsTheChosenMode) {
    ui::DataRefreshWindow window(db());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Data Refresh"));
    EXPECT_EQ(window.titleLabel->text(), QStringLiteral("DATA REFRESH"));
    EXPECT_TRUE(window.titleLabel->font().bold());
    EXPECT_TRUE(window.completeOption->isChecked());
    EXPECT_EQ(nextTabStop(window.startButton), window.exitButton);
    // Together with the line before, this shows Tab going from Start to Exit and then round to the
    // first option.
    EXPECT_EQ(nextTabStop(window.exitButton), window.completeOption);
    keepPicture(window, QStringLiteral("Data_Ref"));

    // The two counts are what must remain after the case has run, not what it deletes.
    struct Case {
        const char* name;
        QRadioButton* option;
        msg::Answer answer;
        QString message;
        qint64 tradesLeft;
        qint64 pricesLeft;
    };
    // The order is part of the test, because the rows are inserted once and each case starts from
    // what the last one left: trades go 2, 2, 1, 0 and prices 1, 1, 1, 0. The No case uses the
    // complete option, the mode that would empty both tables, so a refusal that was ignored would
    // show at once. Complete has to come last, as nothing is left to count after it.
    const Case cases[] = {
        {"NoChangesNothing", window.completeOption, msg::Answer::No, {}, 2, 1},
        {"TuningChangesNoRow", window.tuningOption, msg::Answer::Yes,
         QStringLiteral("Data Tuning Done Successfully"), 2, 1},
        {"TodaysTrades", window.todaysTradesOption, msg::Answer::Yes,
         QStringLiteral("Only Today's Trades Deleted"), 1, 1},
        {"Complete", window.completeOption, msg::Answer::Yes,
         QStringLiteral("All Data Refreshed Successfully"), 0, 0},
    };
    // The two trades differ in status so that the today's-trades mode can remove one and keep the
    // other. The test counts rows only, so it does not tell which of them stayed.
    db().exec(QStringLiteral(
        "INSERT INTO sysadm.fotrnmast (TRADENO, TRADESTATUS) VALUES ('1', '13'), ('2', '11')"));
    db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (CONTNAME) VALUES ('FUTIDXNIFTY29DEC2022')"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Exactly one answer is supplied, for the one question a click may ask. The messages are
        // cleared first because the checks below rely on the question being at index 0.
        messages.answers = {c.answer};
        c.option->setChecked(true);
        QTest::mouseClick(window.startButton, Qt::LeftButton);
        // An ASSERT, not an EXPECT, since the next lines index the first message and must not run
        // on an empty list.
        ASSERT_GE(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, QStringLiteral("Are You Sure"));
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Confirm"));
        EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::YesNo);
        // An empty message marks the case answered with No: the question must then be the only box
        // shown, with no report after it.
        if (c.message.isEmpty()) {
            EXPECT_EQ(messages.messages.size(), 1u);
        } else {
            ASSERT_EQ(messages.messages.size(), 2u);
            EXPECT_EQ(messages.messages[1].text, c.message);
            EXPECT_EQ(messages.messages[1].title, QStringLiteral("Message"));
            EXPECT_EQ(messages.messages[1].icon, msg::Icon::Information);
        }
        EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast")), c.tradesLeft);
        EXPECT_EQ(rows(QStringLiteral("sysadm.fodailyprice")), c.pricesLeft);
    }
}

TEST_P(MaintenanceWindowTest, DataRefreshWaitsWhileAnotherJobRuns) {
    db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADENO, TRADESTATUS) VALUES ('2', '11')"));
    ui::DataRefreshWindow window(db());
    {
        // The guard stands for a running job and ends with the enclosing block. While it is held,
        // startRefresh asks its question but puts the work off, and the wait line names the job by
        // the text given here.
        core::JobGuard other(QStringLiteral("Trade Import"));
        window.startRefresh();
        EXPECT_EQ(window.waitLine()->text(), QStringLiteral("Waits for Trade Import to end."));
    }
    // Releasing the guard does not run the refresh on the spot. The trade is still there and no
    // report has appeared, because the work starts from the event loop; processing events before
    // these two checks would break them.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Are You Sure")});
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast")), 1);
    // Gives the event loop the turn in which the delayed refresh runs to its end, so the report
    // and the empty table can be checked straight afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Are You Sure"),
                                             QStringLiteral("All Data Refreshed Successfully")}));
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast")), 0);
}

// ---------------------------------------------------------------- paths keep their case

// The import kit's file box, as every import window (positions, prices, exposure, risk
// parameters, margin files) makes it.
class FileImportWindow final : public ui::ImportWindow {
public:
    explicit FileImportWindow(db::Database& db) : ImportWindow(db, QStringLiteral("File Import")) {
        // The second argument is the object name by which the test below finds the box with
        // findChild.
        addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    }
};

// Every box that holds a path or a file name keeps what is typed into it as typed, however the
// window treats its code boxes, and its tool tip holds the whole path.
TEST_P(MaintenanceWindowTest, PathAndFileNameBoxesKeepTheirCase) {
    // Holds a factory instead of a window, so that only one window exists at a time and none
    // competes for the keyboard focus.
    struct Case {
        const char* window;
        std::function<QWidget*(db::Database&)> make;
        QStringList boxes;
    };
    const Case cases[] = {
        {"Parameters",
         [](db::Database& d) { return new ui::ParameterWindow(d); },
         {QStringLiteral("Text1"), QStringLiteral("Text2")}},
        {"ImportSettings",
         [](db::Database& d) { return new ui::ImportSettingsWindow(d); },
         {QStringLiteral("Text1")}},
        {"Backup",
         [](db::Database& d) { return new ui::BackupWindow(d); },
         {QStringLiteral("Text1"), QStringLiteral("Text2")}},
        {"FileImport", [](db::Database& d) { return new FileImportWindow(d); }, {QStringLiteral("Text2")}},
    };
    // Mixes capitals and small letters, so a box that changed the case either way would give a
    // different text.
    const QString typed = QStringLiteral("/home/Desk/Feed/Trades_0412.txt");
    for (const Case& c : cases) {
        // Takes ownership of the bare pointer from the factory; the window is destroyed at the end
        // of each round, before the next one is made.
        std::unique_ptr<QWidget> window(c.make(db()));
        window->show();
        window->activateWindow();
        // Focus is given only within an active window, so typing is pointless until this succeeds.
        // On a platform that cannot activate windows the test stops here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (const QString& name : c.boxes) {
            SCOPED_TRACE(std::string(c.window) + " " + name.toStdString());
            auto* box = window->findChild<QLineEdit*>(name);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(ui::keepsCase(box));
            // Removes whatever the window put in the box when it opened, so the text afterwards is
            // exactly what was typed.
            box->clear();
            box->setFocus();
            // Sends one key event per character, which takes the path of real typing; setText
            // would pass by any handling of single keys.
            QTest::keyClicks(box, typed);
            EXPECT_EQ(box->text(), typed);
            EXPECT_EQ(box->toolTip(), typed);
            EXPECT_GE(box->width(), ui::PathBox::kMinimumWidth);
        }
    }
}

// ---------------------------------------------------------------- backup

TEST_P(MaintenanceWindowTest, BackupRefusesWhatCannotBeNamed) {
    // Declared before the window, so the folder and its contents are removed only after the window
    // is gone.
    QTemporaryDir folder;
    ui::BackupWindow window(db());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Backup of Database"));
    // These four checks pin the Tab order: folder, Start, Exit, name, View Log.
    EXPECT_EQ(nextTabStop(window.folderBox), window.startButton);
    EXPECT_EQ(nextTabStop(window.startButton), window.exitButton);
    EXPECT_EQ(nextTabStop(window.exitButton), window.nameBox);
    EXPECT_EQ(nextTabStop(window.nameBox), window.viewLogButton);
    // Filled in for the picture only; the loop below sets both boxes again for every case.
    window.folderBox->setText(folder.path());
    window.nameBox->setText(QStringLiteral("DESK"));
    keepPicture(window, QStringLiteral("backup"));

    struct Case {
        const char* name;
        QString folder;
        QString file;
        QPushButton* button;
        QString message;
        QString title;
    };
    // Only the path is formed; the folder is never created.
    const QString missing = folder.filePath(QStringLiteral("absent"));
    // Start and View Log both refuse a name holding a path or nothing but blanks. They differ on a
    // missing folder: Start reports the path, while View Log reports the file, just as it does
    // when the folder exists without a log.
    const Case cases[] = {
        {"MissingFolder", missing, QStringLiteral("DESK"), window.startButton,
         QStringLiteral("Specified Path Does not Exist"), QStringLiteral("Information")},
        {"NoLogYet", folder.path(), QStringLiteral("DESK"), window.viewLogButton,
         QStringLiteral("Specified File Does not Exist"), QStringLiteral("Information")},
        {"NoLogInAMissingFolder", missing, QStringLiteral("DESK"), window.viewLogButton,
         QStringLiteral("Specified File Does not Exist"), QStringLiteral("Information")},
        {"NameWithAPathStart", folder.path(), QStringLiteral("a/b"), window.startButton,
         core::backup::refusal(core::backup::Check::NameHasPath).text, QStringLiteral("Validate")},
        {"NameWithAPathViewLog", folder.path(), QStringLiteral("a/b"), window.viewLogButton,
         core::backup::refusal(core::backup::Check::NameHasPath).text, QStringLiteral("Validate")},
        {"EmptyNameStart", folder.path(), QString(), window.startButton,
         QStringLiteral("Enter the File Name (without Ext.)"), QStringLiteral("Validate")},
        {"BlankNameStart", folder.path(), QStringLiteral("   "), window.startButton,
         QStringLiteral("Enter the File Name (without Ext.)"), QStringLiteral("Validate")},
        {"BlankNameViewLog", folder.path(), QStringLiteral("  "), window.viewLogButton,
         QStringLiteral("Enter the File Name (without Ext.)"), QStringLiteral("Validate")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        window.folderBox->setText(c.folder);
        window.nameBox->setText(c.file);
        QTest::mouseClick(c.button, Qt::LeftButton);
        // Exactly one message means that the first failed check ends the action, with no second
        // complaint or question.
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, c.message);
        EXPECT_EQ(messages.messages[0].title, c.title);
        // The runner is shared by the whole process, so a refusal must come before anything is
        // handed to it.
        EXPECT_FALSE(core::backup::Runner::instance().isRunning());
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList())
            << "nothing written";
    }
}

TEST_P(MaintenanceWindowTest, BackupRunsBesideTheDeskRefusesASecondStartAndShowsItsLog) {
    QTemporaryDir folder;
    ui::BackupWindow window(db());
    window.folderBox->setText(folder.path());
    window.nameBox->setText(QStringLiteral("DESK"));
    // The backup waits until the test lets it go: on SQLite for another connection's lock on the
    // data, on PostgreSQL for a file the stand-in dump program waits for.
    std::unique_ptr<db::Database> holder;
    const QString go = folder.filePath(QStringLiteral("go"));
    if (isSqlite()) {
        // Kept outside this block because the lock lasts as long as the transaction, and that must
        // stay open until the second start has been refused.
        holder = db::Database::open(connectionSettings());
        holder->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    } else {
        const QString program = folder.filePath(QStringLiteral("slow_dump"));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script polls every 0.02 seconds until the `go` file exists, then exec replaces the
        // shell with pg_dump, passing on every argument. The caller thus sees the exit status and
        // output of the real dump.
        script.write(
            QStringLiteral("#!/bin/sh\nwhile [ ! -f '%1' ]; do sleep 0.02; done\nexec pg_dump \"$@\"\n")
                .arg(go)
                .toUtf8());
        // Must come before the program is started: closing writes out the buffered text, and Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        // Adds the owner's execute bit and keeps the other permissions; a newly created file does
        // not have it.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        window.setPgDumpProgram(program);
    }
    window.startBackup();
    // Shows that startBackup returns while the work goes on. Had the backup already ended, the
    // second start below would not be refused, so the test stops here if it is not running.
    ASSERT_TRUE(core::backup::Runner::instance().isRunning());
    EXPECT_TRUE(messages.messages.empty());
    window.startBackup();
    ASSERT_EQ(messages.texts(),
              QStringList{QStringLiteral("A backup is running. Try again when it has finished.")});

    // The backup has to be let go before waitForIdle, which would otherwise wait for something
    // only this test can release. On PostgreSQL, opening the file for writing is enough to create
    // it, and the temporary QFile closes it at once.
    if (holder)
        holder->exec(QStringLiteral("ROLLBACK"));
    else
        QFile(go).open(QIODevice::WriteOnly);
    core::backup::Runner::instance().waitForIdle();
    // Closes the second SQLite connection; on PostgreSQL the pointer is already null and nothing
    // happens.
    holder.reset();
    EXPECT_TRUE(QFileInfo(core::backup::dumpFile(folder.path(), QStringLiteral("DESK"))).size() > 0);
    EXPECT_TRUE(window.statusLabel->text().startsWith(QStringLiteral("Backup written to")))
        << window.statusLabel->text().toStdString();

    // Drops the refusal recorded earlier, so the check after viewLog concerns that call alone.
    messages.clear();
    window.viewLog();
    EXPECT_TRUE(messages.messages.empty());
    // The viewer is looked up as a child of the backup window, so it must be created with that
    // window as its parent.
    auto* viewer = window.findChild<ui::LogViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->text()->isReadOnly());
    EXPECT_TRUE(viewer->text()->toPlainText().contains(QStringLiteral("Backup finished")));
    keepPicture(*viewer, QStringLiteral("backup-log"));
}

// ---------------------------------------------------------------- the settings of sysadm.impfiles

TEST_P(MaintenanceWindowTest, ImportSettingsSaveOneRowPerTypeAndResetTheForm) {
    ui::ImportSettingsWindow window(db());
    window.chooseTrade();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Import Settings"));
    EXPECT_EQ(controls::chosen(window.exchangeList), QStringLiteral("TRADE"));
    keepPicture(window, QStringLiteral("imp_sett"));

    // No row is stored for this type yet, so the form falls back to an empty path and 5 minutes.
    window.showChosenRow();
    EXPECT_EQ(window.pathBox->text(), QString());
    EXPECT_EQ(window.minutesBox->text(), QStringLiteral("5"));

    // The apostrophe would end an SQL string early if the path were joined unescaped into the
    // statement.
    const QString first = QStringLiteral("D:\\feed\\it's.xls");
    const QString second = QStringLiteral("E:\\trades\\day.xls");
    // Saves twice for the same type. After each save the form returns to TRADE, an empty path and
    // 5 minutes, so the second round has to fill in both boxes again.
    for (const auto& [path, minutes] :
         {std::pair{first, QStringLiteral("3")}, std::pair{second, QStringLiteral("7")}}) {
        window.pathBox->setText(path);
        window.minutesBox->setText(minutes);
        QTest::mouseClick(window.saveButton, Qt::LeftButton);
        EXPECT_EQ(controls::chosen(window.exchangeList), QStringLiteral("TRADE"));
        EXPECT_EQ(window.pathBox->text(), QString());
        EXPECT_EQ(window.minutesBox->text(), QStringLiteral("5"));
    }
    // One row remains, with the second path and 7 minutes: a save replaces the row of its type
    // instead of adding another.
    EXPECT_EQ(impfiles(), QStringList{QStringLiteral("TRADE|E:\\trades\\day.xls|7")});
    // The save emptied the form, so the values checked next can only come from the table.
    window.showChosenRow();
    EXPECT_EQ(window.pathBox->text(), second);
    EXPECT_EQ(window.minutesBox->text(), QStringLiteral("7"));

    // Takes the place of the file dialog, which would otherwise wait for a user. Its own checks
    // cover the title and filter the window asks for.
    ui::Form::setFileChooser([](QWidget*, const QString& title, const QString& filter) {
        EXPECT_EQ(title, QStringLiteral("Open File To Import"));
        EXPECT_TRUE(filter.startsWith(QStringLiteral("Excel Files (*.xls)")));
        return QStringLiteral("/feed/chosen.xls");
    });
    window.browseFile();
    // The chooser is static and not tied to this window, so it is cleared here to keep it from
    // serving later tests.
    ui::Form::setFileChooser({});
    EXPECT_EQ(window.pathBox->text(), QStringLiteral("/feed/chosen.xls"));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(MaintenanceWindowTest, SettingsRefuseMinutesAndPathsThatDoNotFit) {
    // Both windows stay open through the whole loop, as the cases hold pointers to their boxes and
    // buttons.
    ui::ImportSettingsWindow imports(db());
    imports.chooseTrade();
    ui::ShowTimeSettingsWindow times(db());
    times.chooseNetPosition();
    struct Case {
        const char* name;
        QLineEdit* path;  // none for the show-time setting
        QString pathText;
        QLineEdit* minutes;
        QString minutesText;
        QPushButton* save;
        QString message;  // empty: nothing happens at all
    };
    // One character over the limit of 100 named in the message.
    const QString tooLong(101, QLatin1Char('p'));
    // Minutes must be a single digit, so 12, -1, 1.5 and x are each refused with a message. An
    // empty path or empty minutes is treated differently: the click does nothing and says nothing.
    const Case cases[] = {
        {"ImportTwelveMinutes", imports.pathBox, QStringLiteral("a.xls"), imports.minutesBox,
         QStringLiteral("12"), imports.saveButton,
         QStringLiteral("Import Time must be a whole number of minutes from 0 to 9")},
        {"ImportLetters", imports.pathBox, QStringLiteral("a.xls"), imports.minutesBox, QStringLiteral("x"),
         imports.saveButton, QStringLiteral("Import Time must be a whole number of minutes from 0 to 9")},
        {"ImportNegative", imports.pathBox, QStringLiteral("a.xls"), imports.minutesBox, QStringLiteral("-1"),
         imports.saveButton, QStringLiteral("Import Time must be a whole number of minutes from 0 to 9")},
        {"ImportFraction", imports.pathBox, QStringLiteral("a.xls"), imports.minutesBox,
         QStringLiteral("1.5"), imports.saveButton,
         QStringLiteral("Import Time must be a whole number of minutes from 0 to 9")},
        {"ImportPathTooLong", imports.pathBox, tooLong, imports.minutesBox, QStringLiteral("5"),
         imports.saveButton, QStringLiteral("File Path must be at most 100 characters long")},
        {"ImportEmptyPath",
         imports.pathBox,
         QString(),
         imports.minutesBox,
         QStringLiteral("5"),
         imports.saveButton,
         {}},
        {"ImportEmptyMinutes",
         imports.pathBox,
         QStringLiteral("a.xls"),
         imports.minutesBox,
         QString(),
         imports.saveButton,
         {}},
        {"ShowTwelveMinutes",
         nullptr,
         {},
         times.minutesBox,
         QStringLiteral("12"),
         times.saveButton,
         QStringLiteral("Show Time must be a whole number of minutes from 0 to 9")},
        {"ShowEmpty", nullptr, {}, times.minutesBox, QString(), times.saveButton, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The show-time cases have no path box, hence the null check.
        if (c.path) c.path->setText(c.pathText);
        c.minutes->setText(c.minutesText);
        QTest::mouseClick(c.save, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        }
        // Holds after every case because none of them may save; a single row slipping in would
        // fail this and all later rounds.
        EXPECT_EQ(impfiles(), QStringList()) << "nothing written";
        EXPECT_EQ(c.minutes->text(), c.minutesText) << "the form keeps what was typed";
    }
}

TEST_P(MaintenanceWindowTest, ShowTimeSettingSavesItsMinutes) {
    {
        // The block destroys this window before another is opened below, so the reopened one has
        // to read its minutes from the table.
        ui::ShowTimeSettingsWindow window(db());
        window.chooseNetPosition();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Change Time Setting"));
        EXPECT_EQ(controls::chosen(window.reportList), QStringLiteral("NETPOS"));
        EXPECT_EQ(window.minutesBox->text(), QStringLiteral("5"));
        keepPicture(window, QStringLiteral("time_sett"));
        for (const char* minutes : {"4", "2"}) {
            window.minutesBox->setText(QString::fromLatin1(minutes));
            QTest::mouseClick(window.saveButton, Qt::LeftButton);
            EXPECT_EQ(controls::chosen(window.reportList), QStringLiteral("NETPOS"));
            // After a save this form shows 1, not the 5 it opened with.
            EXPECT_EQ(window.minutesBox->text(), QStringLiteral("1"));
        }
    }
    // This setting has no path, so a dash is stored in that column. The two saves, 4 and then 2,
    // leave one row with the later value.
    EXPECT_EQ(impfiles(), QStringList{QStringLiteral("NETPOS|-|2")});
    ui::ShowTimeSettingsWindow reopened(db());
    reopened.chooseNetPosition();
    EXPECT_EQ(reopened.minutesBox->text(), QStringLiteral("2"));
    EXPECT_TRUE(messages.messages.empty());
}

// ---------------------------------------------------------------- login and About

TEST_P(MaintenanceWindowTest, LoginTakesCapitalsMovesOnWithEnterAndExitEndsTheProgram) {
    ui::LoginWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Login"));
    EXPECT_EQ(window.passwordBox->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(window.branchOption->isChecked());
    keepPicture(window, QStringLiteral("login"));
    window.show();
    window.activateWindow();
    // The focus checks and typed keys below need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.userIdBox->setFocus();
    QTest::keyClicks(window.userIdBox, QStringLiteral("dealer1"));
    EXPECT_EQ(window.userIdBox->text(), QStringLiteral("DEALER1"));
    QTest::keyClick(window.userIdBox, Qt::Key_Return);
    EXPECT_TRUE(window.passwordBox->hasFocus());
    QTest::keyClicks(window.passwordBox, QStringLiteral("pw"));
    // The password is turned into capitals as well, so its case is lost as soon as it is typed.
    EXPECT_EQ(window.passwordBox->text(), QStringLiteral("PW"));

    window.userIdBox->setFocus();
    // Lets pending events run before the selection is read, so a selection made just after the
    // focus change is counted too.
    QApplication::processEvents();
    EXPECT_EQ(window.userIdBox->selectedText(), QStringLiteral("DEALER1"))
        << "entering a box selects its text";

    int exits = 0;
    // Replaces the real exit, which would end the test run. The lambda refers to the local
    // counter, so it must be cleared before this function returns.
    ui::LoginWindow::setProgramExit([&exits] { ++exits; });
    QTest::mouseClick(window.loginButton, Qt::LeftButton);
    EXPECT_EQ(exits, 0) << "Login grants nothing and ends nothing";
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.exitButton, Qt::LeftButton);
    ui::LoginWindow::setProgramExit({});
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(MaintenanceWindowTest, AboutShowsTheCompanyAndStartsOnlyAnExistingProgram) {
    db().exec(QStringLiteral("INSERT INTO sysadm.para (company) VALUES ('QUENTAL SECURITIES')"));
    ui::AboutWindow window(db());
    // Fills the company label from the row inserted above.
    window.showCompany();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About Dovrane"));
    EXPECT_EQ(window.titleLabel->text(), QStringLiteral("Velmora"));
    EXPECT_EQ(window.versionLabel->text(), QStringLiteral("Version- (1.0.1)"));
    EXPECT_EQ(window.companyLabel->text(), QStringLiteral("QUENTAL SECURITIES"));
    EXPECT_EQ(window.systemInfoButton->text(), QStringLiteral("&System Info..."));
    keepPicture(window, QStringLiteral("frmAbout"));

    QTemporaryDir folder;
    const QString notAProgram = folder.filePath(QStringLiteral("plain.txt"));
    // Creates an empty file without execute permission, for the case where the program exists but
    // cannot be run.
    QFile(notAProgram).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        QString program;
        bool unavailable;
    };
    // No setting, a missing file and a file that cannot be executed all give the same message. The
    // last case needs a system that has /bin/true, which exits at once and leaves nothing open.
    const Case cases[] = {
        {"NoneConfigured", QString(), true},
        {"Missing", folder.filePath(QStringLiteral("msinfo")), true},
        {"NotExecutable", notAProgram, true},
        {"Runs", QStringLiteral("/bin/true"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        window.setSystemInfoProgram(c.program);
        QTest::mouseClick(window.systemInfoButton, Qt::LeftButton);
        EXPECT_EQ(messages.texts(),
                  c.unavailable
                      ? QStringList{QStringLiteral("System Information Is Unavailable At This Time")}
                      : QStringList());
    }
}

// TEST_P only defines test patterns; they run once the suite is instantiated with parameters. The
// backup test shows the two kinds of database to expect, SQLite and PostgreSQL, so a new test here
// has to hold on both.
BRENIT_DATABASE_TEST_SUITE(MaintenanceWindowTest);

}  // namespace
