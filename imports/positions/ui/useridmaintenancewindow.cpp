/*
 * Keeps the terminal user-id table by hand: the boxes hold one entry, and the list shows the rows
 * the search finds. Leaving the User Id box or clicking a listed row fills the boxes; Save and
 * Delete take a copy of them as an Entry and hand it to UserIdStore. After a successful change the
 * boxes are emptied and the list is read again. The hidden row-id box carries the picked row's
 * ROW_ID into that entry, and the nested Store only feeds the list.
 */
#include "imports/positions/ui/useridmaintenancewindow.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/globals.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/lookupdialog.h"
#include "imports/positions/useridlookup.h"

namespace positions {

namespace {

using userids::RowKind;
using userids::SearchField;
namespace column = userids::column;

ui::GridColumn listColumn(const char* caption, int width) {
    return ui::GridColumn{.caption = QString::fromLatin1(caption), .width = width};
}

}  // namespace

UserIdMaintenanceWindow::UserIdMaintenanceWindow(db::Database& db, QWidget* parent)
    : EditorWindow(db, QStringLiteral("UserID Maintenance"), parent) {
    setObjectName(QStringLiteral("cruser"));
    setFont(QFont(QStringLiteral("Verdana"), font().pointSize()));
    buildControls();
    resize(980, 520);
}

void UserIdMaintenanceWindow::buildControls() {
    auto* body = new QWidget(this);
    // The list takes the height the window has.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);

    // The entry boxes.
    auto* entryColumn = new QVBoxLayout;
    kindFrame = controls::groupBox(QStringLiteral("Frame1"));
    auto* kinds = new QHBoxLayout(kindFrame);
    mappingOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Branch Id"), true);
    validCodeOption = controls::radio(QStringLiteral("Option4"), QStringLiteral("Valid Code"));
    validBranchOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Valid Branch/TM"));
    clientPrefixOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("Prefix In ClientCode"));
    marginPrefixOption = controls::radio(QStringLiteral("Option5"), QStringLiteral("Prefix For Margin File"));
    for (QRadioButton* option :
         {mappingOption, validCodeOption, validBranchOption, clientPrefixOption, marginPrefixOption})
        kinds->addWidget(option);
    // Kinds of row the user cannot choose: built with their code, out of reach.
    validBranchOption->hide();
    clientPrefixOption->hide();
    clientPrefixOption->setEnabled(false);
    marginPrefixOption->hide();
    marginPrefixOption->setEnabled(false);
    entryColumn->addWidget(kindFrame);

    auto* boxes = new QGridLayout;
    int row = 0;
    // Lays out one line of the form: caption in column 0, an optional small widget in column 1,
    // the field in column 2. The row counter is captured by reference, so it goes on from call to
    // call: User Id takes row 0, Prefix row 6, and the row-id box added after the calls lands in
    // row 7.
    const auto place = [&](const QString& caption, QWidget* field, QWidget* before = nullptr) {
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        boxes->addWidget(label, row, 0);
        if (before) boxes->addWidget(before, row, 1);
        boxes->addWidget(field, row, 2);
        ++row;
    };
    userIdBox = controls::textBox(QStringLiteral("Text1"), 10);
    listButton = controls::browseButton(QStringLiteral("Command6"), QStringLiteral("List"));
    listButton->hide();
    place(QStringLiteral("User Id"), userIdBox, listButton);
    clientCodeBox = controls::textBox(QStringLiteral("Text2"), 15);
    place(QStringLiteral("Client Code"), clientCodeBox);
    nameBox = controls::textBox(QStringLiteral("Text3"), 25);
    place(QStringLiteral("NAME"), nameBox);
    proClientBox = controls::textBox(QStringLiteral("Text4"), 15);
    place(QStringLiteral("PRO CLIENT"), proClientBox);
    brokerCodeBox = controls::textBox(QStringLiteral("Text5"));
    place(QStringLiteral("Broker Code"), brokerCodeBox);
    ctclCheck = controls::checkBox(QStringLiteral("Check1"), QString(), true);
    ctclIdBox = controls::textBox(QStringLiteral("Text6"), 15);
    place(QStringLiteral("CTCL ID"), ctclIdBox, ctclCheck);
    prefixBox = controls::textBox(QStringLiteral("Text9"), 10);
    place(QStringLiteral("Prefix"), prefixBox);
    rowIdBox = controls::textBox(QStringLiteral("Text8"));
    rowIdBox->hide();
    boxes->addWidget(rowIdBox, row++, 2);
    entryColumn->addLayout(boxes);
    entryColumn->addStretch();
    columns->addLayout(entryColumn);

