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
class ClosingPriceImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::ClosingPriceImportWindow";

    explicit ClosingPriceImportWindow(db::Database& db, QWidget* parent = nullptr);
    ClosingPriceImportWindow(db::Database& db, closingprice::Readers readers, QWidget* parent = nullptr);

    QLabel* fileTypeLabel = nullptr;         // "File Type"
    QComboBox* fileTypeList = nullptr;       // the file type, from the list only
    QLabel* tradeDateLabel = nullptr;        // "Trade Date"
    QLineEdit* tradeDateBox = nullptr;       // the trade date, dd-mm-yyyy, checked on leaving
    QCheckBox* usingLoaderCheck = nullptr;   // "Using Loader"
    QLabel* fileNameLabel = nullptr;         // "File Name"
    QLineEdit* fileNameBox = nullptr;        // the file name
    QToolButton* browseButton = nullptr;     // browse
    QCheckBox* deleteForDayCheck = nullptr;  // "Delete For The Day"
    QCheckBox* openInterestCheck = nullptr;  // "Import For Open Interest"
    QLabel* counterLabel = nullptr;          // names the counter
    QLineEdit* counterBox = nullptr;         // the counter, read-only
    QPushButton* importButton = nullptr;     // "Import(F9)"
    QPushButton* exitButton = nullptr;       // "Exit(Esc)"
    QAction* importAction = nullptr;         // Options > Import (F9)
    QAction* exitAction = nullptr;           // Options > Exit

    void setStartValues();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &ClosingPriceImportWindow::setStartValues;

public slots:
    void browseFile();
    void showCounterCaption();
    void importFile();
    void exitWindow();

private:
    closingprice::Request request() const;

    closingprice::Readers readers_;
};

}  // namespace market
