/*
 * Runs a form that reads a filtered net position and sends it to the viewer, a text file or a
 * print command, and a second small form that shows two obligation figures. The first form's boxes
 * hold the filter, and each report read takes it afresh through filter(). Viewing keeps its result
 * in report_, while export and print both go through STTExport(), which must succeed before they
 * go on. The second form opens with empty boxes, which Form_Load() fills.
 */
#include "positions/ui/fonetpos.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/lookupdialog.h"
#include "core/ui/reportviewer.h"

namespace positions {

FONETPOS::FONETPOS(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Clientwise Net Position"), parent) {
    setObjectName(QStringLiteral("FONETPOS"));
    // Client codes are 15 characters wide.
    Text3 = controls::textBox(QStringLiteral("Text3"), 15);
    Command5 = controls::button(QStringLiteral("Command5"), QStringLiteral("F3"));
    Text4 = controls::textBox(QStringLiteral("Text4"));
    Text1 = controls::textBox(QStringLiteral("Text1"), 10);
    Text2 = controls::textBox(QStringLiteral("Text2"), 10);
    Text5 = controls::textBox(QStringLiteral("Text5"), 10);
    Text6 = controls::textBox(QStringLiteral("Text6"));
    Text7 = controls::textBox(QStringLiteral("Text7"), 10);
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Today's Trades Only"));
    Check2 = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Group Summary"));
    Check3 = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Include Option  MTM"));

    addRow(QStringLiteral("Client"), Text3, Command5);
    addBeside(QString(), Text4);
    addRow(QStringLiteral("Branch"), Text1);
    addBeside(QStringLiteral("Group"), Text2);
    addRow(QStringLiteral("Ctcl Short Userid"), Text5);
    addBeside(QStringLiteral("Ctcl Full Userid"), Text6);
    addRow(QStringLiteral("Neat Id"), Text7);
    addRow(QString(), Check1);
    addBeside(QString(), Check2);
    addRow(QString(), Check3);

    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("View(F11)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Dos Print(F12)"));
    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("Export(F7)"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(Command4);
    selectAllOnFocus({Text1, Text2, Text3});
    upperCase({Text1, Text2, Text3});
    enterMovesOn({Text1, Text2, Text3});
    // Focus events go to the box itself, so the form sees Text3 lose focus only through this
    // filter; eventFilter() then runs the client check.
    Text3->installEventFilter(this);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
}

// The optional tells "not set" from "set to an empty text": after setOutputFolder(), even with an
// empty string, the settings are no longer asked. printCommand() works the same way.
QString FONETPOS::outputFolder() const {
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

QString FONETPOS::printCommand() const {
    return printCommand_ ? *printCommand_ : core::AppSettings().printCommand();
}

// Starts from the globals and overwrites the nine fields that have a box here, so whatever else
// fromGlobals() sets stays as it was. The client name in Text4 takes no part. Texts go in as
// typed, without trimming.
NetPositionFilter FONETPOS::filter() const {
    NetPositionFilter f = NetPositionFilter::fromGlobals();
    f.client = Text3->text();
    f.branch = Text1->text();
    f.group = Text2->text();
    f.ctclShort = Text5->text();
    f.ctclFull = Text6->text();
    f.neatId = Text7->text();
    f.todayOnly = Check1->isChecked();
    f.groupSummary = Check2->isChecked();
    f.optionMtm = Check3->isChecked();
    return f;
}

bool FONETPOS::ShowSTTRep() {
    const core::BusyCursor busy;
    // Taken once, so that the read and the report's layout work from the same filter.
    const NetPositionFilter f = filter();
    try {
        report_ = netPositionReport(readNetPosition(database(), f), f);
    } catch (const db::DbError& e) {
        // Drops the report of an earlier run, so currentReport() cannot pass it off as the result
        // of this failed one.
        report_ = {};
        functions::ShowError(e.message());
        return false;
    }
    return true;
}

bool FONETPOS::STTExport() {
    // Written straight from the read: the report is not kept, only the viewer needs it whole.
    const core::BusyCursor busy;
    QString error;
    // The path is built just as Command2_Click() builds it, so the print command gets the file
    // written here. A failure comes back as false with its text in error.
    if (!exportNetPosition(database(), filter(), core::report::reportTextPath(outputFolder()), &error)) {
        functions::ShowError(error);
        return false;
    }
    return true;
}

void FONETPOS::Command1_Click() {
    if (!ShowSTTRep()) return;
    ui::FrmMG13 viewer(this);
    viewer.setReportSource(report_, printers_);
    viewer.setWindowTitle(netPositionViewerCaption());
    viewer.ViewReport();
    // Emitted before exec(), which blocks until the viewer is closed. The viewer lives on this
    // function's stack, so a receiver must not keep the pointer.
    emit viewerOpened(&viewer);
    viewer.exec();
}

// The file is written first and a failed export ends the step, so the command is not started on a
// report left from an earlier run.
void FONETPOS::Command2_Click() {
    if (!STTExport()) return;
    runLocal([this] {
        core::report::startPrintCommand(printCommand(), core::report::reportTextPath(outputFolder()));
        return core::Outcome();
    });
}

void FONETPOS::Command3_Click() {
    if (!STTExport()) return;
    msg::show(QStringLiteral("Report Exported Successfully"), QStringLiteral("Message"),
              msg::Icon::Information);
}

void FONETPOS::Command4_Click() {
    close();
}

void FONETPOS::Command5_Click() {
    ui::showLookup<ui::clienthelp>(database(), this);
    // The lookup hands its choice back through the global functions::clienthelp, not through a
    // return value, so the boxes are filled from there after the dialog call.
    Text3->setText(functions::clienthelp.v_client);
    Text4->setText(functions::clienthelp.v_clname);
}

// An empty code is accepted without a query. A known code fills in the client name; an unknown one
// brings the user back to the box after a message.
void FONETPOS::Text3_LostFocus() {
    const QString code = Text3->text();
    if (code.isEmpty()) return;
    try {
        if (!functions::PartyExists(database(), code)) {
            // The message box and the setFocus() after it move the focus, which can send Text3
            // another FocusOut. While checking_ is true eventFilter() passes over it; otherwise
            // the check could start again inside itself. It must therefore be set before the
            // message and cleared after setFocus().
            checking_ = true;
            msg::show(QStringLiteral("Invalid Client Code!"), QStringLiteral("Validate"),
                      msg::Icon::Information);
            Text3->setFocus();
            checking_ = false;
            return;
        }
        Text4->setText(functions::GetPartyName(database(), code));
    } catch (const db::DbError& e) {
        checking_ = false;
        functions::ShowError(e.message());
    }
}

// The check runs before Text3 handles the event itself. The event then goes on to the base class
// in every case, so the box still gets its normal focus handling.
bool FONETPOS::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text3 && event->type() == QEvent::FocusOut && !checking_) Text3_LostFocus();
    return ui::Form::eventFilter(watched, event);
}

