#pragma once

#include <memory>

#include "core/ui/form.h"
#include "margin/reports/comppositions.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ui {
class GridView;
}

namespace margin {

// "Comparative Positions": every client's futures and options position against the day's
// traded contracts and open interest, with the column totals under the grid and an export of
// the grid to a spreadsheet.
class ComparativePositionsWindow : public ui::Form {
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
    QPushButton* showButton = nullptr;
    QPushButton* exitButton = nullptr;
    QToolButton* exportButton = nullptr;
    ui::GridView* positionsGrid = nullptr;
    ui::GridView* totalsGrid = nullptr;  // the "TOTALS" row
    QLineEdit* indexPositionBox = nullptr;

    // Show(F8): the report into positionsGrid (15 rows at least, one empty row after the data), then
    // the totals.
    void showPositions();
    // Totals positionsGrid's figures into totalsGrid and the "Index Pos" total into indexPositionBox.
    void showTotals();
    // Export to Excel: the grid to the file named in the save dialog (codesummaryexport.h).
    void exportGrid();
    // Exit(Esc).
    void exitWindow();

    // The folder a chosen name without a folder is written to (tests; default: the settings').
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }

private:
    void loadChoices();
    QString outputFolder() const;

    std::shared_ptr<const CompPositions> rows_;  // of the last Show; none before it or after a failure
    QString outputFolder_;
};

// The headers of positionsGrid, as they stand.
QStringList compPositionsHeaders();

}  // namespace margin
