#pragma once

#include <QString>
#include <optional>

#include "core/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace ui {
class GridView;
}

namespace trades {

// "Trade Details": the normal trades of the business date the program started on
// (trades/tradedetails.h), narrowed by the Code, User Id and CTCL Id boxes, in a grid that fills
// the window. Modal and maximised.
//
// Part of the design and never shown: "Export Excel" (the grid as TradeDetailReport.xlsx, sheet
// "TradeDetail"), the exchange list with its label, "Export CSV" and "Export Text" (the currency
// segment's trade detail export, trades/currencytradedetailexport.h, of the exchange list's text
// over the day in the hidden date box `Text2`) and that date box.
class TradeDetailWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "trades::Trade_Detail";
    static constexpr int kOpeningRows = 12;
    static constexpr int kDesignedRows = 10;

    explicit TradeDetailWindow(db::Database& db, QWidget* parent = nullptr);

    QPushButton* showButton = nullptr;   // Command1
    QPushButton* exitButton = nullptr;   // Command2
    QPushButton* excelButton = nullptr;  // Command3, hidden
    QLabel* exchangeLabel = nullptr;     // Label3, hidden
    QComboBox* exchangeList = nullptr;   // Combo1, hidden
    QPushButton* csvButton = nullptr;    // Command4, hidden
    QPushButton* textButton = nullptr;   // Command5, hidden
    ui::GridView* tradeGrid = nullptr;   // Grid1
    QLineEdit* clientCodeBox = nullptr;  // Text1 "Code"
    QLineEdit* exportDateBox = nullptr;  // Text2, hidden
    QLineEdit* userIdBox = nullptr;      // Text3
    QLineEdit* ctclIdBox = nullptr;      // Text4
    QMenu* optionsMenu = nullptr;

    // Show(F8): the list afresh.
    void showTrades();
    // The hidden buttons' work.
    bool exportExcel();
    bool exportCurrencyCsv();
    bool exportCurrencyText();

    // Set by tests in place of the settings file's output folder and the settings file itself.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    void setSettingsFile(const QString& file) { settingsFile_ = file; }
    QString outputFolder() const;

private:
    bool exportCurrency(bool csv);

    std::optional<QString> outputFolder_;
    QString settingsFile_;
};

}  // namespace trades
