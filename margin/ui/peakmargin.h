#pragma once

#include <QString>
#include <optional>

#include "core/ui/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui {
class GridView;
}

namespace margin {

// "Max Margin Detail": the day's peak margins. The upper grid lists the clients with their peak,
// its time, their deposit and branch (`Text1` one client, in capitals; `Combo1` one branch, empty:
// all), the peaks added up in "Total Client Margin". The lower grid lists the peak with its SPAN
// and exposure parts per client and time (`Text3` one client, as typed) or, with `Check1`, per
// branch, the peaks added up in "Total Max Margin". "Export to Excel" writes both grids to
// MaxMargin1.xlsx and MaxMargin2.xlsx in the output folder.
class Max_Margindetail : public ui::Form {
    Q_OBJECT
public:
    explicit Max_Margindetail(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QCheckBox* Check1 = nullptr;
    ui::GridView* Grid1 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text3 = nullptr;
    ui::GridView* Grid2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Picture1 = nullptr;

    // Show(F8): both grids and their totals afresh.
    void Command1_Click();
    // Exit (Esc).
    void Command4_Click();
    // Export to Excel: the upper grid, then the lower one, each followed by its message.
    void Picture1_Click();

    // The output folder (tests set it in place of the settings file's value) and the two files.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const;
    QString exportPath(int grid) const;

private:
    void fillGrid1();
    void fillGrid2();

    std::optional<QString> outputFolder_;
};

}  // namespace margin
