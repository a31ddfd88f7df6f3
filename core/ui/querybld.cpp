/*
 * Lets the user look through database tables or run a typed query, and shows both kinds of result
 * in one grid. Form_Load() must come first: it opens the reading connection and fills the table
 * list, and until then tabledata() and m_run_Click() return without reading. Both read on the
 * calling thread and hand their rows to showResult(). Saving is separate: save() writes the query
 * box to the store through database(), steered by name_, stored_ and saved_, which New, Open,
 * editing and saving keep up to date.
 */
#include "core/ui/querybld.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <exception>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/lookupdialog.h"
#include "core/ui/typedcapitals.h"

namespace ui {

namespace {

// A function-local static: the asker is made at first use and shared by all windows of this class.
// It starts empty, which askName() takes to mean the real input box.
querybld::NameAsker& nameAsker() {
    static querybld::NameAsker asker;
    return asker;
}

std::optional<QString> askName(QWidget* parent, const QString& prompt, const QString& title,
                               const QString& suggested) {
    if (nameAsker()) return nameAsker()(parent, prompt, title, suggested);
    // The box returns an empty text for a cancel as well as for an empty answer; ok tells the two
    // apart, so a cancel becomes nullopt.
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, suggested, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

// Text is the fallback: its case only breaks, and the return after the switch also serves a value
// outside the enumerators. With no default case, compilers can warn when a new kind is left out
// here.
GridKind gridKind(core::ResultKind kind) {
    switch (kind) {
        case core::ResultKind::Integer:
            return GridKind::Integer;
        case core::ResultKind::Number:
            return GridKind::Number;
        case core::ResultKind::Date:
            return GridKind::Date;
        case core::ResultKind::Text:
            break;
    }
    return GridKind::Text;
}

}  // namespace

void querybld::setNameAsker(NameAsker asker) {
    nameAsker() = std::move(asker);
}

querybld::querybld(db::Database& db, QWidget* parent)
    : querybld(db, core::QueryLimits::fromSettings(core::AppSettings()), parent) {}

// Only the controls are built here; reader_ stays null until Form_Load() runs.
querybld::querybld(db::Database& db, const core::QueryLimits& limits, QWidget* parent)
    : Form(db, QStringLiteral("Query Builder"), parent), limits_(limits) {
    setObjectName(QStringLiteral("querybld"));
    buildControls();
}

querybld::~querybld() = default;

void querybld::buildControls() {
    m_query = addMenu(QStringLiteral("&Query"));
    m_query->setObjectName(QStringLiteral("m_query"));
    m_new = addMenuEntry(m_query, QStringLiteral("New"), QStringLiteral("m_new"),
                         QKeySequence(Qt::CTRL | Qt::Key_N));
    m_open = addMenuEntry(m_query, QStringLiteral("Open"), QStringLiteral("m_open"),
                          QKeySequence(Qt::CTRL | Qt::Key_O));
    m_save =
        addMenuEntry(m_query, QStringLiteral("Save"), QStringLiteral("m_save"), QKeySequence(Qt::Key_F9));
    m_run = addMenuEntry(m_query, QStringLiteral("Run"), QStringLiteral("m_run"), QKeySequence(Qt::Key_F5));
    m_exit = addMenuEntry(m_query, QStringLiteral("&Exit"), QStringLiteral("m_exit"));
    // The box starts empty and textChanged has not fired yet, so Save is switched off by hand;
    // from then on Text1_Change() keeps it in step with the text.
    m_save->setEnabled(false);

    Combo1 = controls::fixedList(QStringLiteral("Combo1"), {});
    Combo1->setMinimumContentsLength(24);
    Label1 = addRow(QStringLiteral("Tables"), Combo1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Combo2 = controls::fixedList(QStringLiteral("Combo2"), {QStringLiteral("Rows"), QStringLiteral("Columns"),
                                                            QStringLiteral("Indexes")});
    Label3 = addBeside(QStringLiteral("Selection Type"), Combo2);
    Label3->setObjectName(QStringLiteral("Label3"));

    Text1 = controls::textBox(QStringLiteral("Text1"));
    Label2 = controls::label(QStringLiteral("Label2"), QStringLiteral("Query Window"));
    Label2->setBuddy(Text1);
    auto* queryRow = new QWidget;
    auto* queryLayout = new QHBoxLayout(queryRow);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    queryLayout->addWidget(Label2);
    queryLayout->addWidget(Text1, 1);
    addWide(queryRow);  // the query box takes the whole width

    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWide(Grid1);
    RowCount = controls::label(QStringLiteral("RowCount"), {});
    addWide(RowCount);

    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Print"));
    Command1 = addButton(QStringLiteral("Command1"), {});
    Command1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Command1->setToolTip(QStringLiteral("Exit"));
    setEscapeButton(Command1);

    capitalsAsTyped(Text1);
    enterMovesOn({Text1});

    // activated fires only when the user picks an entry, unlike currentIndexChanged, so
    // Form_Load() can fill and reset the lists without starting a read.
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(m_new, &QAction::triggered, this, [this] { m_new_Click(); });
    connect(m_open, &QAction::triggered, this, [this] { m_open_Click(); });
    connect(m_save, &QAction::triggered, this, [this] { m_save_Click(); });
    connect(m_run, &QAction::triggered, this, [this] { m_run_Click(); });
    connect(m_exit, &QAction::triggered, this, [this] { m_exit_Click(); });
    resize(900, 600);
}

void querybld::Form_Load() {
    saved_ = false;
    stored_ = false;
    name_.clear();
    controls::choose(Combo2, QStringLiteral("Rows"));
    // reader_ is assigned only once the new connection has been opened, so a throw here leaves an
    // earlier one in place.
    reader_ = core::openReadOnly(database().settings(), limits_);
    tables_ = core::browsableTables(*reader_);
    Combo1->clear();
    for (const core::SchemaTable& table : tables_) Combo1->addItem(table.shown);
    // Qt selects the first entry added to an empty list; -1 takes that back. Otherwise picking a
    // selection type would read the first table though the user had chosen none.
    Combo1->setCurrentIndex(-1);
}

void querybld::tabledata() {
    const int chosen = Combo1->currentIndex();
    const QString selection = controls::chosen(Combo2);
    // The position in Combo1 is also the position in tables_, because Form_Load() adds one entry
    // per table in the same order. Sorting or filtering the list alone would make this read the
    // wrong table.
    if (chosen < 0 || chosen >= tables_.size() || selection.isEmpty() || reader_ == nullptr) return;
    // Any text other than the two compared counts as Rows, so these literals must match the
    // entries given to Combo2 in buildControls().
    const core::Selection what = selection == QLatin1String("Columns")   ? core::Selection::Columns
                                 : selection == QLatin1String("Indexes") ? core::Selection::Indexes
                                                                         : core::Selection::Rows;
    try {
        core::QueryResult result;
        {
            // busy is destroyed at the end of this block, before the grid is filled, and on a
            // throw before the handler shows its message.
            const core::BusyCursor busy;
            result = core::browseTable(*reader_, tables_[chosen], what, limits_.rowLimit);
        }
        showResult(result);
    } catch (const std::exception& e) {
        functions::ShowError(e);
    }
}

void querybld::Grid_sort() {
    Grid1->setSortable(true);
}

void querybld::showResult(const core::QueryResult& result) {
    QList<GridColumn> columns;
    for (const core::ResultColumn& c : result.columns) {
        columns.append(GridColumn{.caption = c.name, .kind = gridKind(c.kind), .width = 110});
    }
    // Columns go in before the rows, so that the new rows meet their own captions and kinds and
    // not those of the previous result.
    Grid1->grid()->setColumns(columns);
    Grid1->grid()->replaceRows(result.rows);
    Grid_sort();
    const auto count = result.rows.size();
    // With cut set, 500 rows and a limit of 500, the text names both numbers; with 42 rows and no
    // cut it is just "42 rows".
    RowCount->setText(result.cut
                          ? QStringLiteral("The first %1 rows are shown: the query gives more than the "
                                           "row limit of %2.")
                                .arg(count)
                                .arg(limits_.rowLimit)
                          : QStringLiteral("%1 rows").arg(count));
}

void querybld::Combo1_Click() {
    tabledata();
}

void querybld::Combo2_Click() {
    tabledata();
}

// Runs for changes made by code too: clear() and setText() elsewhere in the class come through
// here before they return, if they alter the text.
void querybld::Text1_Change() {
    m_save->setEnabled(!Text1->text().isEmpty());
    saved_ = false;
}

void querybld::Command1_Click() {
    close();
}

void querybld::Command2_Click() {
    QPrinter printer;
    // The dialog writes the user's choices into printer, so the same object goes on to
    // printGrid(); a cancelled dialog prints nothing.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    gridexport::printGrid(*Grid1->grid(), &printer, windowTitle());
}

// Only a text that passes the check reaches the connection. Two of the refusals clear the box,
// which also switches Save off through Text1_Change(); a missing expression leaves the text there
// to be completed.
void querybld::m_run_Click() {
    const QString text = Text1->text();
    switch (core::checkQuery(text)) {
        case core::QueryCheck::Empty:
            return;
        case core::QueryCheck::NotAQuery:
            msg::show(QStringLiteral("Only Queris Are Allowed"), QStringLiteral("Error"), msg::Icon::Warning);
            Text1->clear();
            return;
        case core::QueryCheck::MissingExpression:
            msg::show(QStringLiteral("Missing Expression!"), QStringLiteral("Error"), msg::Icon::Information);
            return;
        case core::QueryCheck::NoSuchTable:
            msg::show(QStringLiteral("Table or View does not Exist!"), QStringLiteral("Error"),
                      msg::Icon::Information);
            Text1->clear();
            return;
        case core::QueryCheck::Allowed:
            break;
    }
    if (reader_ == nullptr) return;
    core::QueryResult result;
    try {
        const core::BusyCursor busy;
        result = core::readQuery(*reader_, text, limits_.rowLimit);
    } catch (const db::DbError& e) {
        // The database's own words; the grid keeps what it showed.
        msg::show(e.driverText());
        return;
    }
    showResult(result);
}

// Asks for a name only while name_ is empty. A first save as query1 asks; after an edit, the next
// save goes straight to the store under the same name.
bool querybld::save() {
    if (name_.isEmpty()) {
        const QString name = askName(this, QStringLiteral("Enter Query Name"), QStringLiteral("Save Query"),
                                     QStringLiteral("query1"))
                                 .value_or(QString());
        // A cancelled box was turned into an empty name above, so it ends here like an empty
        // answer.
        if (name.isEmpty()) {
            msg::show(QStringLiteral("Unable to save Query"), QStringLiteral("Error"),
                      msg::Icon::Information);
            return false;
        }
        const int longest = core::SavedQueries::nameLength();
        // A name of exactly the longest length passes. The check comes before name_ is set, so a
        // refused name is not kept and the next save asks again.
        if (name.size() > longest) {
            msg::show(QStringLiteral("A query name can have at most %1 characters.").arg(longest),
                      QStringLiteral("Validate"), msg::Icon::Information);
            return false;
        }
        name_ = name;
    }
    try {
        core::SavedQueries store(database());
        const QString text = Text1->text();
        if (store.exists(name_)) {
            // stored_ means the row of this name is the one being edited, so opening, changing and
            // saving it replaces without a question. A name just typed in that happens to exist
            // has stored_ false and needs a yes.
            if (!stored_ &&
                !msg::confirm(QStringLiteral("Query: %1 already exist! Do you want to replace?").arg(name_),
                              QStringLiteral("Confirm")))
                return false;
            store.replace(name_, text);
        } else {
            store.insert(name_, text);
        }
    } catch (const std::exception& e) {
        functions::ShowError(e);
        return false;
    }
    // Reached only when the store call returned without throwing, so a failed write leaves both
    // flags as they were.
    saved_ = true;
    stored_ = true;
    return true;
}

void querybld::m_save_Click() {
    if (Text1->text().isEmpty()) return;
    save();
}

void querybld::m_new_Click() {
    if (!saved_ && !Text1->text().isEmpty() &&
        msg::confirm(QStringLiteral("Do you want to save current query?"), QStringLiteral("Confirm")))
        save();
    Text1->clear();
    // Set by hand as well, because clearing a box that is already empty fires no textChanged.
    saved_ = false;
    stored_ = false;
    name_.clear();
}

void querybld::m_open_Click() {
    // A cancelled lookup changes nothing here.
    if (!showLookup<queryhelp>(database(), this)) return;
    // If the text differs from the one in the box, Text1_Change() runs inside this call and
    // enables Save for a query that is not empty.
    Text1->setText(functions::queryhelp.v_query);
    saved_ = false;
    if (!functions::queryhelp.v_name.isEmpty()) {
        name_ = functions::queryhelp.v_name;
        // With the name and this flag set, the next save() neither asks for a name nor for leave
        // to replace.
        stored_ = true;
    }
}

void querybld::m_exit_Click() {
    close();
}

}  // namespace ui
