#pragma once

#include "core/ui/importwindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace positions {

// The client master import (captioned "BF Position Import" as the desk has it): a file of the
// client export into SYSADM.PARTYMST. No menu opens it.
class ClientImportWindow : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::clnt_import";

    explicit ClientImportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* fileBox = nullptr;         // "Import File"
    QToolButton* browseButton = nullptr;  // "Open File to Import"
    QPushButton* importButton = nullptr;  // "&Import"
    QLabel* recordsLabel = nullptr;       // "Records"
    QPushButton* exitButton = nullptr;    // "&Exit"

public slots:
    void browseFile();
    void importFile();
    void exitWindow();
};

}  // namespace positions
