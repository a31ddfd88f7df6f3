#pragma once

#include <QString>
#include <optional>

#include "core/ui/form.h"
#include "margin/reports/peakmargin.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui {
class GridView;
}

namespace margin {

// "Max Margin Detail": the day's peak margins. The upper grid lists the clients with their peak,
// its time, their deposit and branch (`clientBox` one client, in capitals; `branchList` one branch, empty:
// all), the peaks added up in "Total Client Margin". The lower grid lists the peak with its SPAN
// and exposure parts per client and time (`detailClientBox` one client, as typed) or, with `branchWiseCheck`,
// per branch, the peaks added up in "Total Max Margin". "Export to Excel" writes both grids to
// MaxMargin1.xlsx and MaxMargin2.xlsx in the output folder.
class MaxMarginDetailWindow : public ui::Form {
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
    QPushButton* showButton = nullptr;
    QPushButton* exitButton = nullptr;
    QPushButton* exportButton = nullptr;

    // Show(F8): both grids and their totals afresh.
    void showPeaks();
    // Exit (Esc).
    void exitWindow();
    // Export to Excel: the upper grid, then the lower one, each followed by its message.
    void exportGrids();

    // The output folder (tests set it in place of the settings file's value) and the two files.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const;
    QString exportPath(int grid) const;

private:
    void fillClientGrid(const QList<PeakClientRow>& rows);
    void fillDetailGrid(const QList<PeakDetailRow>& rows);

    std::optional<QString> outputFolder_;
};

}  // namespace margin
