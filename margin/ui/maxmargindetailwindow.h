#pragma once

#include "core/ui/reportwindow.h"
#include "margin/reports/peakmargin.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace margin {

// "Max Margin Detail": the day's peak margins. The upper grid lists the clients with their peak,
// its time, their deposit and branch (`clientBox` one client, in capitals; `branchList` one branch, empty:
// all), the peaks added up in "Total Client Margin". The lower grid lists the peak with its SPAN
// and exposure parts per client and time (`detailClientBox` one client, as typed) or, with `branchWiseCheck`,
// per branch, the peaks added up in "Total Max Margin". "Export to Excel" writes both grids to
// MaxMargin1.xlsx and MaxMargin2.xlsx in the output folder.
class MaxMarginDetailWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    explicit MaxMarginDetailWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* clientBox = nullptr;
    QComboBox* branchList = nullptr;
    QCheckBox* branchWiseCheck = nullptr;
    ui::GridView* clientGrid = nullptr;
    QLineEdit* clientTotalBox = nullptr;
    QLineEdit* detailClientBox = nullptr;
    ui::GridView* detailGrid = nullptr;
    QLineEdit* detailTotalBox = nullptr;
    QPushButton* exportButton = nullptr;

    // Show(F8): both grids and their totals afresh.
    void showRows() override;
    // Export to Excel: the upper grid, then the lower one, each followed by its message.
    void exportGrids();

    // The two files in the output folder.
    QString exportPath(int grid) const;

protected:
    // The clients' peaks as the upper grid shows them.
    ReportRead reportRead() override;

private:
    void fillClientGrid(const QList<PeakClientRow>& rows);
    void fillDetailGrid(const QList<PeakDetailRow>& rows);
};

}  // namespace margin
