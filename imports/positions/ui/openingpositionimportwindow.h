#pragma once

#include "core/ui/importwindow.h"
#include "imports/positions/openingpositionimport.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace positions {

// "Position File Import" of the other sources: the opening positions of the date typed from a
// Talwen, Norvath or Other position file, or, with "BackOffice Link" ticked, every opening
// position from the back office over the link gNseLink. F9 imports, Esc exits.
class OpeningPositionImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::PS03IMP1";

    explicit OpeningPositionImportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* tradeDateBox = nullptr;      // "Date", dd-mm-yyyy, checked on leaving
    QLineEdit* fileNameBox = nullptr;       // "File"
    QToolButton* browseButton = nullptr;    // "File To Import"
    QLabel* recordsLabel = nullptr;         // "Records"
    QGroupBox* fileTypeFrame = nullptr;     // "File Type"
    QRadioButton* talwenOption = nullptr;   // "Talwen"
    QRadioButton* norvathOption = nullptr;  // "Norvath"
    QRadioButton* otherOption = nullptr;    // "Other"
    QCheckBox* deleteOnlyCheck = nullptr;
    QCheckBox* appendOnlyCheck = nullptr;
    QCheckBox* includeOrgClientIdCheck = nullptr;
    QCheckBox* backOfficeLinkCheck = nullptr;
    QLineEdit* ignoredClientsBox = nullptr;  // "Ignore Clients", codes separated by commas
    QPushButton* importButton = nullptr;     // "Import(F9)"
    QPushButton* exitButton = nullptr;       // "Exit(Esc)"

    // The request the controls and the program-wide settings make.
    opening::Request request() const;

    void setStartValues();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &OpeningPositionImportWindow::setStartValues;

    // Where the link profiles are read from; empty: the program's settings file (tests name
    // their own).
    static void setSettingsFile(const QString& path);

public slots:
    void browseFile();
    void importPositions();
    void exitWindow();
};

}  // namespace positions
