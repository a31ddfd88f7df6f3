#pragma once

#include "core/ui/importwindow.h"
#include "imports/positions/positionfileimport.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace positions {

// "Position File Import": the exchange's end-of-day position file into sysadm.position, and every
// opening position of the system rebuilt from it. Esc is not bound.
class PositionFileImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::PositionFileImportWindow";

    explicit PositionFileImportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* positionDateBox = nullptr;        // "Date", dd-mm-yyyy, checked on leaving
    QLineEdit* fileNameBox = nullptr;            // "File"
    QToolButton* browseButton = nullptr;         // browse, "File To Import"
    QLineEdit* proCodeBox = nullptr;             // "PRO Code"
    QToolButton* proCodeLookupButton = nullptr;  // the client lookup
    QLabel* recordsLabel = nullptr;              // "Records"
    QCheckBox* deleteOnlyCheck = nullptr;        // "Delete Only"
    QCheckBox* excludeProCheck = nullptr;        // "Exclude PRO"
    QPushButton* importButton = nullptr;         // "Import(F9)"
    QPushButton* exitButton = nullptr;           // "Exit(Esc)"
    QAction* importAction = nullptr;             // Options > Import (F9)
    QAction* exitAction = nullptr;               // Options > Exit

    // The request the boxes and the program-wide settings make.
    ps03::Request request() const;

    void setStartValues();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &PositionFileImportWindow::setStartValues;

public slots:
    void browseFile();
    void pickProCode();
    void importFile();
    void exitWindow();
};

}  // namespace positions
