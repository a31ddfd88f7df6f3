#pragma once

#include <memory>

#include "core/appsettings.h"
#include "core/ui/form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace positions {

// "BF Position Export": the 'BF' positions of a date in another database (a link profile,
// opened as the user "internal" unless the profile names another) written into a text file for
// "BF Position Import". No menu opens it.
class BfExportWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::bf_export";

    // The link profiles come from the settings file at `settingsFile`.
    explicit BfExportWindow(db::Database& db,
                            const QString& settingsFile = core::AppSettings::defaultFilePath(),
                            QWidget* parent = nullptr);
    ~BfExportWindow() override;

    void setStartValues();  // today's date
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &BfExportWindow::setStartValues;

    QLineEdit* databaseBox = nullptr;       // "Database": the link profile
    QPushButton* connectButton = nullptr;   // "Connect"
    QLineEdit* dateBox = nullptr;           // "Position On", dd-mm-yyyy
    QLineEdit* fileBox = nullptr;           // "Export File"
    QLabel* recordsLabel = nullptr;         // "Records"
    QGroupBox* billingFrame = nullptr;      // "Billing Pattern" (no effect)
    QRadioButton* dailyOption = nullptr;    // "Daily"
    QRadioButton* monthlyOption = nullptr;  // "Monthly"
    QPushButton* exportButton = nullptr;    // "E&xport", once connected
    QPushButton* exitButton = nullptr;      // "&Exit"

public slots:
    void connectDatabase();
    void exportPositions();
    void exitWindow();

private:
    QString settingsFile_;
    std::unique_ptr<db::Database> other_;
};

}  // namespace positions