    // The search and the list.
    auto* listColumnLayout = new QVBoxLayout;
    searchFrame = controls::groupBox(QStringLiteral("Frame2"));
    auto* fields = new QHBoxLayout(searchFrame);
    neatIdOption = controls::radio(QStringLiteral("Option10"), QStringLiteral("NEAT ID"), true);
    ctclIdOption = controls::radio(QStringLiteral("Option7"), QStringLiteral("CTCL ID"));
    proCodeOption = controls::radio(QStringLiteral("Option11"), QStringLiteral("PROCODE"));
    clientCodeOption = controls::radio(QStringLiteral("Option12"), QStringLiteral("CLIENT CODE"));
    for (QRadioButton* option : {neatIdOption, ctclIdOption, proCodeOption, clientCodeOption})
        fields->addWidget(option);
    // Search options of the row kinds the list does not show: built, never reachable.
    for (const auto& [name, caption, enabled] : {std::tuple{"Option9", "Valid Branch/TM", true},
                                                 std::tuple{"Option8", "Prefix In ClientCode", false},
                                                 std::tuple{"Option6", "Prefix For Margin File", false}}) {
        // No member keeps these three buttons, so searchField() cannot ask for them; it answers
        // NEAT ID when none of the options it knows is checked.
        QRadioButton* option = controls::radio(QString::fromLatin1(name), QString::fromLatin1(caption));
        option->hide();
        option->setEnabled(enabled);
        fields->addWidget(option);
    }
    listColumnLayout->addWidget(searchFrame);
    auto* searchRow = new QHBoxLayout;
    searchBox = controls::textBox(QStringLiteral("Text7"));
    auto* searchLabel = new QLabel(QStringLiteral("SEARCH"));
    searchLabel->setBuddy(searchBox);
    exportButton = controls::browseButton(QStringLiteral("Picture2"), QStringLiteral("Export to Excel"));
    exportButton->setText(QString());
    exportButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(searchBox, 1);
    searchRow->addWidget(exportButton);
    listColumnLayout->addLayout(searchRow);
    userIdGrid = controls::gridView(QStringLiteral("Grid1"));
    // The order has to agree with the numbers in userids::column, because pickRow() reads the
    // cells by them and edit() is given kRowId as the key. Moving a column here alone would put
    // values into the wrong boxes.
    userIdGrid->grid()->setColumns({listColumn("NEAT ID", 90), listColumn("CTCL ID", 135),
                                    listColumn("CLIENT CODE", 100), listColumn("PROCODE", 90),
                                    listColumn("NAME", 150), ui::GridColumn{.hidden = true},
                                    listColumn("Prefix", 70)});
    userIdGrid->setSortable(true);
    // The list is never edited: the boxes are saved, and the store checks them.
    edit(userIdGrid, column::kRowId, store_, {});
    listColumnLayout->addWidget(userIdGrid, 1);
    columns->addLayout(listColumnLayout, 1);
    addWide(body);

