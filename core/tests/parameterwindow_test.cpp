/*
 * Drives the settings window against a real database. The tests prepare the row of
 * sysadm.parameter, open the window on it, type or pick in its controls, then save or leave and
 * read back the row, the recorded messages, the globals and the reloaded signal. loadSettings()
 * brings the row into the controls, saveSettings() checks them and writes them back, and
 * exitAndReload() takes the stored row into the globals. Save therefore changes the database but
 * not the settings in memory, and Exit the other way round.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QScopeGuard>
#include <QTest>

#include "core/base/messagesink.h"
#include "core/db/query.h"
#include "core/globals.h"
#include "core/parameterform.h"
#include "core/schema/schematools.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/parameterwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"

using controls::choose;
using ui::ParameterWindow;

namespace {

// Holds one window at a time, together with what it reports: its messages and the controls sent
// with its last reloaded signal. The globals member is declared first and so destroyed last, after
// the window and the recorder.
class ParameterWindowTest : public testsupport::DatabaseTest {
protected:
    // The update needs the table and the row that PrepareDatabase leaves. Without the two paths
    // each Save would stop at the missing trade file and never reach what a test is after.
    void SetUpDatabase() override {
        functions::ResetGlobals();
        schema::PrepareDatabase(db());
        // A desk whose files are set (a new desk starts without them).
        db().exec(QStringLiteral(
            "update sysadm.parameter set TRADEFILE = 'c:\\trade.txt', RATEFILE = 'c:\\rate.txt'"));
    }
    // The window was built on db(), so it has to go before the base class tears the database down.
    void TearDown() override {
        window.reset();
        DatabaseTest::TearDown();
    }
    // May be called again within a test: the new window replaces the old one and shows what the
    // row holds by then. The signal is connected after the loading, so only what follows the
    // opening is recorded.
    void open() {
        window = std::make_unique<ParameterWindow>(db());
        window->loadSettings();
        connect(window.get());
    }
    // The window is also the context of the connection, which therefore ends when the window is
    // destroyed.
    void connect(ParameterWindow* w) {
        QObject::connect(w, &ParameterWindow::reloaded, w,
                         [this](const functions::SettingsRowControls& controls) { reloaded = controls; });
    }
    // Keyboard focus can be checked only in an active window, so tests that ask for the focus
    // widget call this first.
    void showActive() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Takes all columns, so that a comparison before and after a save also covers columns the
    // window has no control for.
    QStringList row() { return testsupport::rows(db(), QStringLiteral("select * from sysadm.parameter")); }
    // The three values come back as one text joined by bars, such as 1|10|2 for trade, rate and
    // refresh.
    QStringList intervals() {
        return testsupport::rows(db(),
                                 QStringLiteral("select TRADETIME, RATETIME, REFTIME from sysadm.parameter"));
    }
    // The name goes into the statement as it stands, so a column that needs quotes must be passed
    // with them, as "limit" is.
    QVariant stored(const char* column) {
        return db().scalar(
            QStringLiteral("select %1 from sysadm.parameter").arg(QString::fromLatin1(column)));
    }

    testsupport::RestoreGlobals globals;
    testsupport::MessageRecorder messages;
    std::unique_ptr<ParameterWindow> window;
    // Empty until the window emits reloaded; this is how the tests tell Exit from a plain close.
    std::optional<functions::SettingsRowControls> reloaded;
};

TEST_P(ParameterWindowTest, OpeningShowsTheRow) {
    // Sets the values whose display has a rule: nulls that show as N, a gateway name that is not
    // in the list, and a date shown as day-month-year. RATETIME and REFTIME are left alone and
    // show the 1 and 2 of the prepared row.
    db().exec(QStringLiteral("update sysadm.parameter set TRADETIME = 0.5, USERIDIMP = NULL, BR_RATE = NULL,"
                             " DEFAULT_GATEWAY = 'NOT A GATEWAY', PCLOSDATE = :d, \"limit\" = 25"),
              {{QStringLiteral(":d"), QDate(2022, 7, 27)}});
    open();
    EXPECT_EQ(window->tradeFileBox->text(), QStringLiteral("c:\\trade.txt"));
    EXPECT_EQ(window->tradeIntervalList->currentText(), QStringLiteral("0.5"));
    EXPECT_EQ(window->rateIntervalList->currentText(), QStringLiteral("1"));
    EXPECT_EQ(window->refreshIntervalList->currentText(), QStringLiteral("2"));
    EXPECT_EQ(window->userIdImportList->currentText(), QStringLiteral("N")) << "an empty USERIDIMP shows N";
    EXPECT_EQ(window->broadcastRateList->currentText(), QStringLiteral("N")) << "an empty BR_RATE shows N";
    EXPECT_EQ(window->smsGatewayList->currentText(), QStringLiteral("NOT A GATEWAY"));
    EXPECT_EQ(window->closingDateBox->text(), QStringLiteral("27-07-2022"));
    EXPECT_EQ(window->marginLimitBox->text(), QStringLiteral("25"));
    EXPECT_EQ(window->ctclIdParaList->currentText(), QStringLiteral("1"));
}

// The default gateway's list holds the stored gateways in name order, the first chosen, and then
// shows the row's own name.
TEST_P(ParameterWindowTest, GatewayListHoldsTheStoredGatewaysInNameOrder) {
    struct Case {
        const char* name;
        QStringList stored;
        const char* defaultGateway;
        QStringList entries;
        const char* shown;
    };
    // SMS2 is inserted before INFINI, so the expected order cannot come from the order of
    // insertion. In the last case SMS19 is shown without becoming an entry of the list.
    const Case cases[] = {
        {"None", {}, nullptr, {}, ""},
        {"TwoStored",
         {QStringLiteral("SMS2"), QStringLiteral("INFINI")},
         "SMS2",
         {QStringLiteral("INFINI"), QStringLiteral("SMS2")},
         "SMS2"},
        {"OtherName", {QStringLiteral("SMS2")}, "SMS19", {QStringLiteral("SMS2")}, "SMS19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database; without this the gateways of the case before would still
        // be in the list.
        db().exec(QStringLiteral("delete from sysadm.msgsetting"));
        for (const QString& name : c.stored)
            db().exec(QStringLiteral("insert into sysadm.msgsetting (MSGGATEWAY) values (:name)"),
                      {{QStringLiteral(":name"), name}});
        db().exec(QStringLiteral("update sysadm.parameter set DEFAULT_GATEWAY = :name"),
                  {{QStringLiteral(":name"),
                    c.defaultGateway ? QString::fromLatin1(c.defaultGateway) : QString()}});
        open();
        QStringList entries;
        for (int i = 0; i < window->smsGatewayList->count(); ++i)
            entries << window->smsGatewayList->itemText(i);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(window->smsGatewayList->currentText(), QString::fromLatin1(c.shown));
    }
}

TEST_P(ParameterWindowTest, SaveReportsOnlyTheFirstMissingFieldAndWritesNothing) {
    open();
    window->tradeFileBox->clear();
    window->rateFileBox->clear();
    // A valid edit beside the two missing paths: were anything written in spite of the fault,
    // MEMBERID would no longer be null.
    window->memberIdBox->setText(QStringLiteral("CHANGED"));
    window->saveSettings();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Trade File Path is Missing!"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(stored("MEMBERID").isNull());
}

TEST_P(ParameterWindowTest, SaveWritesTheRowAsTypedAndChangesNoSetting) {
    open();
    // A known value set after the opening. The row changes below, but this must still be there
    // after Save, because only Exit takes the row into the globals.
    functions::gTradeCountdown = 60;
    window->closingDateBox->clear();
    window->marginLimitBox->setText(QStringLiteral("12.5"));
    window->memberIdBox->setText(QStringLiteral("90001"));
    // findText gives -1 for a text that is not in the list, and setting that index would leave
    // nothing chosen; the picked interval must therefore be an entry, spelled exactly as listed.
    window->tradeIntervalList->setCurrentIndex(window->tradeIntervalList->findText(QStringLiteral("0.2")));
    window->rateIntervalList->setCurrentIndex(window->rateIntervalList->findText(QStringLiteral("1000")));
    window->smsPrefixBox->setText(QStringLiteral("Dear client"));
    window->smsGatewayList->setCurrentText(QStringLiteral("SMSGW"));
    window->saveSettings();
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Parameters Updated Successfully")});
    // A cleared date and a suffix that was never filled in are stored as NULL, not as some default
    // value.
    EXPECT_TRUE(stored("PCLOSDATE").isNull());
    EXPECT_EQ(stored("\"limit\"").toDouble(), 12.5);
    EXPECT_EQ(stored("MEMBERID").toString(), QStringLiteral("90001"));
    EXPECT_EQ(stored("TRADETIME").toDouble(), 0.2);
    EXPECT_EQ(stored("RATETIME").toDouble(), 1000.0);
    EXPECT_EQ(stored("PREFIX").toString(), QStringLiteral("Dear client"));
    EXPECT_TRUE(stored("SUFFIX").isNull());
    EXPECT_EQ(stored("DEFAULT_GATEWAY").toString(), QStringLiteral("SMSGW"));
    // The window writes only its own columns, so the deposit keeps the 1 it had in the prepared
    // row.
    EXPECT_EQ(stored("FO_DEPOSIT").toDouble(), 1.0) << "the deposit is not the settings window's";
    EXPECT_EQ(functions::gTradeCountdown, 60) << "Save changes no setting in memory";
}

// A typed path is stored and shown again as typed: the imports open the file by its exact name.
TEST_P(ParameterWindowTest, TypedPathsKeepTheirCaseThroughSaveAndReload) {
    open();
    showActive();
    // Mixed case shows any change of letters, and the sixty x's make a path of 87 characters, to
    // prove that box, tool tip and column all keep it whole.
    const QString tradePath = QStringLiteral("/home/desk/Feed/trades_%1.txt").arg(QString(60, u'x'));
    const QString ratePath = QStringLiteral("D:\\Rates\\mkt.Txt");
    struct Case {
        QLineEdit* box;
        QString typed;
    };
    for (const Case& c : {Case{window->tradeFileBox, tradePath}, Case{window->rateFileBox, ratePath}}) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        c.box->clear();
        c.box->setFocus();
        // Sent key by key, as setText would pass by what a box does to typed letters: the PRO code
        // box, for one, turns pro1 into PRO1.
        QTest::keyClicks(c.box, c.typed);
        EXPECT_EQ(c.box->text(), c.typed);
        EXPECT_EQ(c.box->toolTip(), c.typed) << "the tool tip holds the whole path";
        EXPECT_GE(c.box->width(), ui::PathBox::kMinimumWidth);
    }
    window->saveSettings();
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Parameters Updated Successfully")});
    EXPECT_EQ(stored("TRADEFILE").toString(), tradePath);
    EXPECT_EQ(stored("RATEFILE").toString(), ratePath);

    // A fresh window can have the paths only from the row, not from what was typed into the old
    // one.
    window.reset();
    open();
    EXPECT_EQ(window->tradeFileBox->text(), tradePath);
    EXPECT_EQ(window->rateFileBox->text(), ratePath);
    EXPECT_EQ(window->tradeFileBox->toolTip(), tradePath);
}

TEST_P(ParameterWindowTest, SaveRefusesAClosingDateThatIsNoDate) {
    open();
    // Has the form of a date, but February has no 31st day, so the form alone must not let it
    // through.
    window->closingDateBox->setText(QStringLiteral("31-02-2022"));
    window->saveSettings();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Invalid Date")});
    EXPECT_TRUE(stored("PCLOSDATE").isNull());
}

TEST_P(ParameterWindowTest, ShortDateFormIsWrittenOutWhenF9SavesFromTheBox) {
    open();
    // The box is never left between the text and the save, so Save itself must write 270722 out as
    // 27-07-2022, and do so before it checks and stores the date.
    window->closingDateBox->setText(QStringLiteral("270722"));
    window->saveSettings();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Parameters Updated Successfully")});
    EXPECT_EQ(window->closingDateBox->text(), QStringLiteral("27-07-2022"));
    EXPECT_EQ(stored("PCLOSDATE").toDate(), QDate(2022, 7, 27));
}

TEST_P(ParameterWindowTest, KeysOfTheWindow) {
    open();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Capitals as typed in the code, the path as typed; Enter moves on in the tab order.
    window->proCodeBox->clear();
    // Typing needs the focus in the box under test; the window was made active above so that it
    // can take it.
    window->proCodeBox->setFocus();
    QTest::keyClicks(window->proCodeBox, QStringLiteral("pro1"));
    EXPECT_EQ(window->proCodeBox->text(), QStringLiteral("PRO1"));
    window->tradeFileBox->clear();
    window->tradeFileBox->setFocus();
    QTest::keyClicks(window->tradeFileBox, QStringLiteral("d:\\feed.txt"));
    EXPECT_EQ(window->tradeFileBox->text(), QStringLiteral("d:\\feed.txt"));
    QTest::keyClick(window->tradeFileBox, Qt::Key_Return);
    EXPECT_TRUE(window->tradeIntervalList->hasFocus());

    // F9 saves from anywhere in the window; a missing field takes the focus.
    window->proCodeBox->clear();
    // The key goes to the interval list while the fault lies in the PRO code box. This shows both
    // that F9 works away from the faulty field and that the focus moves to it. The trade box holds
    // d:\feed.txt by now, so the old path in the row proves that nothing was written.
    QTest::keyClick(window->tradeIntervalList, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("PRO Code is Missing!")});
    EXPECT_TRUE(window->proCodeBox->hasFocus());
    EXPECT_EQ(stored("TRADEFILE").toString(), QStringLiteral("c:\\trade.txt")) << "nothing written";

    // Esc is Exit: the settings are reloaded and the window closes.
    QTest::keyClick(window->proCodeBox, Qt::Key_Escape);
    EXPECT_TRUE(reloaded.has_value());
    EXPECT_FALSE(window->isVisible());
}

TEST_P(ParameterWindowTest, TotalMarginBoxHoldsNumbersOnly) {
    open();
    window->show();
    window->marginLimitBox->clear();
    window->marginLimitBox->setFocus();
    QTest::keyClicks(window->marginLimitBox, QStringLiteral("12"));
    EXPECT_EQ(window->marginLimitBox->text(), QStringLiteral("12"));
    // A letter empties the whole box, the 12 typed before it included; it is not merely left out.
    QTest::keyClicks(window->marginLimitBox, QStringLiteral("x"));
    EXPECT_EQ(window->marginLimitBox->text(), QString());
    // An empty limit does not stop the save, unlike an empty path or interval. It is stored as 0
    // and not as NULL.
    window->saveSettings();
    EXPECT_EQ(stored("\"limit\"").toDouble(), 0.0) << "an empty box stores 0";
}

TEST_P(ParameterWindowTest, ExitReloadsTheRowAndTakesBroadcastFromTheList) {
    // Set before the opening, while the row's MEMBERID is made null: Exit may replace this value
    // only by a stored one.
    functions::gMemberId = QStringLiteral("OLDCODE");
    db().exec(QStringLiteral("update sysadm.parameter set USERIDIMP = 'Y', OPT_PREM = 'N', MEMBERID = NULL"));
    open();
    // Neither edit is saved. Exit drops the path and reads the stored one again, but takes the
    // broadcast choice from the list, so the two edits must end differently.
    window->tradeFileBox->setText(QStringLiteral("D:\\UNSAVED.TXT"));
    window->broadcastRateList->setCurrentIndex(window->broadcastRateList->findText(QStringLiteral("Y")));
    window->exitAndReload();
    EXPECT_EQ(functions::gTradeFile, QStringLiteral("c:\\trade.txt")) << "unsaved edits are dropped";
    EXPECT_EQ(functions::gBrRate, QStringLiteral("Y")) << "but BroadCast Rate follows the list";
    EXPECT_EQ(functions::gMemberId, QStringLiteral("OLDCODE"))
        << "a cleared member id keeps the previous one";
    // The row's trade interval of one minute starts the countdown at 60.
    EXPECT_EQ(functions::gTradeCountdown, 60);
    ASSERT_TRUE(reloaded.has_value());
    // The row holds Y for one and N for the other, so controls mixed up in the signal would show.
    EXPECT_TRUE(reloaded->userIdImport);
    EXPECT_FALSE(reloaded->optionPremium);
}

TEST_P(ParameterWindowTest, CloseBoxReloadsNothing) {
    open();
    window->show();
    // The same choice that Exit would carry over. Closing the window must leave the global empty,
    // as ResetGlobals left it, and emit no signal.
    window->broadcastRateList->setCurrentIndex(window->broadcastRateList->findText(QStringLiteral("Y")));
    window->close();
    EXPECT_FALSE(reloaded.has_value());
    EXPECT_EQ(functions::gBrRate, QString());
}

TEST_P(ParameterWindowTest, BrowseWritesTheChosenFileIntoItsBox) {
    open();
    QString title;
    QString filter;
    QString answer;
    // Stands in for the file dialog, which would wait for a user. It records the title and filter
    // it is given and returns whatever answer holds at the time of the click.
    ui::Form::setFileChooser([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return answer;
    });
    // The chooser is set for the form class and not for this window, and it refers to local
    // variables. The guard is declared after them and so removes the chooser before they go, even
    // if the test ends early.
    const auto restore = qScopeGuard([] { ui::Form::setFileChooser({}); });
    struct Browse {
        QToolButton* button;
        QLineEdit* box;
        QString title;
    };
    // Both buttons share the filter but have titles of their own. Each box is first filled by a
    // chosen file and then keeps its text when the chooser returns an empty one.
    for (const Browse& c : {Browse{window->tradeFileBrowseButton, window->tradeFileBox,
                                   QStringLiteral("Select Trade File To Import")},
                            Browse{window->rateFileBrowseButton, window->rateFileBox,
                                   QStringLiteral("Select Closing File To Import")}}) {
        answer = QStringLiteral("/feeds/day/file.txt");
        c.button->click();
        EXPECT_EQ(c.box->text(), answer) << c.title.toStdString();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(filter, QStringLiteral("Trade Files (*.txt);;Trade Files (*.csv);;All Files (*.*)"));
        answer.clear();  // cancelled: the box keeps its text
        c.box->setText(QStringLiteral("C:\\KEPT.TXT"));
        c.button->click();
        EXPECT_EQ(c.box->text(), QStringLiteral("C:\\KEPT.TXT")) << c.title.toStdString();
    }
}

TEST_P(ParameterWindowTest, IntervalsOutsideTheListsShowAndSaveUnchanged) {
    // None of these values is an entry of its list, so each must be added for the window to show
    // it.
    db().exec(QStringLiteral("update sysadm.parameter set TRADETIME = 99.9, RATETIME = 99.9, REFTIME = 0.3"));
    open();
    struct List {
        QComboBox* list;
        QStringList entries;
        QString shown;
    };
    const List lists[] = {
        {window->tradeIntervalList, parameterform::tradeIntervals(), QStringLiteral("99.9")},
        {window->rateIntervalList, parameterform::rateIntervals(), QStringLiteral("99.9")},
        {window->refreshIntervalList, parameterform::refreshIntervals(), QStringLiteral("0.3")}};
    // Called after the first opening and again after a second load. One entry more than the fixed
    // ones both times means the second load does not add the interval twice. The lists are held by
    // pointer, so the window must stay the same in between.
    auto expectShown = [&lists](const char* when) {
        for (const List& l : lists) {
            SCOPED_TRACE(std::string(when) + " " + l.list->objectName().toStdString());
            EXPECT_EQ(controls::chosen(l.list), l.shown);
            EXPECT_EQ(l.list->count(), l.entries.size() + 1) << "the stored interval is one more entry";
            EXPECT_FALSE(l.list->isEditable()) << "the list stays a pick-list";
        }
    };
    expectShown("opened");

    // Taken before the save: an interval rounded or swapped for the nearest entry would make the
    // row differ.
    const QStringList before = row();
    window->saveSettings();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Parameters Updated Successfully")});
    EXPECT_EQ(intervals(), QStringList{QStringLiteral("99.9|99.9|0.3")});
    EXPECT_EQ(row(), before) << "saved untouched, the row is written back as it was";

    window->loadSettings();
    expectShown("opened again");

    // A stored interval among the entries leaves no extra entry from the opening before.
    db().exec(QStringLiteral("update sysadm.parameter set TRADETIME = 5"));
    window->loadSettings();
    // 5 is an entry of its own, so the list must shrink back to its fixed entries and lose the
    // 99.9 of the load before.
    EXPECT_EQ(controls::chosen(window->tradeIntervalList), QStringLiteral("5"));
    EXPECT_EQ(window->tradeIntervalList->count(), parameterform::tradeIntervals().size());
}

TEST_P(ParameterWindowTest, SaveRefusesAMissingOrInvalidIntervalAndWritesNothing) {
    struct Case {
        const char* name;
        const char* assignment;
        const char* message;
        const char* list;
    };
    // The faults are put into the row, since the pick-lists cannot be typed into. A null interval
    // opens as a missing one, zero and a negative number as invalid ones. The last column is the
    // object name of the list that must take the focus.
    const Case cases[] = {
        {"trade empty", "TRADETIME = NULL", "Trade Import Interval is Missing!", "Combo1"},
        {"rate empty", "RATETIME = NULL", "Rate Import Interval is Missing!", "Combo2"},
        {"refresh empty", "REFTIME = NULL", "Data Refresh Interval is Missing!", "Combo3"},
        {"trade and refresh empty: trade first", "TRADETIME = NULL, REFTIME = NULL",
         "Trade Import Interval is Missing!", "Combo1"},
        {"rate zero", "RATETIME = 0", "Rate Import Interval is Invalid!", "Combo2"},
        {"refresh negative", "REFTIME = -1", "Data Refresh Interval is Invalid!", "Combo3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts all three intervals right first. Otherwise the empty trade interval of the first
        // case would be reported again in the cases after it.
        db().exec(QStringLiteral("update sysadm.parameter set TRADETIME = 1, RATETIME = 1, REFTIME = 2"));
        db().exec(QStringLiteral("update sysadm.parameter set ") + QString::fromLatin1(c.assignment));
        open();
        showActive();
        const QStringList before = row();
        // A valid change, so that a save going through despite the fault would show in the row.
        window->memberIdBox->setText(QStringLiteral("90001"));
        window->saveSettings();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        EXPECT_EQ(messages.messages[0].icon, msg::Icon::Information);
        EXPECT_EQ(QApplication::focusWidget(), window->findChild<QWidget*>(QString::fromLatin1(c.list)));
        EXPECT_EQ(row(), before) << "nothing written";
        // The recorder outlives the window of each case; left in place, this message would break
        // the count of one in the next.
        messages.clear();
    }
}

TEST_P(ParameterWindowTest, RateIntervalIsRefusedWhereItsColumnCannotHoldIt) {
    // The column as the program declares it holds the list's 1000 minutes.
    open();
    // 1000 is the largest entry of the rate list and the one that decides how wide the column must
    // be.
    choose(window->rateIntervalList, QStringLiteral("1000"));
    window->saveSettings();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Parameters Updated Successfully")});
    EXPECT_EQ(intervals(), QStringList{QStringLiteral("1|1000|2")});

    // A database whose RATETIME is still NUMBER(3,1) gets a message, not the database's error.
    db().exec(QStringLiteral("update sysadm.parameter set RATETIME = 1"));
    // Three digits with one after the point leave two before it, hence the limit of 99.9 in the
    // message. The row was set back to 1 first, because the 1000 saved above would not fit the
    // narrower type.
    schema::changeColumnType(db(), QStringLiteral("sysadm"), QStringLiteral("PARAMETER"),
                             db::Column::number(QStringLiteral("RATETIME"), 3, 1));
    messages.clear();
    // Opened anew after the change of type, so that the window meets the narrower column from the
    // start.
    open();
    showActive();
    const QStringList before = row();
    choose(window->rateIntervalList, QStringLiteral("1000"));
    window->saveSettings();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Rate Import Interval can be at most 99.9 Mins!"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(QApplication::focusWidget(), window->rateIntervalList);
    EXPECT_EQ(row(), before);

    // The same window saves once the choice fits, so a refusal leaves nothing behind that blocks
    // the next save. The refusal is still recorded, which is why only the last message is
    // compared.
    choose(window->rateIntervalList, QStringLiteral("10"));
    window->saveSettings();
    EXPECT_EQ(messages.messages.back().text, QStringLiteral("Parameters Updated Successfully"));
    EXPECT_EQ(intervals(), QStringList{QStringLiteral("1|10|2")});
}

BRENIT_DATABASE_TEST_SUITE(ParameterWindowTest);

}  // namespace
