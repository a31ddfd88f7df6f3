#pragma once

#include <array>

#include "core/ui/reportwindow.h"
#include "margin/reports/comppositions.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace margin {

// "Comparative Positions": every client's futures and options position against the day's
// traded contracts and open interest, with the column totals under the grid and an export of
// the grid to a spreadsheet.
class ComparativePositionsWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    explicit ComparativePositionsWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* clientBox = nullptr;
    QComboBox* symbolBox = nullptr;  // "Symbol", free text
    QLineEdit* expiryBox = nullptr;
    QLineEdit* strikeBox = nullptr;
    QComboBox* optionTypeList = nullptr;
    QComboBox* instrumentTypeList = nullptr;  // "Ins Type"
    QCheckBox* scripwiseCheck = nullptr;      // "Scripwise Summarized"
    QCheckBox* orgClientCheck = nullptr;      // "Include OrgClientId"
    QCheckBox* openInterestCheck = nullptr;   // "Symbol Summary - Open Int"
    QToolButton* exportButton = nullptr;
    ui::GridView* positionsGrid = nullptr;
    ui::GridView* totalsGrid = nullptr;  // the "TOTALS" row
    QLineEdit* indexPositionBox = nullptr;

    // Show(F8): the report into positionsGrid (15 rows at least, one empty row after the data), then
    // the totals. A filter the boxes do not make is one "Validate" message and the focus on its box.
    void showRows() override;
    // The totals of the rows of the last Show (made where they were read) into totalsGrid, and the
    // "Index Pos" total into indexPositionBox.
    void showTotals();
    // Export to Excel: the grid to the file named in the save dialog (codesummaryexport.h), in the
    // output folder unless the name has a folder.
    void exportGrid();

protected:
    // The rows Show puts in the grid, as texts.
    ReportRead reportRead() override;

private:
    void loadChoices();
    // The filter the boxes make into `filter`; else the reason why not.
    QString readFilter(CompPositionsFilter* filter) const;

    // Of the rows of the last Show; of none before it or after a failure.
    std::array<core::Decimal, kCompTotalColumns> totals_ = compPositionTotals(CompPositions());
};

// The headers of positionsGrid, as they stand.
QStringList compPositionsHeaders();

}  // namespace margin
