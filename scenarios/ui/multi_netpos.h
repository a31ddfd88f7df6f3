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
class GridView;
}

namespace scenarios {

// "Position - Multi Exchange": every client's net position with its mark-to-market and its
// profit or loss at eighteen settlement prices of the underlying (Net Position), or the profit
// and loss per contract or symbol (Scrip wise P&L), in one grid; exported as REPORT.xlsx or
// REPORT.CSV into the output folder. Opens maximised; Exit discards it.
//
// The prices come from the first ladder (the frame "Cash Price on Expiry"), or, while "Apply" is
// ticked, from a percent ladder around each line's future price; symbols beginning "EUR" take
// the second ladder, which the window keeps unseen (60, step .25).
class Multi_netpos final : public ui::Form {
    Q_OBJECT
public:
    explicit Multi_netpos(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text27 = nullptr;      // "ExpDate" from
    QLineEdit* Text28 = nullptr;      // to
    QLineEdit* Text1 = nullptr;       // "Client", capitals
    QLineEdit* Text4 = nullptr;       // "Symbol"
    QCheckBox* Check14 = nullptr;     // "Symbol Summary"
    QLineEdit* Text10 = nullptr;      // "FO Clos Rate": the price date
    QLineEdit* Text5 = nullptr;       // "Branch"
    QLineEdit* Text6 = nullptr;       // "Group"
    QLineEdit* Text8 = nullptr;       // "AcGroup"
    QCheckBox* Check1 = nullptr;      // "Date Wise Brakup"
    QRadioButton* Option1 = nullptr;  // "Net Position"
    QRadioButton* Option2 = nullptr;  // "Scrip wise P&L"
    QComboBox* Combo1 = nullptr;      // "Exch": the segment
    QCheckBox* Check9 = nullptr;      // "Open Position"
    QPushButton* Command3 = nullptr;  // "&View"
    QPushButton* Command2 = nullptr;  // "&XLS"
    QPushButton* Command6 = nullptr;  // "&CSV"
    QPushButton* Command4 = nullptr;  // "&Exit"
    ui::GridView* Grid1 = nullptr;
    QGroupBox* Frame2 = nullptr;   // "Cash Price on Expiry"
    QLineEdit* Text9 = nullptr;    // step of the first ladder
    QList<QLineEdit*> RATEText;    // RATE1Text .. RATE18Text
    QCheckBox* Check13 = nullptr;  // "Apply": the percent ladder
    QLineEdit* Text14 = nullptr;   // "Fix Expiry Dt for Fur Rate"
    QLineEdit* Text15 = nullptr;   // "Rate Variations % (+/-)"

    // The second ladder (RT1Text .. RT18Text) and its step (Text11), never shown.
    const QStringList& secondLadder() const { return rt_; }
    const QString& secondStep() const { return text11_; }

    // The folder the exports write to (default: the settings' output folder).
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    // The settings file the currency database's link profile is read from (default: the program's).
    void setSettingsFile(const QString& file) { settingsFile_ = file; }

public slots:
    void Form_Load();
    // Fills boxes 2 to 18 of both ladders from box 1 and the step.
    void CASH_RATE();
    void Combo1_Change();
    void Command3_Click();
    void showholdval();
    void scrip_pl();
    void Command2_Click();
    void Command6_Click();
    void Command4_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void netPositionColumns();
    void scripPlColumns();
    void writeHeader(int firstColumn, int lastColumn, const std::array<QStringList, 3>& rows);
    // A date box: empty, or a dd-mm-yyyy day; otherwise "Invalid Date" and the focus on it.
    bool checkDate(QLineEdit* box, QDate* date);
    QString exportFolder() const;
    void exported(const QString& path, bool ok, const QString& error);

    QStringList rt_;
    QString text11_ = QStringLiteral(".25");
    QString outputFolder_;
    QString settingsFile_;
};

}  // namespace scenarios
