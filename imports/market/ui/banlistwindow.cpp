/*
 * Shows and saves the list of banned symbols and lists the trades made in them. Opening fills the
 * symbol grid from the table; saving sends all its cells to a job and, if a list was fetched, puts
 * that list back into the grid. The two trade views read through BanListStore and share
 * showTrades, which fills the lower grid. The reads fill local variables that are used as soon as
 * the call returns, while the save hands its result over through shared storage.
 */
#include "imports/market/ui/banlistwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "core/appsettings.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "imports/market/banlist.h"
#include "imports/market/banlistfile.h"

namespace market {

namespace {

// The order must match the values that showTrades appends: eight columns, with quantity and rate
// third and fourth as numbers.
QList<ui::GridColumn> tradeColumns() {
    const auto text = [](const char* caption, int width) {
        return ui::GridColumn{.caption = QString::fromLatin1(caption), .width = width};
    };
    const auto number = [](const char* caption, int width) {
        return ui::GridColumn{
            .caption = QString::fromLatin1(caption), .kind = ui::GridKind::Number, .width = width};
    };
    return {text("Code", 80),    text("Symbol", 160), number("Qty", 70),    number("Mkt Rate", 80),
            text("User ID", 70), text("TradeNo", 80), text("OrderNo", 110), text("Trade Time", 130)};
}

}  // namespace

BanListWindow::BanListWindow(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Symbol in BAN Period"), parent) {
    setObjectName(QStringLiteral("Symbol_BAN"));
    // The window deletes itself when it is closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    symbolGrid = controls::gridView(QStringLiteral("Grid1"));
    symbolGrid->grid()->setColumns({ui::GridColumn{.caption = QStringLiteral("Symbol"),
                                                   .width = 120,
                                                   .editable = true,
                                                   .upperCase = true,
                                                   .maxLength = banlist::kSymbolWidth}});
    symbolGrid->setFixedWidth(190);
    addWide(symbolGrid);
    fromWebCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Read Direct From Web"));
    addRow(QString(), fromWebCheck);
    clientBox = controls::textBox(QStringLiteral("Text1"));
    upperCase({clientBox});
    addRow(QStringLiteral("Code"), clientBox)->setObjectName(QStringLiteral("Label1"));
    tradeGrid = controls::gridView(QStringLiteral("Grid2"));
    tradeGrid->grid()->setColumns(tradeColumns());
    // Starts at the same minimum that showTrades keeps, so the grid does not shrink with the first
    // result.
    tradeGrid->grid()->setRowCount(kTradeRows);
    addWide(tradeGrid);
    netQtyBox = controls::textBox(QStringLiteral("Text2"));
    netQtyBox->setReadOnly(true);
    addRow(QStringLiteral("Net Qty."), netQtyBox)->setObjectName(QStringLiteral("Label2"));
    saveButton = addButton(QStringLiteral("Command1"), QStringLiteral("Save(F9)"));
    showAllButton = addButton(QStringLiteral("Command2"), QStringLiteral("Show All"));
    exitButton = addButton(QStringLiteral("Command3"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(exitButton);
    resize(760, 620);

    connect(saveButton, &QPushButton::clicked, this, &BanListWindow::saveSymbols);
    connect(showAllButton, &QPushButton::clicked, this, &BanListWindow::showAllTrades);
    connect(exitButton, &QPushButton::clicked, this, &BanListWindow::exitWindow);
    // The column is dropped, since the row alone identifies the symbol.
    connect(symbolGrid, &ui::GridView::cellClicked, this, [this](int row, int) { showSymbolTrades(row); });
}

void BanListWindow::loadSymbols() {
    QStringList symbols;
    // The lambda fills a local variable by reference, and the grid is filled from it right after
    // the call.
    runOpeningRead([&](db::Database& db) {
        banlist::BanListStore store(db);
        // Must come before symbols(), which would otherwise read a table that a new database does
        // not have yet.
        store.ensureTables();
        symbols = store.symbols();
        return core::Outcome();
    });
    ui::GridModel* grid = symbolGrid->grid();
    grid->clear();
    // Leaves blank rows for typing: 120 symbols give 500 rows with 380 free, while 600 symbols
    // give exactly 600.
    grid->setRowCount(qMax(kListRows, int(symbols.size())));
    for (int row = 0; row < symbols.size(); ++row) grid->setText(row, 0, symbols[row]);
}

void BanListWindow::saveSymbols() {
    if (isRunningJob()) return;
    // A symbol still being typed sits in the cell editor. Without this step it would be missing
    // from the cells read below.
    symbolGrid->commitEdit();
    banlist::SaveRequest request;
    const ui::GridModel* grid = symbolGrid->grid();
    // Blank rows are sent too, so a list of 120 symbols arrives as 500 cells, most of them empty.
    for (int row = 0; row < grid->rowCount(); ++row) request.cells << grid->text(row, 0);
    request.fromWeb = fromWebCheck->isChecked();
    // The settings file is read anew for each save unless the member is set, so a changed setting
    // applies without reopening the window.
    request.downloads = downloads ? *downloads : core::DownloadSettings::fromSettings(core::AppSettings());
    // Carries the fetched list from the job to the finishing step. Both lambdas share ownership,
    // so it outlives this method. An empty optional means that nothing was fetched.
    auto fetched = std::make_shared<std::optional<QStringList>>();
    runJob(
        [request, fetched](db::Database& db, core::Progress&) {
            banlist::SaveResult result = banlist::saveBanList(db, request);
            *fetched = result.fetched;
            return result.outcome;
        },
        [this, fetched](const core::Outcome&) {
            // Without a fetched list the grid keeps what the user typed. A fetched list with no
            // entries is a different case and empties the grid.
            if (!*fetched) return;
            // The fetched list, row for row.
            ui::GridModel* list = symbolGrid->grid();
            list->clear();
            // The 500-row minimum of loadSymbols is not applied here: 30 fetched symbols give 30
            // rows.
            list->setRowCount(int((*fetched)->size()));
            for (int row = 0; row < (*fetched)->size(); ++row) list->setText(row, 0, (**fetched)[row]);
        });
}

// If the read fails, the method returns early and both the trade grid and the net quantity keep
// their previous contents.
void BanListWindow::showAllTrades() {
    const QString client = clientBox->text().trimmed();
    QList<banlist::BannedTrade> trades;
    if (!runRead([&trades, client](db::Database& db) {
            trades = banlist::BanListStore(db).bannedTrades(client);
            return core::Outcome{};
        }))
        return;
    showTrades(trades);
    // Computed from the very list that is shown, so the total and the rows agree.
    netQtyBox->setText(QString::fromStdString(banlist::netQuantity(trades).toShortString()));
}

void BanListWindow::showSymbolTrades(int row) {
    const QString symbol = symbolGrid->grid()->text(row, 0).trimmed();
    // A click on one of the blank rows leaves the trades on display as they are.
    if (symbol.isEmpty()) return;
    // The net quantity stays that of the last "Show All".
    QList<banlist::BannedTrade> trades;
    if (runRead([&trades, symbol](db::Database& db) {
            trades = banlist::BanListStore(db).cashTrades(symbol);
            return core::Outcome{};
        }))
        showTrades(trades);
}

void BanListWindow::showTrades(const QList<banlist::BannedTrade>& trades) {
    QList<QVariantList> rows;
    rows.reserve(trades.size());
    for (const banlist::BannedTrade& t : trades)
        rows.append({t.code, t.symbol, ui::figureValue(t.qty), ui::figureValue(t.rate), t.userId, t.tradeNo,
                     t.orderNo, t.time});
    ui::GridModel* grid = tradeGrid->grid();
    // The rows go in first and the count is set afterwards to pad them: 3 trades give 15 rows, 15
    // give 16 and 40 give 41.
    grid->replaceRows(rows);
    // At least 15 rows; from the 15th trade on, one blank row below the last.
    grid->setRowCount(qMax(kTradeRows, int(trades.size()) + (trades.size() >= kTradeRows ? 1 : 0)));
}

void BanListWindow::exitWindow() {
    close();
}

}  // namespace market
