#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/db/database.h"
#include "core/parameterform.h"
#include "core/programsettings.h"
#include "core/ui/form.h"

namespace ui {

class DateBox;

// "Parameters": the settings row. Save (F9) writes the row; Exit (Esc) reloads the program-wide
// settings from the row and tells the main window what to show (reloaded()); closing by the close
// box reloads nothing. An interval the row holds that its list lacks shows as one more entry of
// that list, so it is saved back as it was.
class ParameterWindow : public Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "ui::Parameter";

    explicit ParameterWindow(db::Database& db, QWidget* parent = nullptr);

    // Opening: the lists, the gateways and the row into the controls. Throws db::DbError.
    void loadSettings();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &ParameterWindow::loadSettings;
    void saveSettings();     // Save(F9)
    void exitAndReload();    // Exit(Esc)
    void browseTradeFile();  // browse for the trade file
    void browseRateFile();   // browse for the rate file

    QLineEdit* tradeFileBox = nullptr;  // Trade File Path
    QToolButton* tradeFileBrowseButton = nullptr;
    QComboBox* tradeIntervalList = nullptr;  // Trade Import in
    QLineEdit* proCodeBox = nullptr;         // PRO Code
    QLineEdit* rateFileBox = nullptr;        // Rate File Path
    QToolButton* rateFileBrowseButton = nullptr;
    QComboBox* rateIntervalList = nullptr;     // Rate Import in
    QComboBox* refreshIntervalList = nullptr;  // Data Refresh in
    QLineEdit* memberIdBox = nullptr;          // Member ID
    QComboBox* userIdImportList = nullptr;     // Userid wise Import
    DateBox* closingDateBox = nullptr;         // Previous Day Closing Rate Date
    QComboBox* rateLoaderList = nullptr;       // Rate Import using Loader
    QComboBox* tradeLoaderList = nullptr;      // Trade Import using Loader
    QLineEdit* marginLimitBox = nullptr;       // Total Margin (In Lacs)
    QComboBox* optionPremiumList = nullptr;    // Option Premium
    QComboBox* totalsInList = nullptr;         // Totals In
    QComboBox* optionPlList = nullptr;         // Option P/L
    QComboBox* detailInList = nullptr;         // Detail In
    QComboBox* clientOptionPlList = nullptr;   // Client Option P/L Flag
    QComboBox* ctclIdParaList = nullptr;       // CTCLID PARA
    QComboBox* broadcastRateList = nullptr;    // BroadCast Rate
    QComboBox* smsGatewayList = nullptr;       // Default Gateway For SMS
    QLineEdit* smsPrefixBox = nullptr;         // Prefix For SMS
    QLineEdit* smsSuffixBox = nullptr;         // Suffix For SMS
    QLineEdit* backOfficeLinkBox = nullptr;    // BackOff. Link
    QPushButton* saveButton = nullptr;         // Save(F9)
    QPushButton* exitButton = nullptr;         // Exit(Esc)

signals:
    // After Exit: the program-wide settings are reloaded; the main window shows these.
    void reloaded(const functions::SettingsRowControls& controls);

private:
    void buildControls();
    parameterform::Values readValues() const;
    void showValues(const parameterform::Values& values);
    QWidget* control(const QString& name) const;
};

}  // namespace ui
