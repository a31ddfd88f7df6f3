#include "core/ui/querybuilderwindow.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/lookupdialog.h"
#include "core/ui/typedcapitals.h"

namespace ui {

namespace {

QueryBuilderWindow::NameAsker& nameAsker() {
    static QueryBuilderWindow::NameAsker asker;
    return asker;
}

std::optional<QString> askName(QWidget* parent, const QString& prompt, const QString& title,
                               const QString& suggested) {
    if (nameAsker()) return nameAsker()(parent, prompt, title, suggested);
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, suggested, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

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

void QueryBuilderWindow::setNameAsker(NameAsker asker) {
    nameAsker() = std::move(asker);
}

QueryBuilderWindow::QueryBuilderWindow(db::Database& db, QWidget* parent)
    : QueryBuilderWindow(db, core::QueryLimits::fromSettings(core::AppSettings()), parent) {}

QueryBuilderWindow::QueryBuilderWindow(db::Database& db, const core::QueryLimits& limits, QWidget* parent)
    : Form(db, QStringLiteral("Query Builder"), parent), limits_(limits) {
    setObjectName(QStringLiteral("querybld"));
    buildControls();
}

QueryBuilderWindow::~QueryBuilderWindow() = default;

void QueryBuilderWindow::buildControls() {
    queryMenu = addMenu(QStringLiteral("&Query"));
    queryMenu->setObjectName(QStringLiteral("m_query"));
    newAction = addMenuEntry(queryMenu, QStringLiteral("New"), QStringLiteral("m_new"),
                             QKeySequence(Qt::CTRL | Qt::Key_N));
    openAction = addMenuEntry(queryMenu, QStringLiteral("Open"), QStringLiteral("m_open"),
                              QKeySequence(Qt::CTRL | Qt::Key_O));
    saveAction =
        addMenuEntry(queryMenu, QStringLiteral("Save"), QStringLiteral("m_save"), QKeySequence(Qt::Key_F9));
    runAction =
        addMenuEntry(queryMenu, QStringLiteral("Run"), QStringLiteral("m_run"), QKeySequence(Qt::Key_F5));
    exitAction = addMenuEntry(queryMenu, QStringLiteral("&Exit"), QStringLiteral("m_exit"));
    saveAction->setEnabled(false);

    tableList = controls::fixedList(QStringLiteral("Combo1"), {});
    tableList->setMinimumContentsLength(24);
    tablesLabel = addRow(QStringLiteral("Tables"), tableList);
    tablesLabel->setObjectName(QStringLiteral("Label1"));
    selectionList =
        controls::fixedList(QStringLiteral("Combo2"),
                            {QStringLiteral("Rows"), QStringLiteral("Columns"), QStringLiteral("Indexes")});
    selectionLabel = addBeside(QStringLiteral("Selection Type"), selectionList);
    selectionLabel->setObjectName(QStringLiteral("Label3"));

    queryBox = controls::textBox(QStringLiteral("Text1"));
    queryLabel = controls::label(QStringLiteral("Label2"), QStringLiteral("Query Window"));
    queryLabel->setBuddy(queryBox);
    auto* queryRow = new QWidget;
    auto* queryLayout = new QHBoxLayout(queryRow);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    queryLayout->addWidget(queryLabel);
    queryLayout->addWidget(queryBox, 1);
    addWide(queryRow);  // the query box takes the whole width

    resultGrid = controls::gridView(QStringLiteral("Grid1"));
    resultGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultGrid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWide(resultGrid);
    rowCountLabel = controls::label(QStringLiteral("RowCount"), {});
    addWide(rowCountLabel);

    printButton = addButton(QStringLiteral("Command2"), QStringLiteral("Print"));
    exitButton = addButton(QStringLiteral("Command1"), {});
    exitButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    exitButton->setToolTip(QStringLiteral("Exit"));
    setEscapeButton(exitButton);

    capitalsAsTyped(queryBox);
    enterMovesOn({queryBox});

    connect(tableList, &QComboBox::activated, this, [this] { showTable(); });
    connect(selectionList, &QComboBox::activated, this, [this] { showTable(); });
    connect(queryBox, &QLineEdit::textChanged, this, [this] { queryEdited(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(printButton, &QPushButton::clicked, this, [this] { printGrid(); });
    connect(newAction, &QAction::triggered, this, [this] { newQuery(); });
    connect(openAction, &QAction::triggered, this, [this] { openQuery(); });
    connect(saveAction, &QAction::triggered, this, [this] { saveQuery(); });
    connect(runAction, &QAction::triggered, this, [this] { runQuery(); });
    connect(exitAction, &QAction::triggered, this, [this] { exitWindow(); });
    resize(900, 600);
}

void QueryBuilderWindow::openReader() {
    saved_ = false;
    stored_ = false;
    name_.clear();
    controls::choose(selectionList, QStringLiteral("Rows"));
    reader_ = core::openReadOnly(database().settings(), limits_);
    tables_ = core::browsableTables(*reader_);
    tableList->clear();
    for (const core::SchemaTable& table : tables_) tableList->addItem(table.shown);
    tableList->setCurrentIndex(-1);
}

void QueryBuilderWindow::showTable() {
    const int chosen = tableList->currentIndex();
    const QString selection = controls::chosen(selectionList);
    if (chosen < 0 || chosen >= tables_.size() || selection.isEmpty() || reader_ == nullptr) return;
    const core::Selection what = selection == QLatin1String("Columns")   ? core::Selection::Columns
                                 : selection == QLatin1String("Indexes") ? core::Selection::Indexes
                                                                         : core::Selection::Rows;
    core::QueryResult result;
    if (!runLocal([&] {
            result = core::browseTable(*reader_, tables_[chosen], what, limits_.rowLimit);
            return core::Outcome();
        }))
        return;
    showResult(result);
}

void QueryBuilderWindow::sortByHeader() {
    resultGrid->setSortable(true);
}

void QueryBuilderWindow::showResult(const core::QueryResult& result) {
    QList<GridColumn> columns;
    for (const core::ResultColumn& c : result.columns) {
        columns.append(GridColumn{.caption = c.name, .kind = gridKind(c.kind), .width = 110});
    }
    resultGrid->grid()->setColumns(columns);
    resultGrid->grid()->replaceRows(result.rows);
    sortByHeader();
    const auto count = result.rows.size();
    rowCountLabel->setText(result.cut
                               ? QStringLiteral("The first %1 rows are shown: the query gives more than the "
                                                "row limit of %2.")
                                     .arg(count)
                                     .arg(limits_.rowLimit)
                               : QStringLiteral("%1 rows").arg(count));
}

void QueryBuilderWindow::queryEdited() {
    saveAction->setEnabled(!queryBox->text().isEmpty());
    saved_ = false;
}

void QueryBuilderWindow::printGrid() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    gridexport::printGrid(*resultGrid->grid(), &printer, windowTitle());
}

void QueryBuilderWindow::runQuery() {
    const QString text = queryBox->text();
    switch (core::checkQuery(text)) {
        case core::QueryCheck::Empty:
            return;
        case core::QueryCheck::NotAQuery:
            msg::show(QStringLiteral("Only Queris Are Allowed"), QStringLiteral("Error"), msg::Icon::Warning);
            queryBox->clear();
            return;
        case core::QueryCheck::MissingExpression:
            msg::show(QStringLiteral("Missing Expression!"), QStringLiteral("Error"), msg::Icon::Information);
            return;
        case core::QueryCheck::NoSuchTable:
            msg::show(QStringLiteral("Table or View does not Exist!"), QStringLiteral("Error"),
                      msg::Icon::Information);
            queryBox->clear();
            return;
        case core::QueryCheck::Allowed:
            break;
    }
    if (reader_ == nullptr) return;
    // A refused query is told in the database's own words; the grid keeps what it showed.
    core::TypedQuery typed;
    if (!runLocal([&] {
            typed = core::readTypedQuery(*reader_, text, limits_.rowLimit);
            return typed.outcome;
        }))
        return;
    if (typed.result) showResult(*typed.result);
}

bool QueryBuilderWindow::save() {
    if (name_.isEmpty()) {
        const QString name = askName(this, QStringLiteral("Enter Query Name"), QStringLiteral("Save Query"),
                                     QStringLiteral("query1"))
                                 .value_or(QString());
        if (name.isEmpty()) {
            msg::show(QStringLiteral("Unable to save Query"), QStringLiteral("Error"),
                      msg::Icon::Information);
            return false;
        }
        const int longest = core::SavedQueries::nameLength();
        if (name.size() > longest) {
            msg::show(QStringLiteral("A query name can have at most %1 characters.").arg(longest),
                      QStringLiteral("Validate"), msg::Icon::Information);
            return false;
        }
        name_ = name;
    }
    const QString text = queryBox->text();
    bool exists = false;
    if (!runRead([&](db::Database& db) {
            exists = core::SavedQueries(db).exists(name_);
            return core::Outcome();
        }))
        return false;
    // Asked with no work running: the busy pointer is not up while the user answers.
    if (exists && !stored_ &&
        !msg::confirm(QStringLiteral("Query: %1 already exist! Do you want to replace?").arg(name_),
                      QStringLiteral("Confirm")))
        return false;
    if (!runRead([&](db::Database& db) {
            core::SavedQueries store(db);
            if (exists)
                store.replace(name_, text);
            else
                store.insert(name_, text);
            return core::Outcome();
        }))
        return false;
    saved_ = true;
    stored_ = true;
    return true;
}

void QueryBuilderWindow::saveQuery() {
    if (queryBox->text().isEmpty()) return;
    save();
}

void QueryBuilderWindow::newQuery() {
    if (!saved_ && !queryBox->text().isEmpty() &&
        msg::confirm(QStringLiteral("Do you want to save current query?"), QStringLiteral("Confirm")))
        save();
    queryBox->clear();
    saved_ = false;
    stored_ = false;
    name_.clear();
}

void QueryBuilderWindow::openQuery() {
    // A cancelled lookup changes nothing here.
    const std::optional<core::PickedRow> query = showLookup(database(), core::savedQueryLookup(), this);
    if (!query) return;
    queryBox->setText(query->text(core::SavedQueryLookupColumn::Query));
    saved_ = false;
    if (const QString name = query->text(core::SavedQueryLookupColumn::Name); !name.isEmpty()) {
        name_ = name;
        stored_ = true;
    }
}

void QueryBuilderWindow::exitWindow() {
    close();
}

}  // namespace ui
