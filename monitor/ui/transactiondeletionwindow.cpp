/*
 * Takes a date, asks for confirmation and deletes that date's trades in a job. The checks run from
 * the cheapest to the question, and only a Yes reaches TransactionDeletion.
 */
#include "monitor/ui/transactiondeletionwindow.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/base/messagesink.h"
#include "core/dates.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/widgetfunctions.h"
#include "monitor/trades/transactiondeletion.h"

namespace monitor {

TransactionDeletionWindow::TransactionDeletionWindow(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Transaction Deletion"), parent) {
    setObjectName(QStringLiteral("trxndlt"));
    // Qt deletes the window once its close is accepted, so a plain pointer to it must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    dateBox = controls::dateBox(QStringLiteral("Text1"));
    addRow(QStringLiteral("Transaction Date"), dateBox);
    deleteButton = addButton(QStringLiteral("Command1"), QStringLiteral("&Delete"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    connect(deleteButton, &QPushButton::clicked, this, &TransactionDeletionWindow::deleteTransactions);
    connect(exitButton, &QPushButton::clicked, this, &TransactionDeletionWindow::exitWindow);
}

void TransactionDeletionWindow::deleteTransactions() {
    if (dateBox->text().isEmpty() || isRunningJob()) return;
    // A text that is no date is told ("Invalid Date") and nothing is deleted.
    functions::CheckDateBox(dateBox);
    const QDate day = dates::fromText(dateBox->text());
    // The check above hands nothing back here, so the text is parsed and tested again before a
    // date is used.
    if (!day.isValid()) return;
    // Asked before the deletion's transaction opens.
    if (msg::show(TransactionDeletion::question(day), QStringLiteral("Confirm"), msg::Icon::Question,
                  msg::Buttons::YesNo) != msg::Answer::Yes)
        return;
    // The date is captured by value: the job deletes the day that was confirmed, whatever the box
    // holds by then.
    runJob([day](db::Database& db, core::Progress&) { return TransactionDeletion(db).run(day); });
}

void TransactionDeletionWindow::exitWindow() {
    close();
}

}  // namespace monitor
