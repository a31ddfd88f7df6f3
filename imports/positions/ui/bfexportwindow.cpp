/*
 * Exports the BF positions of one date from another database to a text file. Connecting comes
 * first: it stores the connection in other_ and enables the Export button. The export then checks
 * the date and file boxes, runs the transfer on that connection and shows the number of records.
 * The start date is not set by the constructor but by setStartValues(), which the code opening the
 * window has to call.
 */
#include "imports/positions/ui/bfexportwindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "imports/positions/bftransfer.h"
#include "imports/positions/transferfile.h"

namespace positions {

BfExportWindow::BfExportWindow(db::Database& db, const QString& settingsFile, QWidget* parent)
    : ui::Form(db, QStringLiteral("BF Position Export"), parent), settingsFile_(settingsFile) {
    setObjectName(QStringLiteral("bf_export"));
    // Closing the window destroys it, so it must be created with new, and a plain pointer to it
    // must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    databaseBox = controls::textBox(QStringLiteral("Text4"));
    connectButton = controls::button(QStringLiteral("Command3"), QStringLiteral("Connect"));
    // In a dialog, Enter can press an auto-default button; switched off, Enter in a text box does
    // not start a connection.
    connectButton->setAutoDefault(false);
    addRow(QStringLiteral("Database"), databaseBox, connectButton);
    dateBox = controls::dateBox(QStringLiteral("Text1"));
    addRow(QStringLiteral("Position On"), dateBox);
    fileBox = controls::pathBox(QStringLiteral("Text2"));
    addRow(QStringLiteral("Export File"), fileBox);
    recordsLabel = controls::label(QStringLiteral("Text3"), QString());
    recordsLabel->setFrameShape(QFrame::Panel);
    recordsLabel->setFrameShadow(QFrame::Sunken);
    addRow(QStringLiteral("Records"), recordsLabel);
    billingFrame = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("Billing Pattern"));
    dailyOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Daily"), true);
    monthlyOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Monthly"));
    auto* billing = new QHBoxLayout(billingFrame);
    billing->addWidget(dailyOption);
    billing->addWidget(monthlyOption);
    addWide(billingFrame);
    exportButton = addButton(QStringLiteral("Command1"), QStringLiteral("E&xport"));
    // Stays disabled until connectDatabase() first succeeds; nothing here disables it again.
    exportButton->setEnabled(false);
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    connect(connectButton, &QPushButton::clicked, this, &BfExportWindow::connectDatabase);
    connect(exportButton, &QPushButton::clicked, this, &BfExportWindow::exportPositions);
    connect(exitButton, &QPushButton::clicked, this, &BfExportWindow::exitWindow);
}

BfExportWindow::~BfExportWindow() = default;

void BfExportWindow::setStartValues() {
    dateBox->setText(dates::toText(core::Clock::current().today()));
}

// An empty profile does nothing. A failed attempt shows its messages and returns before other_ is
// touched, so an earlier connection stays in use and Export stays enabled.
void BfExportWindow::connectDatabase() {
    const QString profile = databaseBox->text();
    if (profile.isEmpty()) return;
    core::Outcome outcome;
    std::unique_ptr<db::Database> connected = transfer::connectOtherDatabase(settingsFile_, profile, outcome);
    if (!connected) {
        core::showMessages(outcome);
        return;
    }
    // Replaces the connection of an earlier Connect, so the next export reads from the newly named
    // database.
    other_ = std::move(connected);
    msg::show(QStringLiteral("Successfully Connected to ") + profile, QStringLiteral("Message"),
              msg::Icon::Information);
    exportButton->setEnabled(true);
}

void BfExportWindow::exportPositions() {
    // The button is disabled until there is a connection; this covers a call that does not come
    // from the button.
    if (other_ == nullptr) return;
    if (dateBox->text().isEmpty()) {
        msg::show(QStringLiteral("Date is Missing!"), QStringLiteral("Validate"), msg::Icon::Information);
        return;
    }
    if (fileBox->text().isEmpty()) {
        msg::show(QStringLiteral("Export File is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        return;
    }
    // Parsed only after the empty checks, so a missing date and an unreadable one get different
    // messages.
    const QDate day = dates::fromText(dateBox->text());
    if (!day.isValid()) {
        functions::ShowError(QStringLiteral("The date %1 is not a date (dd-mm-yyyy).").arg(dateBox->text()));
        return;
    }
    const QString file = fileBox->text();
    // The positions of one date are few: the export runs on the window's own connection to the
    // other database, at once.
    runLocal([&] {
        core::Outcome outcome = bf::exportPositions(*other_, day, file, core::Progress::none());
        // A result without a record count shows as 0. If the export throws, this line is skipped
        // and the label keeps its former number.
        recordsLabel->setText(QString::number(outcome.records.value_or(0)));
        return outcome;
    });
}

void BfExportWindow::exitWindow() {
    // Because of WA_DeleteOnClose this also ends the object and the connection it holds, once
    // control returns to the event loop.
    close();
}

}  // namespace positions
