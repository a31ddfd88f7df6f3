#pragma once

#include "core/ui/form.h"

class QLineEdit;
class QPushButton;

namespace monitor {

// "Transaction Deletion": the imported exchange trades of one date deleted and its day table
// emptied (monitor/trades/transactiondeletion.h), after a question. No menu opens it.
class TransactionDeletionWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "monitor::trxndlt";

    explicit TransactionDeletionWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* dateBox = nullptr;         // "Transaction Date", dd-mm-yyyy, checked on leaving
    QPushButton* deleteButton = nullptr;  // "&Delete"
    QPushButton* exitButton = nullptr;    // "&Exit"

public slots:
    void deleteTransactions();
    void exitWindow();
};

}  // namespace monitor
