#pragma once

#include "core/ui/importwindow.h"
#include "imports/market/closingprice.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "Bhav Copy From NSE": the exchange's end-of-day price files into the price tables, and the
// previous closing date (gPClosDate and the settings row) moved to the trade date. A file type
// or option whose reader the program does not have yet is shown disabled.
class bhavcopyclosprice final : public ui::ImportWindow {
    Q_OBJECT
public:
    explicit bhavcopyclosprice(db::Database& db, QWidget* parent = nullptr);
    bhavcopyclosprice(db::Database& db, closingprice::Readers readers, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;         // "File Type"
    QComboBox* Combo1 = nullptr;      // the file type, from the list only
    QLabel* Label2 = nullptr;         // "Trade Date"
    QLineEdit* Text1 = nullptr;       // the trade date, dd-mm-yyyy, checked on leaving
    QCheckBox* Check2 = nullptr;      // "Using Loader"
    QLabel* Label3 = nullptr;         // "File Name"
    QLineEdit* Text2 = nullptr;       // the file name
    QToolButton* Command1 = nullptr;  // browse
    QCheckBox* Check1 = nullptr;      // "Delete For The Day"
    QCheckBox* Check3 = nullptr;      // "Import For Open Interest"
    QLabel* Label4 = nullptr;         // names the counter
    QLineEdit* Text3 = nullptr;       // the counter, read-only
    QPushButton* Command2 = nullptr;  // "Import(F9)"
    QPushButton* Command3 = nullptr;  // "Exit(Esc)"
    QAction* m_import = nullptr;      // Options > Import (F9)
    QAction* m_exit = nullptr;        // Options > Exit

public slots:
    void Form_Load();
    void Command1_Click();
    void Check1_Click();
    void Command2_Click();
    void Command3_Click();
    void m_import_Click();
    void m_exit_Click();

private:
    closingprice::Request request() const;

    closingprice::Readers readers_;
};

}  // namespace market
