#pragma once

#include <QStringList>
#include <array>
#include <memory>

#include "core/base/decimal.h"
#include "core/report/report.h"
#include "core/ui/form.h"
#include "positions/netpos/scripwisenetpos.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class FrmMG13;
class GridView;
}  // namespace ui

namespace positions {

class ScripwiseGridRows;

// "Scripwise Net Position": the futures and options positions held up to the business date per
// contract and client, narrowed by nine filters, shown in the grid under a totals row or, with
// "Report" ticked, as a report in the viewer.
class ScripwiseNetPos : public ui::Form {
    Q_OBJECT
public:
    explicit ScripwiseNetPos(db::Database& db, QWidget* parent = nullptr);

    QComboBox* Combo1 = nullptr;  // Symbol
    QLineEdit* Text1 = nullptr;   // Client
    QLineEdit* Text2 = nullptr;   // Expiry Date
    QComboBox* Combo2 = nullptr;  // Ins Type
    QComboBox* Combo3 = nullptr;  // Opt Type
    QLineEdit* Text3 = nullptr;   // Strikeprice
    QComboBox* Combo4 = nullptr;  // Group
    QComboBox* Combo5 = nullptr;  // Branch
    QLineEdit* Text4 = nullptr;   // CTCL ID
    QGroupBox* Frame1 = nullptr;  // Position
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QCheckBox* Check2 = nullptr;  // Ignore BF
    QCheckBox* Check3 = nullptr;  // Symbol wise summary
    QCheckBox* Check1 = nullptr;  // Report
    ui::GridView* Grid1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    // The filter as the controls hold it, on the program's dates.
    ScripwiseFilter filter() const;

    // Fills the lists and sets the start texts; a failing list query shows one "Error" message.
    void Form_Load();
    // Show: the grid with its totals row, or the report in the viewer with "Report" ticked. A
    // failing query shows one "Error" message and leaves the grid empty.
    void Command1_Click();
    void Command2_Click();  // Exit
    // Appends the totals row: the sums of columns 6 to 10 and 12 over the rows above it.
    void ShowTotals();
    // A typed expiry rewritten as dd-mm-yyyy; a text that is no date keeps the focus here.
    void Text2_LostFocus();

    // The report of the last Show with "Report" ticked.
    const core::report::Report& currentReport() const { return report_; }
    void setInstalledPrinters(const QStringList& printers) { printers_ = printers; }

signals:
    // The viewer is about to be shown modally (tests close it from here).
    void viewerOpened(ui::FrmMG13* viewer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The sums of the figure columns (by grid column) a totals row shows.
    using Totals = std::array<core::DecimalSum, 12>;

    void fillGrid(std::shared_ptr<const ScripwiseGridRows> rows);
    void appendTotals(const Totals& sums);
    void showReport(const QList<ScripwiseRow>& rows, const ScripwiseFilter& filter);

    core::report::Report report_;
    QStringList printers_;
    bool checking_ = false;
};

}  // namespace positions
