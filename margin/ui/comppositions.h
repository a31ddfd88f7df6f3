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
class Comp_Positions : public ui::Form {
    Q_OBJECT
public:
    explicit Comp_Positions(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;   // "Client Code"
    QComboBox* Combo1 = nullptr;  // "Symbol", free text
    QLineEdit* Text2 = nullptr;   // "Expiry Date"
    QLineEdit* Text3 = nullptr;   // "Strikeprice"
    QComboBox* Combo2 = nullptr;  // "Option Type"
    QComboBox* Combo3 = nullptr;  // "Ins Type"
    QCheckBox* Check1 = nullptr;  // "Scripwise Summarized"
    QCheckBox* Check2 = nullptr;  // "Include OrgClientId"
    QCheckBox* Check3 = nullptr;  // "Symbol Summary - Open Int"
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QToolButton* Picture1 = nullptr;
    ui::GridView* Grid1 = nullptr;
    ui::GridView* Grid2 = nullptr;  // the "TOTALS" row
    QLineEdit* Text4 = nullptr;     // "Index Position"

    // Show(F8): the report into Grid1 (15 rows at least, one empty row after the data), then
    // the totals.
    void Command1_Click();
    // Totals Grid1's figures into Grid2 and the "Index Pos" total into Text4.
    void ShowGridTotal();
    // Export to Excel: the grid to the file named in the save dialog (codesummaryexport.h).
    void Picture1_Click();
    // Exit(Esc).
    void Command2_Click();

    // The folder a chosen name without a folder is written to (tests; default: the settings').
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }

private:
    void Form_Load();
    QString outputFolder() const;

    std::shared_ptr<const CompPositions> rows_;  // of the last Show; none before it or after a failure
    QString outputFolder_;
};

// The headers of Grid1, as they stand.
QStringList compPositionsHeaders();

}  // namespace margin
