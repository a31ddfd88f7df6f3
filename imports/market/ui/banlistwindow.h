#pragma once

#include <optional>

#include "core/downloader.h"
#include "core/ui/form.h"
#include "imports/market/banliststore.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ui {
class GridView;
}  // namespace ui

namespace market {

// "Symbol in BAN Period": the editable list of securities in the exchange's F&O ban period
// (SYSADM.SYMBOL_BAN), saved as it stands or fetched from the web first ("Read Direct From Web"),
// and the trades in them: "Show All" lists the F&O trades in every banned symbol (of the client
// in "Code" when one is typed) with their net quantity; a click on a listed symbol lists its cash
// trades. Esc presses Exit; F9 stands in the Save caption only.
class BanListWindow final : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::BanListWindow";
    static constexpr int kListRows = 500;
    static constexpr int kTradeRows = 15;

    explicit BanListWindow(db::Database& db, QWidget* parent = nullptr);

    ui::GridView* symbolGrid = nullptr;    // Grid1, "Symbol"
    QCheckBox* fromWebCheck = nullptr;     // "Read Direct From Web"
    QPushButton* saveButton = nullptr;     // "Save(F9)"
    QPushButton* showAllButton = nullptr;  // "Show All"
    QPushButton* exitButton = nullptr;     // "Exit(Esc)"
    QLineEdit* clientBox = nullptr;        // Text1, "Code"
    ui::GridView* tradeGrid = nullptr;     // Grid2, the trades
    QLineEdit* netQtyBox = nullptr;        // Text2, "Net Qty."

    // Where fetches go and come from; the settings file's when not set (tests set it).
    std::optional<core::DownloadSettings> downloads;

    // Makes the tables when the database lacks them and fills the list from the table.
    void loadSymbols();
    static constexpr auto kOpeningStep = &BanListWindow::loadSymbols;

public slots:
    void saveSymbols();
    void showAllTrades();
    void showSymbolTrades(int row);
    void exitWindow();

private:
    void showTrades(const QList<banlist::BannedTrade>& trades);
};

}  // namespace market
