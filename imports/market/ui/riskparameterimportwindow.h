#pragma once

#include "core/ui/importwindow.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "Risk Parameter File Import": loads one day's SPAN risk-parameter file into
// system.repcat$_param_file, replacing what the table held.
class RiskParameterImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::RiskParameterImportWindow";

    explicit RiskParameterImportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* fileDateBox = nullptr;     // "File Date", masked dd-mm-yyyy
    QLineEdit* fileNameBox = nullptr;     // "File Name"
    QToolButton* browseButton = nullptr;  // browse
    QLabel* recordsLabel = nullptr;       // the "Records" counter
    QPushButton* importButton = nullptr;  // "Import(F9)"
    QPushButton* exitButton = nullptr;    // "Exit(Esc)"
    QAction* importAction = nullptr;      // Options > Import (F9)
    QAction* exitAction = nullptr;        // Options > Exit

    void setStartValues();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &RiskParameterImportWindow::setStartValues;

public slots:
    void enableImport();
    void browseFile();
    void importFile();
    void exitWindow();
};

}  // namespace market
