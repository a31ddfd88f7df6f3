#pragma once

#include <QStringList>
#include <array>
#include <memory>

#include "core/base/decimal.h"
#include "core/ui/reportwindow.h"
#include "positions/netpos/scripwisenetpos.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class GridView;
}  // namespace ui

namespace positions {

class ScripwiseGridRows;

// "Scripwise Net Position": the futures and options positions held up to the business date per
// contract and client, narrowed by nine filters, shown in the grid under a totals row or, with
// "Report" ticked, as a report in the viewer.
class ScripwiseNetPositionWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::ScripwiseNetPositionWindow";

    explicit ScripwiseNetPositionWindow(db::Database& db, QWidget* parent = nullptr);

    QComboBox* symbolList = nullptr;          // Symbol
    QLineEdit* clientBox = nullptr;           // Client
    QLineEdit* expiryBox = nullptr;           // Expiry Date
    QComboBox* instrumentTypeList = nullptr;  // Ins Type
    QComboBox* optionTypeList = nullptr;      // Opt Type
    QLineEdit* strikeBox = nullptr;           // Strikeprice
    QComboBox* groupList = nullptr;           // Group
    QComboBox* branchList = nullptr;          // Branch
    QLineEdit* ctclIdBox = nullptr;           // CTCL ID
    QGroupBox* positionFrame = nullptr;       // Position
    QRadioButton* outstandingOption = nullptr;
    QRadioButton* completeOption = nullptr;
    QRadioButton* allOption = nullptr;
    QCheckBox* ignoreBfCheck = nullptr;       // Ignore BF
    QCheckBox* symbolSummaryCheck = nullptr;  // Symbol wise summary
    QCheckBox* reportCheck = nullptr;         // Report
    ui::GridView* positionGrid = nullptr;

    // The filter as the controls hold it, on the program's dates.
    ScripwiseFilter filter() const;

    // Fills the lists and sets the start texts; a failing list query shows one "Error" message.
    void fillChoices();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &ScripwiseNetPositionWindow::fillChoices;
    // Show: the grid with its totals row, or the report in the viewer with "Report" ticked. A
    // failing query shows one "Error" message and leaves the grid empty.
    void showPositions();
    // Appends the totals row: the sums of columns 6 to 10 and 12 over the rows above it.
    void showTotals();
    // A typed expiry rewritten as dd-mm-yyyy; a text that is no date keeps the focus here.
    void checkExpiry();

protected:
    // The report of the positions, which Show with "Report" ticked views.
    ReportRead reportRead() override;
    QString viewerCaption(const QString& reportTitle) const override;

private:
    // The sums of the figure columns (by grid column) a totals row shows.
    using Totals = std::array<core::DecimalSum, 12>;

    void fillGrid(std::shared_ptr<const ScripwiseGridRows> rows);
    void appendTotals(const Totals& sums);
    // The grid emptied to its ten rows.
    void clearGrid();
};

}  // namespace positions
