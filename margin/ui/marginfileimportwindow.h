#pragma once

#include "core/ui/importwindow.h"
#include "core/ui/statuslabel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace margin {

// "Margin File Import": the exchange's daily margin file (MG13) into SYSADM.FOMARGIN for the
// trade date, or only the delete of that date's rows. F9 (menu Options, Proceed) runs the import,
// Esc presses Exit.
class MarginFileImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    explicit MarginFileImportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* tradeDateBox = nullptr;
    QLineEdit* filePathBox = nullptr;
    QToolButton* browseButton = nullptr;         // "Open File to Import"
    QComboBox* importBasisList = nullptr;        // "Import Basis": ACTUAL, SHORT
    QCheckBox* deleteOnlyCheck = nullptr;        // "Delete Previous import only"
    QCheckBox* tradeImportBasisCheck = nullptr;  // "Trade Import Basis": never shown, stays clear
    QLineEdit* proCodeBox = nullptr;
    QLabel* importedCounter = nullptr;      // "Imported Records"
    ui::StatusLabel* stageLabel = nullptr;  // the stage, beside "Status"
    QPushButton* proceedButton = nullptr;
    QPushButton* exitButton = nullptr;
    QAction* proceedAction = nullptr;
    QAction* exitAction = nullptr;

public slots:
    void browseFile();
    void proceed();
    void exitWindow();
    // Leaving "PRO Code": a typed code must be a client code.
    void checkProCodeOnLeaving();

private:
    bool proCodeIsValid();
};

}  // namespace margin
