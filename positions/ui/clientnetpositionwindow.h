#pragma once

#include <QStringList>
#include <optional>

#include "core/report/report.h"
#include "core/ui/form.h"
#include "positions/netpos/netposition.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ui {
class ReportViewer;
}

namespace positions {

// "Clientwise Net Position": the business day's net position per client and contract, narrowed
// by client, branch, group and terminal ids, viewed in the report viewer, exported as
// report.txt or printed through the site's print command.
class ClientNetPositionWindow : public ui::Form {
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
    QPushButton* viewButton = nullptr;
    QPushButton* dosPrintButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* exitButton = nullptr;

    // The filter as the boxes hold it, on the program's dates.
    NetPositionFilter filter() const;
    // Builds the report afresh; false after one "Error" message when the query fails.
    bool buildReport();
    // The report afresh into report.txt in the output folder; false after one "Error" message
    // when the query or the file fails.
    bool exportReportText();

    void viewReport();    // View
    void dosPrint();      // Dos Print
    void exportReport();  // Export
    void exitWindow();    // Exit
    void pickClient();    // client lookup
    // The client code check when clientBox is left.
    void checkClient();

    const core::report::Report& currentReport() const { return report_; }

    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    void setPrintCommand(const QString& command) { printCommand_ = command; }
    void setInstalledPrinters(const QStringList& printers) { printers_ = printers; }
    QString outputFolder() const;
    QString printCommand() const;

signals:
    void viewerOpened(ui::ReportViewer* viewer);

private:
    core::report::Report report_;
    std::optional<QString> outputFolder_;
    std::optional<QString> printCommand_;
    QStringList printers_;
};
}  // namespace positions
