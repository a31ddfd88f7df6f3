#pragma once

#include "core/ui/importwindow.h"
#include "imports/positions/useridfileimport.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace positions {

// "Branch File Import": the terminal user-id table from a user-id file, or replaced by the table
// of another database, chosen by the name of its link profile typed beside "Update From Back
// Office". Esc presses Exit.
class UserIdFileImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::frmbrimp";

    explicit UserIdFileImportWindow(db::Database& db, QWidget* parent = nullptr);

    // "Ignore Valid Codes" starts ticked for the firm whose company name calls for it.
    void setStartValues();
    static constexpr auto kOpeningStep = &UserIdFileImportWindow::setStartValues;

    userids::ImportRequest importRequest() const;
    userids::CopyRequest copyRequest() const;

    void importFile();
    void copyFromLink();

    // The settings file the link profiles are read from (tests); empty: the program's.
    void setSettingsFile(const QString& path) { settingsFile_ = path; }

    QLineEdit* fileNameBox = nullptr;          // Text1
    QToolButton* browseButton = nullptr;       // Command1
    QLabel* importedLabel = nullptr;           // recimp: lines read
    QCheckBox* ignoreValidCheck = nullptr;     // Check1
    QCheckBox* deletePreviousCheck = nullptr;  // Check2
    QPushButton* importButton = nullptr;       // Command2
    QPushButton* exitButton = nullptr;         // Command3
    QLineEdit* linkBox = nullptr;              // Text2: the link profile's name
    QPushButton* copyButton = nullptr;         // Command4

private:
    QString settingsFile_;
};

}  // namespace positions
