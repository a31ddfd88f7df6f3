#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/db/database.h"
#include "core/ui/form.h"
#include "sms/clientstore.h"

namespace ui {
class GridView;
}

namespace sms {

// "Client Master" (modal): a client's name, branch, group, e-mail, mobile number, SMS flag, limit
// and F&O-active flag in SYSADM.PARTYMST; a searchable list of at most 100 clients; delete; and
// "Update Mobileno", which copies the mobile numbers from the client master of the database of a
// configured link profile named in the box beside it.
class ClientMasterWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "sms::ClientMaster";

    explicit ClientMasterWindow(db::Database& db, QWidget* parent = nullptr);

    // Opening: the missing columns added, then the list. Throws db::DbError.
    void prepare();
    static constexpr auto kOpeningStep = &ClientMasterWindow::prepare;

    void showClientList();           // the list from the search and the filter
    void loadTypedClient();          // the code box left: its client into the boxes
    void saveClient();               // Save (F9)
    void deleteClient();             // Delete
    void copyMobileNumbers();        // Update Mobileno
    void loadListedClient(int row);  // a cell of the list clicked
    void resetFields();              // the boxes after a save

    QLineEdit* codeBox = nullptr;                 // Text1 "CLIENT CODE*"
    QCheckBox* foActiveCheck = nullptr;           // Check1 "FO Active"
    QLineEdit* nameBox = nullptr;                 // Text2 "CLIENT NAME*"
    QLineEdit* branchBox = nullptr;               // Text3 "BRANCH*"
    QLineEdit* groupBox = nullptr;                // Text4 "GROUP CLIENT"
    QLineEdit* emailBox = nullptr;                // Text5 "EMAIL ID"
    QLineEdit* mobileBox = nullptr;               // Text6 "MOBILE NO"
    QComboBox* smsList = nullptr;                 // Combo1 "SMS ENABLE"
    QLineEdit* limitBox = nullptr;                // Text9 "LIMIT"
    QPushButton* saveButton = nullptr;            // Command1
    QPushButton* deleteButton = nullptr;          // Command3
    QPushButton* exitButton = nullptr;            // Command2
    QPushButton* mobilesButton = nullptr;         // Command4
    QLineEdit* linkBox = nullptr;                 // Text8: the link profile's name
    QLineEdit* searchBox = nullptr;               // Text7 "Search"
    QRadioButton* byCodeOption = nullptr;         // Option4 "Code"
    QRadioButton* byNameOption = nullptr;         // Option5 "Name"
    QRadioButton* allOption = nullptr;            // Option3 "All"
    QRadioButton* withoutBranchOption = nullptr;  // Option1 "Without Branch"
    QRadioButton* withoutGroupOption = nullptr;   // Option2 "Without Group"
    ui::GridView* clientGrid = nullptr;           // Grid1

private:
    void showClient(const ClientRecord& client);
    void placeListBesideFields(const QList<QWidget*>& wideFields);
};

}  // namespace sms
