/*
 * Shows the trades of the business date, narrowed by client code, user id and CTCL id, and holds
 * three exports whose buttons stay hidden. showTrades reads the trades inside runRead, wraps them
 * in TradeDetailRows and hands the prepared rows to the grid, which asks for values by row and
 * column. kCellOf ties each grid column to a field of the trade and also decides which columns are
 * figures. The Excel export writes what the grid holds, while the currency exports read the
 * database again with the hidden exchange and date boxes.
 */
#include "trades/ui/tradedetailwindow.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <cmath>
#include <memory>

#include "core/appsettings.h"
#include "core/globals.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "trades/currencytradedetailexport.h"
#include "trades/tradedetails.h"

namespace trades {

namespace {

// The designed column widths, in characters of the grid's font; each column gets three more so
// that its heading and a full date show whole.
constexpr int kWidths[] = {10, 9, 10, 15, 12, 9, 9, 12, 10, 8, 8, 8, 10, 7, 15};

// Grid column -> the trade's text, or its number (-1 - the number).
constexpr int kCellOf[] = {
    TradeDetails::TradeDate,        TradeDetails::TradeTime,   TradeDetails::TradeNo,
    TradeDetails::OrderNo,          TradeDetails::OrgClientId, TradeDetails::ClientCode,
    TradeDetails::InstrumentType,   TradeDetails::Symbol,      TradeDetails::ExpiryDate,
    -1 - TradeDetails::StrikePrice, TradeDetails::OptionType,  -1 - TradeDetails::Quantity,
    -1 - TradeDetails::TradePrice,  TradeDetails::UserId,      TradeDetails::CtclId};

// kCellOf keeps a text as its own number and a figure as -1 minus its number, so the sign tells
// them apart, even for number 0. Figure 2 is held as -3, and value() gets it back as -1 - (-3) =
// 2.
bool isNumberColumn(int column) {
    return kCellOf[column] < 0;
}

// The identifiers, widened to their widest value as the figures are: trade and order numbers,
// codes and ids, the symbol.
bool isIdentifierColumn(int column) {
    // A figure column has a negative value here, matches no case and so gives false.
    switch (kCellOf[column]) {
        case TradeDetails::TradeNo:
        case TradeDetails::OrderNo:
        case TradeDetails::OrgClientId:
        case TradeDetails::ClientCode:
        case TradeDetails::Symbol:
        case TradeDetails::UserId:
        case TradeDetails::CtclId:
            return true;
        default:
            return false;
    }
}

// The trades as the grid's rows, read where they are.
class TradeDetailRows final : public ui::GridRowSource {
public:
    // Takes the trades over, so the rows stay valid after the read that made them has ended.
    explicit TradeDetailRows(TradeDetails trades) : trades_(std::move(trades)) {}
    int rowCount() const override { return trades_.size(); }
    QVariant value(int row, int column) const override {
        const int cell = kCellOf[column];
        if (cell < 0) {
            const double number = trades_.number(row, static_cast<TradeDetails::Number>(-1 - cell));
            // NaN stands for a figure the trade does not have; an empty value leaves the cell
            // blank where the number would be shown as "nan".
            return std::isnan(number) ? QVariant() : QVariant(number);
        }
        // Not const, so that the text can be moved into the value without another copy. An empty
        // text becomes an empty value, as a missing figure does.
        QString text = trades_.text(row, static_cast<TradeDetails::Text>(cell));
        return text.isEmpty() ? QVariant() : QVariant(std::move(text));
    }

private:
    TradeDetails trades_;
};

}  // namespace

TradeDetailWindow::TradeDetailWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Trade Details"), parent) {
    setObjectName(QStringLiteral("Trade_Detail"));
    showButton = controls::button(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    exitButton = controls::button(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    clientCodeBox = controls::textBox(QStringLiteral("Text1"));
    userIdBox = controls::textBox(QStringLiteral("Text3"));
    ctclIdBox = controls::textBox(QStringLiteral("Text4"));

    // The filter boxes and the two buttons in one row, the grid under them taking the rest.
    addRow(QStringLiteral("Code"), clientCodeBox)->setObjectName(QStringLiteral("Label1"));
    addBeside(QStringLiteral("User Id"), userIdBox)->setObjectName(QStringLiteral("Label2"));
    addBeside(QStringLiteral("CTCL Id"), ctclIdBox)->setObjectName(QStringLiteral("Label4"));
    addBeside(QString(), showButton);
    addBeside(QString(), exitButton);

    tradeGrid = controls::gridView(QStringLiteral("Grid1"));
    QList<ui::GridColumn> columns;
    const QStringList headings = tradeDetailHeadings();
    // kWidths and kCellOf have 15 entries each, read by the index of the heading, so
    // tradeDetailHeadings must give the same columns in the same order.
    for (int c = 0; c < headings.size(); ++c) {
        ui::GridColumn column;
        column.caption = headings[c];
        // The first column is 10 + 3 = 13 characters wide.
        column.width = ui::characterWidth(kWidths[c] + 3);
        if (isNumberColumn(c)) column.kind = ui::GridKind::Number;
        column.fitsValues = isIdentifierColumn(c);
        columns << column;
    }
    tradeGrid->grid()->setColumns(columns);
    tradeGrid->setFitsFigures(true);
    tradeGrid->grid()->setRowCount(kOpeningRows);
    tradeGrid->horizontalHeader()->setFixedHeight(25);
    addWide(tradeGrid);

    // Part of the design, never shown.
    excelButton = controls::button(QStringLiteral("Command3"), QStringLiteral("Export Excel"));
    exchangeLabel = controls::label(QStringLiteral("Label3"), QStringLiteral("Exchange"));
    exchangeList = new QComboBox;
    exchangeList->setObjectName(QStringLiteral("Combo1"));
    exchangeList->setEditable(true);
    csvButton = controls::button(QStringLiteral("Command4"), QStringLiteral("Export CSV"));
    textButton = controls::button(QStringLiteral("Command5"), QStringLiteral("Export Text"));
    exportDateBox = controls::textBox(QStringLiteral("Text2"));
    // These controls are in no row of the layout, so setParent gives them an owner that deletes
    // them with the window. A child hidden explicitly stays hidden when its window is shown.
    for (QWidget* hidden : std::initializer_list<QWidget*>{excelButton, exchangeLabel, exchangeList,
                                                           csvButton, textButton, exportDateBox}) {
        hidden->setParent(this);
        hidden->hide();
    }
    selectAllOnFocus({exportDateBox});
    checkDateOnLeave(exportDateBox);

    connect(showButton, &QPushButton::clicked, this, [this] { showTrades(); });
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(excelButton, &QPushButton::clicked, this, [this] { exportExcel(); });
    connect(csvButton, &QPushButton::clicked, this, [this] { exportCurrencyCsv(); });
    connect(textButton, &QPushButton::clicked, this, [this] { exportCurrencyText(); });
    setEscapeButton(exitButton);
    optionsMenu = addMenu(QStringLiteral("&Options"));
    optionsMenu->setObjectName(QStringLiteral("mnuOptions"));
    // F8 works through this menu entry; the button's caption only names the key.
    connect(addMenuEntry(optionsMenu, QStringLiteral("Show"), QStringLiteral("m_show"), Qt::Key_F8),
            &QAction::triggered, this, [this] { showTrades(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Exit"), QStringLiteral("m_exit")), &QAction::triggered,
            this, &QWidget::close);

    upperCase({clientCodeBox});
    enterMovesOn({clientCodeBox});
    // Each call puts its second control right after its first, so the chain has to be built in
    // this order: Show, Exit, the three filter boxes, the grid.
    setTabOrder(showButton, exitButton);
    setTabOrder(exitButton, clientCodeBox);
    setTabOrder(clientCodeBox, userIdBox);
    setTabOrder(userIdBox, ctclIdBox);
    setTabOrder(ctclIdBox, tradeGrid);
    showButton->setFocus();
    setWindowState(windowState() | Qt::WindowMaximized);
}

// A folder set in outputFolder_ wins; without one the settings are asked again on each call.
QString TradeDetailWindow::outputFolder() const {
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

void TradeDetailWindow::showTrades() {
    ui::GridModel* grid = tradeGrid->grid();
    // The sort and the old rows go before the read, so neither is carried over to the new trades,
    // and a failed read leaves no old trades on show.
    grid->clearSort();
    grid->clear();
    TradeDetailFilter filter;
    // The business date the program started on, never a later one.
    filter.businessDate = QDate::fromString(functions::gCurDate, QStringLiteral("dd-MM-yyyy"));
    filter.clientCode = clientCodeBox->text();
    filter.userId = userIdBox->text();
    filter.ctclId = ctclIdBox->text();
    // The rows are made ready where they are read, with where each column's widest text is: the
    // window only hands them to the grid.
    ui::PreparedRows trades;
    // columns and widths are copied when the lambda is made, and the filter is filled from the
    // boxes beforehand, so the read itself touches no control. trades and filter are captured by
    // reference and must live until runRead returns.
    if (!runRead([&, columns = grid->columns(), widths = tradeGrid->textWidths()](db::Database& db) {
            trades = ui::prepareRows(std::make_shared<const TradeDetailRows>(readTradeDetails(db, filter)),
                                     columns, widths);
            return core::Outcome();
        })) {
        // The grid was emptied above, so after a failed read it gets its blank rows back.
        grid->setRowCount(kDesignedRows);
        return;
    }
    // Counted before takeRows, because trades is moved from there and its rows can no longer be
    // asked.
    const int count = trades.rows->rowCount();
    grid->takeRows(std::move(trades));
    // Keeps at least the designed number of rows and otherwise one blank row under the last trade:
    // 500 trades, when that exceeds kDesignedRows, give 501 rows.
    grid->setRowCount(std::max(kDesignedRows, count + 1));
    tradeGrid->viewport()->update();
}

bool TradeDetailWindow::exportExcel() {
    const QString path = QDir(outputFolder()).filePath(QStringLiteral("TradeDetailReport.xlsx"));
    // The grid's contents are taken before the work starts, so the export touches no control. path
    // is captured by reference and has to outlive the work.
    return runLocalAside([&, rows = tradeGrid->grid()->contents()](core::Progress& progress) {
        gridexport::exportXlsx(*rows, path, QStringLiteral("TradeDetail"), progress);
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("File Successfully Exported : ") + path, QStringLiteral("Message"),
                           msg::Icon::Information);
        return outcome;
    });
}

bool TradeDetailWindow::exportCurrencyCsv() {
    return exportCurrency(true);
}

bool TradeDetailWindow::exportCurrencyText() {
    return exportCurrency(false);
}

// Both currency exports come through here and differ only in the kind of file. The Code, User Id
// and CTCL Id filters play no part in the request.
bool TradeDetailWindow::exportCurrency(bool csv) {
    CurrencyTradeDetailRequest request;
    request.exchange = exchangeList->currentText();
    // One box fills both ends of the period, so an export covers a single date.
    request.firstDate = exportDateBox->text();
    request.lastDate = exportDateBox->text();
    // Found before the read starts, so that the lambda uses a ready text and does not ask the
    // settings.
    const QString folder = outputFolder();
    return runRead([&](db::Database& db) {
        return exportCurrencyTradeDetail(db, settingsFile_, request, folder,
                                         csv ? CurrencyExportFile::Csv : CurrencyExportFile::Text);
    });
}

}  // namespace trades
