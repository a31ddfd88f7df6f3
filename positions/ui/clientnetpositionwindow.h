#pragma once

#include "core/ui/reportwindow.h"
#include "positions/netpos/netposition.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace positions {

// "Clientwise Net Position": the business day's net position per client and contract, narrowed
// by client, branch, group and terminal ids, viewed in the report viewer, exported as
// report.txt or printed through the site's print command.
class ClientNetPositionWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::ClientNetPositionWindow";

    explicit ClientNetPositionWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* clientBox = nullptr;      // Client
    QLineEdit* clientNameBox = nullptr;  // client name
    QPushButton* clientLookupButton = nullptr;
    QLineEdit* branchBox = nullptr;       // Branch
    QLineEdit* groupBox = nullptr;        // Group
    QLineEdit* ctclShortIdBox = nullptr;  // Ctcl Short Userid
    QLineEdit* ctclFullIdBox = nullptr;   // Ctcl Full Userid
    QLineEdit* neatIdBox = nullptr;       // Neat Id
    QCheckBox* todayOnlyCheck = nullptr;
    QCheckBox* groupSummaryCheck = nullptr;
    QCheckBox* optionMtmCheck = nullptr;
    QPushButton* exportButton = nullptr;

    // The filter as the boxes hold it, on the program's dates.
    NetPositionFilter filter() const;

    // Export: report.txt afresh in the output folder, then "Report Exported Successfully".
    void exportReport();
    void pickClient();  // client lookup
    // The client code check when clientBox is left.
    void checkClient();

protected:
    ReportRead reportRead() override;
    QString viewerCaption(const QString& reportTitle) const override;
};
}  // namespace positions
