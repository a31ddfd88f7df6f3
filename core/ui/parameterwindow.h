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
class Parameter : public Form {
    Q_OBJECT
public:
    explicit Parameter(db::Database& db, QWidget* parent = nullptr);

    // Opening: the lists, the gateways and the row into the controls. Throws db::DbError.
    void Form_Load();
    void Command1_Click();  // Save(F9)
    void Command2_Click();  // Exit(Esc)
    void Command3_Click();  // browse for the trade file
    void Command4_Click();  // browse for the rate file

    QLineEdit* Text1 = nullptr;  // Trade File Path
    QToolButton* Command3 = nullptr;
    QComboBox* Combo1 = nullptr;  // Trade Import in
    QLineEdit* Text3 = nullptr;   // PRO Code
    QLineEdit* Text2 = nullptr;   // Rate File Path
    QToolButton* Command4 = nullptr;
    QComboBox* Combo2 = nullptr;      // Rate Import in
    QComboBox* Combo3 = nullptr;      // Data Refresh in
    QLineEdit* Text4 = nullptr;       // Member ID
    QComboBox* Combo4 = nullptr;      // Userid wise Import
    DateBox* Text5 = nullptr;         // Previous Day Closing Rate Date
    QComboBox* Combo5 = nullptr;      // Rate Import using Loader
    QComboBox* Combo7 = nullptr;      // Trade Import using Loader
    QLineEdit* Text6 = nullptr;       // Total Margin (In Lacs)
    QComboBox* Combo6 = nullptr;      // Option Premium
    QComboBox* Combo8 = nullptr;      // Totals In
    QComboBox* Combo9 = nullptr;      // Option P/L
    QComboBox* Combo10 = nullptr;     // Detail In
    QComboBox* Combo11 = nullptr;     // Client Option P/L Flag
    QComboBox* Combo12 = nullptr;     // CTCLID PARA
    QComboBox* Combo14 = nullptr;     // BroadCast Rate
    QComboBox* Combo13 = nullptr;     // Default Gateway For SMS
    QLineEdit* Text15 = nullptr;      // Prefix For SMS
    QLineEdit* Text16 = nullptr;      // Suffix For SMS
    QLineEdit* Text10 = nullptr;      // BackOff. Link
    QPushButton* Command1 = nullptr;  // Save(F9)
    QPushButton* Command2 = nullptr;  // Exit(Esc)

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
