#pragma once

#include <QString>

#include "core/db/database.h"
#include "core/ui/editorwindow.h"
#include "imports/positions/useridstore.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ui {
class GridView;
}

namespace positions {

// "UserID Maintenance": the terminal user-id table by hand. The boxes on the left make one row
// of the chosen kind (a mapping row by default, or an accepted client code), saved or deleted
// with the buttons; the list on the right shows the mapping rows, narrowed as the search text
// is typed, sorted by a header click, exported to a spreadsheet; a click on a row puts it into
// the boxes, and Save then changes that row.
class UserIdMaintenanceWindow final : public ui::EditorWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::cruser";

    explicit UserIdMaintenanceWindow(db::Database& db, QWidget* parent = nullptr);

    // The kind of row the options choose.
    userids::RowKind chosenKind() const;
    // The boxes as typed.
    userids::Entry entry() const;

    // Lists the mapping rows the search text finds, then blank rows up to the list's least size.
    void listUserIds();
    static constexpr auto kOpeningStep = &UserIdMaintenanceWindow::listUserIds;

    // Leaving the User Id box: the id's first row of the chosen kind into the boxes; an id without
    // one empties them.
    void showUserId();
    void saveUserId();
    void deleteUserId();
    // A click on a row of the list (not a blank one): the row into the boxes.
    void pickRow(int row);
    void exportList();
    // The hidden "List" button: the rows of the chosen kind in the lookup.
    void showList();
    // Empties the boxes but User Id, SEARCH and the check box.
    void clearEntry();

    QGroupBox* kindFrame = nullptr;              // Frame1
    QRadioButton* mappingOption = nullptr;       // Option1 "Branch Id"
    QRadioButton* validBranchOption = nullptr;   // Option2, hidden
    QRadioButton* clientPrefixOption = nullptr;  // Option3, hidden
    QRadioButton* validCodeOption = nullptr;     // Option4 "Valid Code"
    QRadioButton* marginPrefixOption = nullptr;  // Option5, hidden
    QLineEdit* userIdBox = nullptr;              // Text1
    QToolButton* listButton = nullptr;           // Command6, hidden
    QLineEdit* clientCodeBox = nullptr;          // Text2
    QLineEdit* nameBox = nullptr;                // Text3
    QLineEdit* proClientBox = nullptr;           // Text4
    QLineEdit* brokerCodeBox = nullptr;          // Text5
    QCheckBox* ctclCheck = nullptr;              // Check1: the CTCL id narrows a delete
    QLineEdit* ctclIdBox = nullptr;              // Text6
    QLineEdit* prefixBox = nullptr;              // Text9
    QLineEdit* rowIdBox = nullptr;               // Text8, hidden: the ROW_ID of the row picked
    QPushButton* saveButton = nullptr;           // Command2
    QPushButton* deleteButton = nullptr;         // Command3
    QPushButton* exitButton = nullptr;           // Command5
    QGroupBox* searchFrame = nullptr;            // Frame2
    QRadioButton* neatIdOption = nullptr;        // Option10
    QRadioButton* ctclIdOption = nullptr;        // Option7
    QRadioButton* proCodeOption = nullptr;       // Option11
    QRadioButton* clientCodeOption = nullptr;    // Option12
    QLineEdit* searchBox = nullptr;              // Text7
    ui::GridView* userIdGrid = nullptr;          // Grid1
    QToolButton* exportButton = nullptr;         // Picture2
    QAction* clientHelpAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* exitAction = nullptr;

private:
    void buildControls();
    void kindChosen(userids::RowKind kind);
    userids::SearchField searchField() const;
    // After a save or a delete: the boxes emptied, User Id too, the list read again.
    void afterChange();

    // The list for the editor kind: reading only, the boxes save the rows.
    class Store final : public ui::EditorStore {
    public:
        explicit Store(UserIdMaintenanceWindow& window) : window_(window) {}
        void takeControls() override;
        QList<QVariantList> read(db::Database& db) override;
        void insert(db::Database&, const ui::GridRecord&) override {}
        void update(db::Database&, const ui::GridRecord&) override {}
        void remove(db::Database&, const ui::GridRecord&) override {}

    private:
        UserIdMaintenanceWindow& window_;
        userids::SearchField field_{};
        QString text_;
    };

    Store store_{*this};
};

}  // namespace positions
