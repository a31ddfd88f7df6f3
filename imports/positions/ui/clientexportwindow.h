#pragma once

#include <memory>

#include "core/appsettings.h"
#include "core/ui/form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace positions {

// The client master export (captioned "BF Position Export" as the desk has it): every client of
// another database (a link profile, opened as the user "internal" unless the profile names
// another) written into a text file for the client import. No menu opens it.
class ClientExportWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::clnt_export";

    explicit ClientExportWindow(db::Database& db,
                                const QString& settingsFile = core::AppSettings::defaultFilePath(),
                                QWidget* parent = nullptr);
    ~ClientExportWindow() override;

    QLineEdit* databaseBox = nullptr;      // "Database": the link profile
    QToolButton* connectButton = nullptr;  // "Connect"
    QLineEdit* fileBox = nullptr;          // "Export File"
    QPushButton* exportButton = nullptr;   // "E&xport"
    QLabel* recordsLabel = nullptr;        // "Records"
    QPushButton* exitButton = nullptr;     // "&Exit"

public slots:
    void connectDatabase();
    void exportClients();
    void exitWindow();

private:
    QString settingsFile_;
    std::unique_ptr<db::Database> other_;
};

}  // namespace positions
