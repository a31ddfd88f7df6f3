#pragma once

#include <optional>

#include "core/downloader.h"
#include "core/ui/importwindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "MPL Import": the clearing corporation's market-wide position limits into SYSADM.MPL, from a
// file the user picks or from the web ("Direct Import From Web": the fetched copy's path then
// stands in the file-name box). Esc presses Exit; F9 stands in the caption only.
class MplImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::MplImportWindow";

    explicit MplImportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* fileNameBox = nullptr;      // "File Name"
    QToolButton* browseButton = nullptr;   // browse
    QCheckBox* fromWebCheck = nullptr;     // "Direct Import From Web"
    QLabel* recordsLabel = nullptr;        // beside "Records": the rows stored
    QPushButton* proceedButton = nullptr;  // "Proceed(F9)"
    QPushButton* exitButton = nullptr;     // "Exit(Esc)"

    // Where fetches go and come from; the settings file's when not set (tests set it).
    std::optional<core::DownloadSettings> downloads;

    // Makes SYSADM.MPL when the database lacks it.
    void ensureTable();
    static constexpr auto kOpeningStep = &MplImportWindow::ensureTable;

public slots:
    void browseFile();
    void importFile();
    void exitWindow();
};

}  // namespace market
