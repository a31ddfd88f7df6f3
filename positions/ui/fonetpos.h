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
class FrmMG13;
}

namespace positions {

// "Clientwise Net Position": the business day's net position per client and contract, narrowed
// by client, branch, group and terminal ids, viewed in the report viewer, exported as
// report.txt or printed through the site's print command.
class FONETPOS : public ui::Form {
    Q_OBJECT
public:
    explicit FONETPOS(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text3 = nullptr;  // Client
    QLineEdit* Text4 = nullptr;  // client name
    QPushButton* Command5 = nullptr;
    QLineEdit* Text1 = nullptr;  // Branch
    QLineEdit* Text2 = nullptr;  // Group
    QLineEdit* Text5 = nullptr;  // Ctcl Short Userid
    QLineEdit* Text6 = nullptr;  // Ctcl Full Userid
    QLineEdit* Text7 = nullptr;  // Neat Id
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;

    // The filter as the boxes hold it, on the program's dates.
    NetPositionFilter filter() const;
    // Builds the report afresh; false after one "Error" message when the query fails.
    bool ShowSTTRep();
    // The report afresh into report.txt in the output folder; false after one "Error" message
    // when the query or the file fails.
    bool STTExport();

    void Command1_Click();  // View
    void Command2_Click();  // Dos Print
    void Command3_Click();  // Export
    void Command4_Click();  // Exit
    void Command5_Click();  // client lookup
    // The client code check when Text3 is left.
    void Text3_LostFocus();

    const core::report::Report& currentReport() const { return report_; }

    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    void setPrintCommand(const QString& command) { printCommand_ = command; }
    void setInstalledPrinters(const QStringList& printers) { printers_ = printers; }
    QString outputFolder() const;
    QString printCommand() const;

signals:
    void viewerOpened(ui::FrmMG13* viewer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::report::Report report_;
    std::optional<QString> outputFolder_;
    std::optional<QString> printCommand_;
    QStringList printers_;
    bool checking_ = false;
};

// "Obligation": the firm's futures and options obligation, computed as it opens.
class FUT_OPT_OBLI : public ui::Form {
    Q_OBJECT
public:
    explicit FUT_OPT_OBLI(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;  // Future
    QLineEdit* Text2 = nullptr;  // Option

    // Computes both figures; a failing query shows one "Error" message.
    void Form_Load();
};

}  // namespace positions
