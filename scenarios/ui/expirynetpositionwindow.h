#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

#include "core/ui/form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class GridContents;
class GridModel;
class GridView;
}  // namespace ui

namespace scenarios {

// "Position - Multi Exchange": every client's net position with its mark-to-market and its
// profit or loss at eighteen settlement prices of the underlying (Net Position), or the profit
// and loss per contract or symbol (Scrip wise P&L), in one grid; exported as REPORT.xlsx or
// REPORT.CSV into the output folder. Opens maximised; Exit discards it.
//
// The prices come from the first ladder (the frame "Cash Price on Expiry"), or, while "Apply" is
// ticked, from a percent ladder around each line's future price; symbols beginning "EUR" take
// the second ladder, which the window keeps unseen (60, step .25).
class ExpiryNetPositionWindow final : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "scenarios::ExpiryNetPositionWindow";

    explicit ExpiryNetPositionWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* expiryFromBox = nullptr;         // "ExpDate" from
    QLineEdit* expiryToBox = nullptr;           // to
    QLineEdit* clientBox = nullptr;             // "Client", capitals
    QLineEdit* symbolBox = nullptr;             // "Symbol"
    QCheckBox* symbolSummaryCheck = nullptr;    // "Symbol Summary"
    QLineEdit* priceDateBox = nullptr;          // "FO Clos Rate": the price date
    QLineEdit* branchBox = nullptr;             // "Branch"
    QLineEdit* groupBox = nullptr;              // "Group"
    QLineEdit* accountGroupBox = nullptr;       // "AcGroup"
    QCheckBox* dateWiseCheck = nullptr;         // "Date Wise Brakup"
    QRadioButton* netPositionOption = nullptr;  // "Net Position"
    QRadioButton* scripPlOption = nullptr;      // "Scrip wise P&L"
    QComboBox* segmentList = nullptr;           // "Exch": the segment
    QCheckBox* openPositionCheck = nullptr;     // "Open Position"
    QPushButton* viewButton = nullptr;          // "&View"
    QPushButton* xlsButton = nullptr;           // "&XLS"
    QPushButton* csvButton = nullptr;           // "&CSV"
    QPushButton* exitButton = nullptr;          // "&Exit"
    ui::GridView* positionGrid = nullptr;
    QGroupBox* ladderFrame = nullptr;         // "Cash Price on Expiry"
    QLineEdit* ladderStepBox = nullptr;       // step of the first ladder
    QList<QLineEdit*> ladderBoxes;            // RATE1Text .. RATE18Text
    QCheckBox* percentLadderCheck = nullptr;  // "Apply": the percent ladder
    QLineEdit* futureExpiryBox = nullptr;     // "Fix Expiry Dt for Fur Rate"
    QLineEdit* percentStepBox = nullptr;      // "Rate Variations % (+/-)"

    // The second ladder (RT1Text .. RT18Text) and its step (Text11), never shown.
    const QStringList& secondLadder() const { return secondLadder_; }
    const QString& secondStep() const { return secondStep_; }

    // The folder the exports write to (default: the settings' output folder).
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    // The settings file the currency database's link profile is read from (default: the program's).
    void setSettingsFile(const QString& file) { settingsFile_ = file; }

    void setStartValues();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &ExpiryNetPositionWindow::setStartValues;

public slots:
    // Fills boxes 2 to 18 of both ladders from box 1 and the step.
    void fillLadders();
    void applySegmentDefaults();
    void showView();
    void showNetPosition();
    void showScripPl();
    void exportXlsx();
    void exportCsv();
    void exitWindow();

private:
    void netPositionColumns();
    void scripPlColumns();
    void writeHeader(int firstColumn, int lastColumn, const std::array<QStringList, 3>& rows);
    // A date box: empty, or a dd-mm-yyyy day; otherwise "Invalid Date" and the focus on it.
    bool checkDate(QLineEdit* box, QDate* date);
    QString exportFolder() const;
    // Writes the grid with `write` to the file of this name in the export folder, then says where.
    void exportTo(const QString& fileName,
                  void (*write)(const ui::GridContents& rows, const QString& path, core::Progress& progress));

    QStringList secondLadder_;
    QString secondStep_ = QStringLiteral(".25");
    QString outputFolder_;
    QString settingsFile_;
};

}  // namespace scenarios