FUT_OPT_OBLI::FUT_OPT_OBLI(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Obligation"), parent) {
    setObjectName(QStringLiteral("FUT_OPT_OBLI"));
    Text1 = controls::textBox(QStringLiteral("Text1"));
    Text2 = controls::textBox(QStringLiteral("Text2"));
    Text1->setReadOnly(true);
    Text2->setReadOnly(true);
    Text1->setAlignment(Qt::AlignRight);
    Text2->setAlignment(Qt::AlignRight);
    addRow(QStringLiteral("Future"), Text1);
    addRow(QStringLiteral("Option"), Text2);
}

void FUT_OPT_OBLI::Form_Load() {
    const core::BusyCursor busy;
    try {
        // The global dates are texts with the day first: "05-03-2024" becomes 5 March 2024, and a
        // text of another shape gives an invalid QDate. This box is set before the options are
        // read, so a failure there leaves the futures figure on screen.
        Text1->setText(
            obligationText(futuresObligation(database(), QDate::fromString(functions::gCurDate, "dd-MM-yyyy"),
                                             QDate::fromString(functions::gPClosDate, "dd-MM-yyyy"))));
        Text2->setText(obligationText(optionsObligation(database())));
    } catch (const db::DbError& e) {
        functions::ShowError(e.message());
    }
}

}  // namespace positions