    saveButton = addButton(QStringLiteral("Command2"), QStringLiteral("Save(F9)"));
    deleteButton = addButton(QStringLiteral("Command3"), QStringLiteral("Delete(Ctr+D)"));
    exitButton = addButton(QStringLiteral("Command5"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(exitButton);

    QMenu* options = addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("m_option"));
    clientHelpAction =
        addMenuEntry(options, QStringLiteral("Client Help"), QStringLiteral("m_chelp"), Qt::Key_F3);
    saveAction = addMenuEntry(options, QStringLiteral("Save"), QStringLiteral("m_save"), Qt::Key_F9);
    deleteAction = addMenuEntry(options, QStringLiteral("Delete"), QStringLiteral("m_delete"),
                                QKeySequence(Qt::CTRL | Qt::Key_D));
    // Has no key of its own: Esc belongs to the button given to setEscapeButton().
    exitAction = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    // Codes are typed in capitals; Enter moves on from the first five boxes.
    upperCase({userIdBox, clientCodeBox, nameBox, proClientBox, brokerCodeBox});
    enterMovesOn({userIdBox, clientCodeBox, nameBox, proClientBox, brokerCodeBox});

    // Pairs each option with its kind for the connections below. The order here does not matter,
    // since every button carries its own kind.
    const QList<std::pair<QRadioButton*, RowKind>> kindOptions = {
        {mappingOption, RowKind::Mapping},
        {validBranchOption, RowKind::ValidBranch},
        {clientPrefixOption, RowKind::ClientPrefix},
        {validCodeOption, RowKind::ValidCode},
        {marginPrefixOption, RowKind::MarginPrefix}};
    for (const auto& [option, kind] : kindOptions)
        connect(option, &QRadioButton::clicked, this, [this, k = kind] { kindChosen(k); });
    onLeave(userIdBox, [this] { showUserId(); });
    connect(listButton, &QToolButton::clicked, this, [this] { showList(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveUserId(); });
    connect(saveAction, &QAction::triggered, this, [this] { saveUserId(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteUserId(); });
    connect(deleteAction, &QAction::triggered, this, [this] { deleteUserId(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
    connect(exitAction, &QAction::triggered, this, [this] { close(); });
    // Every change of the text reads the list again, so there is no separate search button to
    // press.
    connect(searchBox, &QLineEdit::textChanged, this, [this] { listUserIds(); });
    connect(userIdGrid, &ui::GridView::cellClicked, this, [this](int r, int) { pickRow(r); });
    connect(exportButton, &QToolButton::clicked, this, [this] { exportList(); });
}

// Asks the options in turn, the hidden ones too, and falls back to a mapping row. A new kind needs
// its test here as well as its pair in buildControls(), or it would be taken for a mapping.
RowKind UserIdMaintenanceWindow::chosenKind() const {
    if (validBranchOption->isChecked()) return RowKind::ValidBranch;
    if (clientPrefixOption->isChecked()) return RowKind::ClientPrefix;
    if (validCodeOption->isChecked()) return RowKind::ValidCode;
    if (marginPrefixOption->isChecked()) return RowKind::MarginPrefix;
    return RowKind::Mapping;
}

// NEAT ID is the fallback, so it needs no test of its own.
SearchField UserIdMaintenanceWindow::searchField() const {
    if (ctclIdOption->isChecked()) return SearchField::CtclId;
    if (proCodeOption->isChecked()) return SearchField::ProCode;
    if (clientCodeOption->isChecked()) return SearchField::ClientCode;
    return SearchField::NeatId;
}

// Copies the boxes exactly as typed, disabled and hidden ones included, without trimming. Save and
// Delete work on this copy, so the store needs no access to the window.
userids::Entry UserIdMaintenanceWindow::entry() const {
    userids::Entry e;
    e.kind = chosenKind();
    e.userId = userIdBox->text();
    e.clientCode = clientCodeBox->text();
    e.name = nameBox->text();
    e.proClient = proClientBox->text();
    e.brokerCode = brokerCodeBox->text();
    e.ctclId = ctclIdBox->text();
    e.prefix = prefixBox->text();
    e.rowId = rowIdBox->text();
    e.ctclChecked = ctclCheck->isChecked();
    return e;
}

// userids::boxStates() decides which boxes a kind uses; this only applies the answer. Disabling a
// box leaves its text in place, and entry() would still read it, so the two client boxes are
// emptied separately when the kind asks for it.
void UserIdMaintenanceWindow::kindChosen(RowKind kind) {
    const userids::BoxStates states = userids::boxStates(kind);
    clientCodeBox->setEnabled(states.clientEnabled);
    proClientBox->setEnabled(states.proClientEnabled);
    brokerCodeBox->setEnabled(states.brokerEnabled);
    if (states.clientEmptied) {
        clientCodeBox->clear();
        proClientBox->clear();
    }
}

// Copies the search option and text out of the widgets. read() works from these copies alone, so
// this has to run before it, or the list would answer the search before.
void UserIdMaintenanceWindow::Store::takeControls() {
    field_ = window_.searchField();
    text_ = window_.searchBox->text();
}

QList<QVariantList> UserIdMaintenanceWindow::Store::read(db::Database& db) {
    return userids::UserIdStore(db).list(field_, text_);
}

void UserIdMaintenanceWindow::listUserIds() {
    // A failed load ends here, so the padding below is only added to rows that have just been
    // read. The padding rows have no NEAT ID, which is how pickRow() tells them from real ones.
    if (!loadRows()) return;
    ui::GridModel& grid = *userIdGrid->grid();
    // One blank row after the last id, and never fewer rows than the list's least size.
    grid.setRowCount(std::max(userids::kListRows, grid.rowCount() + 1));
}

// User Id is left out because showUserId() calls this for an id just typed, which must stay. The
// row id is included, so an entry started afterwards does not point at the row picked earlier.
void UserIdMaintenanceWindow::clearEntry() {
    for (QLineEdit* box :
         {clientCodeBox, nameBox, proClientBox, brokerCodeBox, ctclIdBox, rowIdBox, prefixBox})
        box->clear();
}

void UserIdMaintenanceWindow::showUserId() {
    const RowKind kind = chosenKind();
    // For these two kinds nothing is looked up, and the boxes keep what they hold.
    if (kind == RowKind::ValidBranch || kind == RowKind::ValidCode) return;
    // Filled by reference inside the read. Two results must be kept apart: when runRead() returns
    // false the read failed and the boxes stay as they are, while an empty value after a good read
    // means that the id has no row, and the boxes are emptied.
    std::optional<userids::Shown> shown;
    const QString id = userIdBox->text();
    if (!runRead([&](db::Database& db) {
            shown = userids::UserIdStore(db).show(kind, id);
            return core::Outcome();
        }))
        return;
    if (!shown) {
        clearEntry();
        return;
    }
    clientCodeBox->setText(shown->clientCode);
    nameBox->setText(shown->name);
    // Only boxes that belong to the kind are overwritten: PRO CLIENT keeps its text for a margin
    // prefix, and Broker Code and Prefix are filled for a mapping row alone.
    if (kind != RowKind::MarginPrefix) proClientBox->setText(shown->proClient);
    if (kind == RowKind::Mapping) {
        brokerCodeBox->setText(shown->brokerCode);
        prefixBox->setText(shown->prefix);
    }
}

void UserIdMaintenanceWindow::afterChange() {
    clearEntry();
    // clearEntry() leaves this box alone, so it is emptied separately. The search text stays, and
    // the list is read again with the same filter.
    userIdBox->clear();
    listUserIds();
}

void UserIdMaintenanceWindow::saveUserId() {
    // The entry and the global setting are copied before the database work starts. The lambda
    // refers to these locals, which works because runRead() has finished with them by the time its
    // result is tested.
    const userids::Entry wanted = entry();
    const QString ctclIdPara = functions::gCtclIdPara;
    // Kept outside the lambda because the result of runRead() only tells success from failure,
    // while the steps below need to know whether a row was changed.
    core::Outcome outcome;
    if (!runRead([&](db::Database& db) {
            outcome = userids::UserIdStore(db).save(wanted, ctclIdPara);
            return outcome;
        }))
        return;
    if (outcome.changed) {
        afterChange();
    } else if (wanted.userId.trimmed().isEmpty()) {
        userIdBox->setFocus(Qt::OtherFocusReason);
    }
}

// Hands over the whole entry, with the row id and the CTCL tick, and leaves it to the store to
// find what to remove. If that fails the boxes stay filled, so the user can correct them or try
// again.
void UserIdMaintenanceWindow::deleteUserId() {
    const userids::Entry wanted = entry();
    if (!runRead([&](db::Database& db) { return userids::UserIdStore(db).remove(wanted); })) return;
    afterChange();
}

void UserIdMaintenanceWindow::pickRow(int row) {
    const ui::GridModel& grid = *userIdGrid->grid();
    // Passes over a negative row number and the blank rows that listUserIds() adds at the end;
    // without this, a click below the last id would empty the boxes.
    if (row < 0 || grid.text(row, column::kNeatId).isEmpty()) return;
    userIdBox->setText(grid.text(row, column::kNeatId));
    ctclIdBox->setText(grid.text(row, column::kCtclId));
    proClientBox->setText(grid.text(row, column::kProCode));
    clientCodeBox->setText(grid.text(row, column::kClientCode));
    nameBox->setText(grid.text(row, column::kName));
    // The tick follows the row: a row with a CTCL id gets it, a row with an empty cell loses it,
    // whatever the user had set before.
    ctclCheck->setChecked(!grid.text(row, column::kCtclId).isEmpty());
    // Ties the boxes to this very row, so that Save changes it even when the user id itself is
    // edited.
    rowIdBox->setText(grid.text(row, column::kRowId));
    prefixBox->setText(grid.text(row, column::kPrefix));
}

void UserIdMaintenanceWindow::exportList() {
    // Used twice: the file dialog starts in this folder, and the export gets it along with the
    // chosen name.
    const QString folder = core::AppSettings().outputFolder();
    const QString chosen =
        chooseFileToSave(QStringLiteral("Open File To Export"), folder,
                         QStringLiteral("Database Backup Files (*.xlsx);;All Files (*.*)"));
    // contents() is called while the lambda is being made, before the job starts, so the job
    // itself does not go through the grid widget.
    runLocalAside([&, rows = userIdGrid->grid()->contents()](core::Progress& progress) {
        return gridexport::exportChosenXlsx(chosen, *rows, folder, QStringLiteral("Userid"), progress);
    });
}

void UserIdMaintenanceWindow::showList() {
    // The list only shows the rows: nothing picked in it comes back.
    ui::showLookup(database(), userids::userIdLookup(chosenKind()), this);
}

}  // namespace positions
