#pragma once

#include "core/ui/importwindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace positions {

// "BF Position Import": a file of "BF Position Export" into the 'BF' rows of the typed date,
// replacing the date's rows after a question; "&Delete" with "Delete Only" ticked deletes them.
// No menu opens it.
class BfImportWindow : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::bf_import";

    explicit BfImportWindow(db::Database& db, QWidget* parent = nullptr);

    static const QString kAlreadyThere;  // the question before the date's rows are replaced

    QLineEdit* dateBox = nullptr;          // "Trade Date", dd-mm-yyyy, checked on leaving
    QLineEdit* fileBox = nullptr;          // "Import File"
    QToolButton* browseButton = nullptr;   // "Open File To Import"
    QLabel* recordsLabel = nullptr;        // "Records"
    QCheckBox* deleteOnlyCheck = nullptr;  // "Delete Only"
    QPushButton* importButton = nullptr;   // "&Import"
    QPushButton* deleteButton = nullptr;   // "&Delete"
    QPushButton* exitButton = nullptr;     // "&Exit"

public slots:
    void browseFile();
    void importFile();
    void deletePositions();
    void exitWindow();
};

}  // namespace positions
