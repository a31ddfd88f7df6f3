/*
 * Builds the client form and serves its buttons, list and boxes through ClientStore. Each store
 * call in a handler runs in a lambda handed to runRead, which fills local variables; when runRead
 * returns false the handler stops before showing a result, so the boxes and the list keep what
 * they had. A code typed or clicked in the list takes one path, loadTypedClient and then
 * showClient. The search text and the filter options are the input of showClientList, which reads
 * the clients again whenever either changes and after a save.
 */
#include "sms/ui/clientmasterwindow.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"

namespace sms {

namespace {
// The least number of rows the list shows. showClientList takes the larger of this and the clients
// plus one: 5 clients give 12 rows, 12 give 13, 100 give 101.
constexpr int kDesignedRows = 12;
}  // namespace

ClientMasterWindow::ClientMasterWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Client Master"), parent) {
    setObjectName(QStringLiteral("ClientMaster"));
    codeBox = controls::clientCodeBox(QStringLiteral("Text1"));
    foActiveCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("FO Active"));
    addRow(QStringLiteral("CLIENT CODE*"), codeBox, foActiveCheck);
    nameBox = controls::textBox(QStringLiteral("Text2"));
    addRow(QStringLiteral("CLIENT NAME*"), nameBox);
    branchBox = controls::textBox(QStringLiteral("Text3"), 15);
    addRow(QStringLiteral("BRANCH*"), branchBox);
    groupBox = controls::textBox(QStringLiteral("Text4"), 30);
    addRow(QStringLiteral("GROUP CLIENT"), groupBox);
    emailBox = controls::textBox(QStringLiteral("Text5"), 100);
    addRow(QStringLiteral("EMAIL ID"), emailBox);
    mobileBox = controls::textBox(QStringLiteral("Text6"), 50);
    addRow(QStringLiteral("MOBILE NO"), mobileBox);
    smsList = controls::fixedList(QStringLiteral("Combo1"), {QStringLiteral("Y"), QStringLiteral("N")});
    addRow(QStringLiteral("SMS ENABLE"), smsList);
    limitBox = controls::textBox(QStringLiteral("Text9"));
    addRow(QStringLiteral("LIMIT"), limitBox);
    QLabel* mandatoryLabel = controls::label(QStringLiteral("Label7"), QStringLiteral("* Mandatory Fields"));
    addWide(mandatoryLabel);

    searchBox = controls::textBox(QStringLiteral("Text7"));
    addRow(QStringLiteral("Search"), searchBox);
    // Radio buttons exclude each other within one parent, so each set has a group box of its own:
    // a choice of Code or Name leaves the All/Without choice alone.
    auto* basis = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("Search Basis"));
    auto* basisRow = new QHBoxLayout(basis);
    byCodeOption = controls::radio(QStringLiteral("Option4"), QStringLiteral("Code"), true);
    byNameOption = controls::radio(QStringLiteral("Option5"), QStringLiteral("Name"));
    basisRow->addWidget(byCodeOption);
    basisRow->addWidget(byNameOption);
    auto* filters = controls::groupBox(QStringLiteral("Frame2"));
    auto* filterRow = new QHBoxLayout(filters);
    allOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("All"), true);
    withoutBranchOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Without Branch"));
    withoutGroupOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Without Group"));
    for (QRadioButton* option : {allOption, withoutBranchOption, withoutGroupOption})
        filterRow->addWidget(option);
    auto* options = new QWidget;
    auto* optionsRow = new QHBoxLayout(options);
    optionsRow->setContentsMargins(0, 0, 0, 0);
    optionsRow->addWidget(basis);
    optionsRow->addWidget(filters);
    addWide(options);

    clientGrid = controls::gridView(QStringLiteral("Grid1"));
    QList<ui::GridColumn> columns;
    // The captions stand in the order of the values in each row that ClientStore::list returns,
    // since showClientList passes those rows on unchanged. The code has to stay in column 0, where
    // loadListedClient reads it.
    for (const char* caption :
         {"Client Code", "Client Name", "Branch", "Group", "Mobile No", "Email ID", "SMS"})
        columns << ui::GridColumn{QString::fromLatin1(caption)};
    columns << ui::GridColumn{QStringLiteral("Limit"), ui::GridKind::Number};
    // The code and the name widen to their widest value, as the limit does.
    columns[0].fitsValues = true;
    columns[1].fitsValues = true;
    clientGrid->grid()->setColumns(columns);
    clientGrid->setSortable(true);
    clientGrid->setFitsFigures(true);
    addWide(clientGrid);
    // Called once the list and both wide fields are in the layout, because it looks up their
    // present rows there.
    placeListBesideFields({mandatoryLabel, options});

    saveButton = addButton(QStringLiteral("Command1"), QStringLiteral("Save (F9)"));
    deleteButton = addButton(QStringLiteral("Command3"), QStringLiteral("Delete"));
    linkBox = controls::textBox(QStringLiteral("Text8"));
    linkBox->setText(QStringLiteral("DataName"));
    mobilesButton = addButton(QStringLiteral("Command4"), QStringLiteral("Update Mobileno"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit (Esc)"));
    addRow(QString(), linkBox);
    setEscapeButton(exitButton);

    onLeave(codeBox, [this] { loadTypedClient(); });
    // Runs the query again on each change of the text, so the list narrows while the user types.
    connect(searchBox, &QLineEdit::textChanged, this, [this] { showClientList(); });
    // clicked comes once for each click, while toggled would also come from the option that loses
    // its mark and read the list twice.
    for (QRadioButton* option : {allOption, withoutBranchOption, withoutGroupOption})
        connect(option, &QRadioButton::clicked, this, [this] { showClientList(); });
    // Only the row counts: a click in whichever column loads that row's client.
    connect(clientGrid, &ui::GridView::cellClicked, this, [this](int row, int) { loadListedClient(row); });
    connect(saveButton, &QPushButton::clicked, this, &ClientMasterWindow::saveClient);
    connect(deleteButton, &QPushButton::clicked, this, &ClientMasterWindow::deleteClient);
    connect(mobilesButton, &QPushButton::clicked, this, &ClientMasterWindow::copyMobileNumbers);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
}

// The list beside the fields and as tall as the window, so it shows many clients at 1366 x 768: the
// fields keep their three columns (caption, box, what follows it), the list takes the fourth over
// every row, and the row the list was added on, under the fields, takes the height to spare.
void ClientMasterWindow::placeListBesideFields(const QList<QWidget*>& wideFields) {
    QGridLayout* layout = formLayout();
    for (QWidget* field : wideFields) {
        int row = 0, column = 0, rows = 0, columns = 0;
        // The position is read before the widget is removed, as the layout forgets it then. Only
        // the row is used; the field goes back to the same row, over columns 0 to 2, which leaves
        // column 3 free for the list.
        layout->getItemPosition(layout->indexOf(field), &row, &column, &rows, &columns);
        layout->removeWidget(field);
        layout->addWidget(field, row, 0, 1, 3);
    }
    int row = 0, column = 0, rows = 0, columns = 0;
    layout->getItemPosition(layout->indexOf(clientGrid), &row, &column, &rows, &columns);
    layout->removeWidget(clientGrid);
    // The list starts at row 0 and ends on the row it was added on, hence row + 1 rows: added on
    // row 11, it covers the 12 rows 0 to 11.
    layout->addWidget(clientGrid, 0, 3, row + 1, 1);
    layout->setColumnStretch(3, 1);
    // The free area leaves out task bars. With 1366 x 768 free, 1350 x 720 remain after the frame
    // and the window gets its full 1200 x 720; with 1366 x 728 free its height drops to 680. The
    // fixed size stands in when the window has no screen.
    const QSize available = screen() != nullptr ? screen()->availableGeometry().size() : QSize(1366, 768);
    // The frame around the window (title bar, borders) takes up to this much more of the screen.
    resize(QSize(1200, 720).boundedTo(available - QSize(16, 48)));
}

// The columns are prepared before the first list is read, so that the read finds them in place.
void ClientMasterWindow::prepare() {
    runOpeningRead([](db::Database& db) {
        ClientStore(db).prepareColumns();
        return core::Outcome();
    });
    showClientList();
}

void ClientMasterWindow::showClientList() {
    // Without Branch and Without Group are tested in turn, and All is what remains when neither is
    // marked, so allOption itself needs no test.
    const ClientFilter filter = withoutBranchOption->isChecked()  ? ClientFilter::WithoutBranch
                                : withoutGroupOption->isChecked() ? ClientFilter::WithoutGroup
                                                                  : ClientFilter::All;
    QList<QVariantList> rows;
    const QString search = searchBox->text();
    const bool byName = byNameOption->isChecked();
    if (!runRead([&](db::Database& db) {
            rows = ClientStore(db).list(search, byName, filter);
            return core::Outcome();
        }))
        return;
    // The designed 12 rows, or one more than the clients listed.
    const int count = std::max<int>(kDesignedRows, int(rows.size()) + 1);
    // The sort belonged to the old rows; it is dropped before the new ones go in, so they appear
    // in the order the store gave them.
    clientGrid->grid()->clearSort();
    clientGrid->grid()->replaceRows(rows);
    // Leaves at least one blank row under the last client. loadListedClient ignores a click there
    // because the code cell is empty.
    clientGrid->grid()->setRowCount(count);
}

void ClientMasterWindow::loadTypedClient() {
    if (codeBox->text().isEmpty()) return;
    // Written back to the box, not just used for the lookup: saveClient and deleteClient read the
    // box as it stands, so they then work with the same spelling. A typed ab12 becomes AB12.
    codeBox->setText(codeBox->text().toUpper());
    std::optional<ClientRecord> client;
    const QString code = codeBox->text();
    if (!runRead([&](db::Database& db) {
            client = ClientStore(db).load(code);
            return core::Outcome();
        }))
        return;
    // A code not stored keeps the boxes as they are: a new client is typed over a loaded one.
    if (client) showClient(*client);
}

// Fills every field but the code box, which already holds the code that was looked up.
void ClientMasterWindow::showClient(const ClientRecord& c) {
    nameBox->setText(c.name);
    branchBox->setText(c.branch);
    groupBox->setText(c.group);
    emailBox->setText(c.email);
    mobileBox->setText(c.mobile);
    controls::choose(smsList, c.smsEnable);
    limitBox->setText(c.limit);
    foActiveCheck->setChecked(c.foActive);
}

// Leaves the code box and the SMS choice alone; saveClient empties the code itself. The limit
// returns to 0, not to an empty text.
void ClientMasterWindow::resetFields() {
    for (QLineEdit* box : {nameBox, branchBox, groupBox, emailBox, mobileBox}) box->clear();
    limitBox->setText(QStringLiteral("0"));
    foActiveCheck->setChecked(false);
}

void ClientMasterWindow::saveClient() {
    // The values are matched to ClientRecord by position. Most are plain texts, so two swapped
    // ones would still compile and be stored in each other's place.
    const ClientRecord client{codeBox->text(),           nameBox->text(),  branchBox->text(),
                              groupBox->text(),          emailBox->text(), mobileBox->text(),
                              controls::chosen(smsList), limitBox->text(), foActiveCheck->isChecked()};
    if (const std::optional<ClientProblem> problem = checkClient(client)) {
        msg::show(problem->text, QStringLiteral("Validate"), msg::Icon::Information);
        // problem->field is an index into this array, so its order must agree with the numbers
        // checkClient gives: 0 code, 1 name, 2 branch, 3 limit. A problem with field 2 puts the
        // focus in the branch box.
        QLineEdit* const fields[] = {codeBox, nameBox, branchBox, limitBox};
        fields[problem->field]->setFocus();
        return;
    }
    if (!runRead([&](db::Database& db) {
            ClientStore(db).save(client);
            return core::Outcome();
        }))
        return;
    msg::show(QStringLiteral("Client Master Updated Successfully"), QStringLiteral("Message"),
              msg::Icon::Information);
    // Reached only when the save went through; after a failed one the typed values stay in the
    // boxes for another try.
    resetFields();
    showClientList();
    codeBox->clear();
}

void ClientMasterWindow::deleteClient() {
    if (codeBox->text().isEmpty()) {
        msg::show(QStringLiteral("Client Code is Missing"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        codeBox->setFocus();
        return;
    }
    // Any answer other than Yes leaves the client stored.
    if (msg::show(QStringLiteral("Are you sure to Remove this Code"), QStringLiteral("Confirm"),
                  msg::Icon::Question, msg::Buttons::YesNo) != msg::Answer::Yes)
        return;
    const QString code = codeBox->text();
    if (!runRead([&](db::Database& db) {
            ClientStore(db).remove(code);
            return core::Outcome();
        }))
        return;
    msg::show(QStringLiteral("Client Detail Removed Successfully"), QStringLiteral("Message"),
              msg::Icon::Information);
}

void ClientMasterWindow::copyMobileNumbers() {
    // The box names a configured link profile; the name is never part of a statement.
    db::ConnectionSettings link;
    // The profile is looked up before a connection is tried, so an unknown name gets its own
    // message and no database is touched.
    if (!core::AppSettings().linkProfile(linkBox->text(), &link)) {
        msg::show(QStringLiteral("No database link profile named \"%1\" is configured.").arg(linkBox->text()),
                  QStringLiteral("Validate"), msg::Icon::Information);
        return;
    }
    if (!runRead([&](db::Database& db) {
            // Opened inside the lambda, so an error in opening the linked database arises under
            // runRead like one in the copy. The connection is closed when the lambda ends, also
            // when copyMobiles throws.
            const std::unique_ptr<db::Database> linked =
                db::Database::open(link, {}, db::Database::Schemas::Prepare);
            ClientStore(db).copyMobiles(*linked);
            return core::Outcome();
        }))
        return;
    msg::show(QStringLiteral("Mobileno Successfully Updated"), QStringLiteral("Message"),
              msg::Icon::Information);
}

void ClientMasterWindow::loadListedClient(int row) {
    const QString code = clientGrid->grid()->text(row, 0);
    if (code.isEmpty()) return;
    codeBox->setText(code);
    // The client is read from the database again, not taken from the grid, which has no column for
    // the FO Active flag.
    loadTypedClient();
}

}  // namespace sms
