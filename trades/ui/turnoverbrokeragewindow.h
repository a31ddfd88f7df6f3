#pragma once

#include "core/ui/reportwindow.h"
#include "trades/turnoverquery.h"
#include "trades/turnoverreport.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace trades {

// "Turnover Brokerage Report": the futures and options turnover and the stored brokerage of a
// period per client, per trade date, per expiry date or for the whole period. Show fills the
// result grid (`fp`) and its totals (`Grid2`); View, Dos Print and Export make the report of the
// same filters (never the expiry grouping); "E&xport " writes the result grid as shown to
// TurnOverReport.xlsx.
class TurnoverBrokerageWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    explicit TurnoverBrokerageWindow(db::Database& db, QWidget* parent = nullptr);

    // Opening: the branch and client-group lists.
    void Form_Load();

    QComboBox* instrumentList = nullptr;      // Combo2 "Index"
    QLineEdit* fromDateBox = nullptr;         // Text1
    QLineEdit* toDateBox = nullptr;           // Text2
    QComboBox* branchList = nullptr;          // Combo1
    QLineEdit* subBranchBox = nullptr;        // Text8
    QLineEdit* groupBox = nullptr;            // Text5
    QLineEdit* groupNameBox = nullptr;        // Text6, locked
    QLineEdit* clientFromBox = nullptr;       // Text3
    QPushButton* clientHelpButton = nullptr;  // Command5 "F3"
    QLineEdit* clientToBox = nullptr;         // Text4
    QLineEdit* userIdBox = nullptr;           // Text7
    QComboBox* clientGroupList = nullptr;     // Combo3

    QRadioButton* premiumOption = nullptr;            // Option3
    QRadioButton* strikeOption = nullptr;             // Option4
    QRadioButton* strikePlusPremiumOption = nullptr;  // Option5
    QRadioButton* exchangeBasisOption = nullptr;      // Option6

    QCheckBox* closingCheck = nullptr;             // Check1 "Include CL Transactions"
    QCheckBox* exchangeCodeCheck = nullptr;        // Check4
    QCheckBox* withoutBrokerageCheck = nullptr;    // Check5
    QCheckBox* dateWiseCheck = nullptr;            // Check7
    QRadioButton* marketRateOption = nullptr;      // Option2, changes nothing
    QRadioButton* netRateOption = nullptr;         // Option1, changes nothing
    QCheckBox* exerciseAssignmentCheck = nullptr;  // Check8 "Include EX/AS Trades"
    QCheckBox* originalCodeCheck = nullptr;        // Check9
    QCheckBox* custodianCheck = nullptr;           // Check2
    QCheckBox* tradeTypeCheck = nullptr;           // Check3
    QCheckBox* consolidatedCheck = nullptr;        // Check6

    QRadioButton* clientwiseOption = nullptr;         // Option10
    QRadioButton* branchwiseDetailOption = nullptr;   // Option9
    QRadioButton* branchwiseSummaryOption = nullptr;  // Option8
    QRadioButton* groupwiseDetailOption = nullptr;    // Option7
    QRadioButton* groupwiseSummaryOption = nullptr;   // Option11

    QCheckBox* expiryWiseCheck = nullptr;      // Check10
    QPushButton* excelExportButton = nullptr;  // Command8 "E&xport "
    ui::GridView* resultGrid = nullptr;        // fp
    ui::GridView* totalsGrid = nullptr;        // Grid2
    QPushButton* exportButton = nullptr;       // Command3 "E&xport (F7)"
    QAction* fullScreenAction = nullptr;

    // Show(F8): the lines into the result grid (per expiry date with "Expiry date Wise") and
    // their totals. A failure leaves both grids as they were.
    void showRows() override;
    // "E&xport (F7)": report.txt, no message.
    bool exportReport();
    // "E&xport ": the result grid as shown into TurnOverReport.xlsx, then its path in a message.
    bool exportGrid();
    // F3: the client lookup; a pick fills both client boxes, a close without one empties the
    // client-from box.
    void clientHelp();

    // The request the boxes and ticks make. Throws std::runtime_error for a date that is none.
    TurnoverRequest request() const;
    TurnoverReportType reportType() const;

protected:
    ReportRead reportRead() override;
    QString viewerCaption(const QString&) const override {
        return QStringLiteral("Turnover/Brokerage Report");
    }

private:
    void checkFromDate();
    void checkClient(QLineEdit* box, bool copyToUpperBound);
    void toggleFullScreen();

    QWidget* filtersPanel_ = nullptr;
};

}  // namespace trades
