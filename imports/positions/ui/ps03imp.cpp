/*
 * Collects the input for a position file import and starts it through the ps03 classes. The button
 * and the menu entry share one handler, which checks the date, builds a request, runs the precheck
 * directly on the window's database and, if it is not refused, passes a copy of the request to
 * runImport. The lookup hands its pick over through a global, not through a return value.
 */
#include "imports/positions/ui/ps03imp.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <exception>

#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/ui/controls.h"
#include "core/ui/lookupdialog.h"

namespace positions {

PS03Imp::PS03Imp(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Position File Import"), parent) {
    // The control numbers do not follow the order on screen: Text3 is the date, Text1 the file,
    // Text4 the PRO code and Text2 the record counter. Check them against the captions here before
    // using one elsewhere.
    Text3 = addDateBox(QStringLiteral("Date"), QStringLiteral("Text3"));
    Text1 = addFileBox(QStringLiteral("File"), QStringLiteral("Text1"));
    Command1 = addBrowseButton(QStringLiteral("Command1"), kOpenFileTitle,
                               QStringLiteral("CSV Files (*.csv);;All Files (*.*)"));
    Command1->setToolTip(QStringLiteral("File To Import"));
    Text4 = controls::textBox(QStringLiteral("Text4"), 15);
    Command4 = controls::browseButton(QStringLiteral("Command4"), QStringLiteral("Client List"));
    Command4->setText(QString());
    Command4->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    addRow(QStringLiteral("PRO Code"), Text4, Command4);
    Text2 = addCounter(QStringLiteral("Text2"));
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Delete Only"));
    addRow(QString(), Check1);
    Check2 = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Exclude PRO"));
    addRow(QString(), Check2);
    Command2 = addImportButton(QStringLiteral("Import(F9)"), QStringLiteral("Command2"));
    // "Exit(Esc)" names the key only: this window does not bind it.
    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("Exit(Esc)"));
    QMenu* options = addMenu(QStringLiteral("&Options"));
    // The F9 shortcut sits on this action, whose handler forwards to the button's handler, so the
    // key and the button run the same steps.
    m_import =
        addMenuEntry(options, QStringLiteral("Import"), QStringLiteral("m_import"), QKeySequence(Qt::Key_F9));
    m_exit = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    connect(Command1, &QToolButton::clicked, this, &PS03Imp::Command1_Click);
    connect(Command4, &QToolButton::clicked, this, &PS03Imp::Command4_Click);
    connect(Command2, &QPushButton::clicked, this, &PS03Imp::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &PS03Imp::Command3_Click);
    connect(m_import, &QAction::triggered, this, &PS03Imp::m_import_Click);
    connect(m_exit, &QAction::triggered, this, &PS03Imp::m_exit_Click);
}

void PS03Imp::Form_Load() {
    // Fills in the clock's date, which the user can change; request() takes the business date from
    // gCurDate instead.
    Text3->setText(dates::toText(core::Clock::current().today()));
}

void PS03Imp::Command1_Click() {
    browseForFile();
}

void PS03Imp::Command4_Click() {
    // The picked code is read from the shared functions::clienthelp only when the lookup reports
    // success. Without that test, a cancelled lookup could put a code left from an earlier pick
    // into the box.
    if (ui::showLookup<ui::clienthelp>(database(), this)) Text4->setText(functions::clienthelp.v_client);
}

ps03::Request PS03Imp::request() const {
    // Date, file and code go in as the text typed; nothing is parsed or trimmed here, so that is
    // left to whoever receives the request.
    ps03::Request request;
    request.positionDate = Text3->text();
    request.fileName = Text1->text();
    request.proCode = Text4->text();
    request.deleteOnly = Check1->isChecked();
    request.excludePro = Check2->isChecked();
    request.businessDate = functions::gCurDate;
    request.previousClosDate = functions::gPClosDate;
    request.memberId = functions::gMemberId;
    return request;
}

void PS03Imp::Command2_Click() {
    // The menu entry reaches here whatever the state of the button: the date is checked again.
    if (isImporting() || !checkDateBeforeImport()) return;
    ps03::Request wanted = request();
    ps03::Precheck check;
    // The precheck is called directly and not through runRead, so its exceptions have to be caught
    // here: Qt does not support letting one escape from a slot into the event loop. After an error
    // nothing has been handed to runImport.
    try {
        check = ps03::PositionFileImport(database()).precheck(wanted);
    } catch (const std::exception& e) {
        functions::ShowError(e);
        return;
    }
    // Tested before the question, so a refused request ends without asking about replacement.
    if (check.refusal) {
        core::showMessages(*check.refusal);
        return;
    }
    // Asked before the import's transaction opens.
    if (check.alreadyImported)
        wanted.replaceImported = msg::show(ps03::PositionFileImport::kAlreadyImported, QString(),
                                           msg::Icon::None, msg::Buttons::YesNo) == msg::Answer::Yes;
    // Answering No does not stop here: the job still starts, with replaceImported false, and run()
    // decides what that means. The request is captured by value because it is a local of this
    // method.
    runImport([wanted](db::Database& db, core::Progress& progress) {
        return ps03::PositionFileImport(db).run(wanted, progress);
    });
}

void PS03Imp::m_import_Click() {
    Command2_Click();
}

void PS03Imp::Command3_Click() {
    close();
}

void PS03Imp::m_exit_Click() {
    // Goes through the button's handler, so a step added to leaving the window there applies to
    // the menu entry too.
    Command3_Click();
}

}  // namespace positions
