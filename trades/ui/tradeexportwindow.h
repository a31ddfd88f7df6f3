#pragma once

#include <QString>
#include <optional>

#include "core/ui/form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QMenu;

namespace ui {
class PathBox;
}

namespace trades {

// "Trade File Export": the trades of one trade date written as the trade export file
// (trades/tradeexport.h), by default Trade_ddmmyyyy.txt in the output folder. The client code box
// (`Text2`) is part of the window's design but never shown.
class TradeExportWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "trades::TradeExp";

    explicit TradeExportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* tradeDateBox = nullptr;   // Text1, dd-mm-yyyy
    QLineEdit* clientCodeBox = nullptr;  // Text2, hidden
    QLineEdit* orgCodeBox = nullptr;     // Text3
    QLineEdit* userIdBox = nullptr;      // Text4
    ui::PathBox* fileNameBox = nullptr;  // Text5, keeps the case typed
    QPushButton* exportButton = nullptr;
    QPushButton* exitButton = nullptr;
    QLineEdit* recordsBox = nullptr;  // Text6, locked
    QCheckBox* manualOnlyBox = nullptr;
    QMenu* optionsMenu = nullptr;

    // Opening step: today's date and its file name.
    void Form_Load();
    // Leaving the date box: the date normalised and the file name rebuilt, or "Invalid Date".
    void checkTradeDate();
    // Export(F9): runs the export as a job; false when it did not start.
    bool exportTrades();

    // Set by tests in place of the settings file's output folder.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const;

private:
    void rebuildFileName();

    std::optional<QString> outputFolder_;
};

}  // namespace trades
