#pragma once

#include "core/ui/importwindow.h"
#include "core/ui/statuslabel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "Exposure Margin % Import": the exchange's exposure-margin percentages into SYSADM.FOMTMPER,
// or its far out-of-the-money option series into SYSADM.OTM_POSITION; the two boxes choose the
// file's layout. Esc presses Exit; F9 stands in the caption only.
class ExposureMarginImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::ExposureMarginImportWindow";

    explicit ExposureMarginImportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* fileNameBox = nullptr;        // "File Name"
    QToolButton* browseButton = nullptr;     // browse
    QCheckBox* newFormatCheck = nullptr;     // "New Format", ticked
    QCheckBox* optionSeriesCheck = nullptr;  // "Option " (the series file)
    QLabel* recordsLabel = nullptr;          // beside "Records": the records stored
    ui::StatusLabel* statusLabel = nullptr;  // beside "Status"
    QPushButton* proceedButton = nullptr;    // "Proceed(F9)"
    QPushButton* exitButton = nullptr;       // "Exit(Esc)"

    // Adds what the import writes to when the database lacks it.
    void ensureTables();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &ExposureMarginImportWindow::ensureTables;

public slots:
    void browseFile();
    void importFile();
    void exitWindow();
};

}  // namespace market
