#pragma once

#include <QDate>

#include "core/ui/reportwindow.h"

class QLineEdit;

namespace margin {

// "Comparative Margin": each client's margin of the previous margin day against its live margin,
// as a grid and as the report " Comparative Margin Report ". The client box (`Text1`, "Selective
// Client") and the group box (`Text2`, "Selective Group") narrow it (exact; empty: all). "Generate for Next
// Day" stores the live margins as the business date's margin rows; "Export" writes the grid to
// CompMargin.xlsx in the output folder. The window opens with its grid empty.
class CompMarginWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    // The menu opens it under the key it has always had.
    static constexpr char kWindowKey[] = "margin::CompMarginFrm";

    explicit CompMarginWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* clientBox = nullptr;
    QLineEdit* groupBox = nullptr;
    QPushButton* generateButton = nullptr;
    QPushButton* exportButton = nullptr;

    // Generate for Next Day: the business date's margin rows replaced by the live margins.
    void generateForNextDay();
    // Export: the grid as shown to CompMargin.xlsx, sheet "Compare Margin".
    void exportGrid();

    // The file Export writes.
    QString exportPath() const;

protected:
    QList<ui::GridColumn> gridColumns() const override;
    ReportRead reportRead() override;

private:
    // The business date (gCurDate).
    static QDate businessDate();
};

}  // namespace margin
