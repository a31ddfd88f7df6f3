/*
 * Lets the user choose which trades go into a client-wise net position report, then view, print or
 * export it. The constructor builds the controls and ties the buttons to their actions. The report
 * itself comes from reportRead(), which packs the current state of the controls into a filter and
 * hands back a function that streams the rows. The client code can be typed, and is then checked
 * on leaving its box, or picked from a lookup; both ways fill in the client name, which is for
 * display and takes no part in the filter.
 */
#include "positions/ui/clientnetpositionwindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/base/messagesink.h"
#include "core/functions.h"
#include "core/ui/controls.h"
#include "core/ui/lookupdialog.h"

namespace positions {

ClientNetPositionWindow::ClientNetPositionWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Clientwise Net Position"), parent) {
    setObjectName(QStringLiteral("FONETPOS"));
    // Client codes are 15 characters wide.
    clientBox = controls::clientCodeBox(QStringLiteral("Text3"));
    clientLookupButton = controls::button(QStringLiteral("Command5"), QStringLiteral("F3"));
    clientNameBox = controls::textBox(QStringLiteral("Text4"));
    branchBox = controls::textBox(QStringLiteral("Text1"), 10);
    groupBox = controls::textBox(QStringLiteral("Text2"), 10);
    ctclShortIdBox = controls::textBox(QStringLiteral("Text5"), 10);
    ctclFullIdBox = controls::textBox(QStringLiteral("Text6"));
    neatIdBox = controls::textBox(QStringLiteral("Text7"), 10);
    todayOnlyCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Today's Trades Only"));
    groupSummaryCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Group Summary"));
    optionMtmCheck = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Include Option  MTM"));

    addRow(QStringLiteral("Client"), clientBox, clientLookupButton);
    addBeside(QString(), clientNameBox);
    addRow(QStringLiteral("Branch"), branchBox);
    addBeside(QStringLiteral("Group"), groupBox);
    addRow(QStringLiteral("Ctcl Short Userid"), ctclShortIdBox);
    addBeside(QStringLiteral("Ctcl Full Userid"), ctclFullIdBox);
    addRow(QStringLiteral("Neat Id"), neatIdBox);
    addRow(QString(), todayOnlyCheck);
    addBeside(QString(), groupSummaryCheck);
    addRow(QString(), optionMtmCheck);

    viewButton = addButton(QStringLiteral("Command1"), QStringLiteral("View(F11)"));
    dosPrintButton = addButton(QStringLiteral("Command2"), QStringLiteral("Dos Print(F12)"));
    exportButton = addButton(QStringLiteral("Command3"), QStringLiteral("Export(F7)"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(exitButton);
    // The Ctcl and Neat Id boxes are left out of these three lists, so they get none of this
    // handling here.
    selectAllOnFocus({branchBox, groupBox, clientBox});
    upperCase({branchBox, groupBox, clientBox});
    enterMovesOn({branchBox, groupBox, clientBox});
    // The check waits until the box is left, so a half-typed code is not looked up.
    onLeave(clientBox, [this] { checkClient(); });

    // Passing this as the context object makes Qt drop the connections when the window is
    // destroyed, so no lambda runs on a dead window.
    connect(viewButton, &QPushButton::clicked, this, [this] { viewReport(); });
    connect(dosPrintButton, &QPushButton::clicked, this, [this] { dosPrint(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportReport(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(clientLookupButton, &QPushButton::clicked, this, [this] { pickClient(); });
}

// Starts from the global settings and then overwrites the fields that have a control here; the
// assignments must come second or the user's choices would be lost. Texts are taken as they stand,
// empty ones included.
NetPositionFilter ClientNetPositionWindow::filter() const {
    NetPositionFilter f = NetPositionFilter::fromGlobals();
    f.client = clientBox->text();
    f.branch = branchBox->text();
    f.group = groupBox->text();
    f.ctclShort = ctclShortIdBox->text();
    f.ctclFull = ctclFullIdBox->text();
    f.neatId = neatIdBox->text();
    f.todayOnly = todayOnlyCheck->isChecked();
    f.groupSummary = groupSummaryCheck->isChecked();
    f.optionMtm = optionMtmCheck->isChecked();
    return f;
}

ui::ReportWindow::ReportRead ClientNetPositionWindow::reportRead() {
    // The filter is captured by value when this function is called, so later edits in the window
    // do not affect a read already handed out. The lambda touches no widget and uses the database
    // it is given, not the window's own.
    return [f = filter()](db::Database& db, core::report::ReportSink& report) {
        streamNetPosition(db, f, report);
    };
}

// The argument is ignored: the caption is the same whatever the caller passes.
QString ClientNetPositionWindow::viewerCaption(const QString&) const {
    return netPositionViewerCaption();
}

void ClientNetPositionWindow::exportReport() {
    // A false result ends the export without the success message.
    if (!writeReportText()) return;
    msg::show(QStringLiteral("Report Exported Successfully"), QStringLiteral("Message"),
              msg::Icon::Information);
}

void ClientNetPositionWindow::pickClient() {
    // Closing the lookup without a pick empties the client code and leaves the name.
    const std::optional<core::PickedRow> client = ui::showLookup(database(), core::clientLookup(), this);
    clientBox->setText(client ? client->text(core::ClientLookupColumn::Code) : QString());
    // Code and name come from the same picked row, so they agree without another database read.
    if (client) clientNameBox->setText(client->text(core::ClientLookupColumn::Name));
}

void ClientNetPositionWindow::checkClient() {
    const QString code = clientBox->text();
    // An empty code is accepted without a lookup, and the name box keeps its text.
    if (code.isEmpty()) return;
    bool known = false;
    QString name;
    // The lambda writes its results to the locals by reference, and the name is fetched only for a
    // code that exists. If the read fails, the method stops before testing known, so a database
    // error is not reported as an invalid code.
    if (!runRead([&](db::Database& db) {
            known = functions::PartyExists(db, code);
            if (known) name = functions::GetPartyName(db, code);
            return core::Outcome();
        }))
        return;
    if (!known) {
        msg::show(QStringLiteral("Invalid Client Code!"), QStringLiteral("Validate"), msg::Icon::Information);
        // The rejected code stays in the box for correction, and leaving the box again repeats the
        // check. The name box is not updated on this path.
        clientBox->setFocus();
        return;
    }
    clientNameBox->setText(name);
}

}  // namespace positions
