#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "core/db/query.h"
#include "core/db/tabledef.h"
#include "core/ui/controls.h"
#include "core/ui/editorwindow.h"
#include "core/ui/gridview.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"

namespace {

using ui::GridRecord;

// A small table of the test's own: codes with a name the table requires and a quantity.
db::TableDef sampleTable() {
    return {QStringLiteral("sysadm"),
            QStringLiteral("editorsample"),
            {db::Column::identity(), db::Column::varchar(QStringLiteral("CODE"), 10).required(),
             db::Column::varchar(QStringLiteral("NAME"), 30).required(),
             db::Column::number(QStringLiteral("QTY"), 12, 0)}};
}

enum SampleColumn { RowId, Code, Name, Qty };

// The store of the sample table. It notes the transaction depth each statement runs at, and
// its statement number `failingCall` throws as a store that cannot go on would.
class SampleStore final : public ui::EditorStore {
public:
    QList<QVariantList> read(db::Database& db) override {
        QList<QVariantList> rows;
        db::Query query(
            db, QStringLiteral("SELECT row_id, code, name, qty FROM sysadm.editorsample ORDER BY row_id"));
        query.exec();
        while (query.next()) {
            rows.append({query.integer(0), query.text(1), query.text(2),
                         query.isNull(3) ? QVariant() : QVariant(query.integer(3))});
        }
        return rows;
    }
    void insert(db::Database& db, const GridRecord& row) override {
        run(db,
            QStringLiteral("INSERT INTO sysadm.editorsample (code, name, qty) VALUES (:code, :name, :qty)"),
            {{QStringLiteral(":code"), row.values[Code]},
             {QStringLiteral(":name"), row.values[Name]},
             {QStringLiteral(":qty"), row.values[Qty]}});
    }
    void update(db::Database& db, const GridRecord& row) override {
        run(db,
            QStringLiteral(
                "UPDATE sysadm.editorsample SET code = :code, name = :name, qty = :qty WHERE row_id = :id"),
            {{QStringLiteral(":code"), row.values[Code]},
             {QStringLiteral(":name"), row.values[Name]},
             {QStringLiteral(":qty"), row.values[Qty]},
             {QStringLiteral(":id"), row.key.toLongLong()}});
    }
    void remove(db::Database& db, const GridRecord& row) override {
        run(db, QStringLiteral("DELETE FROM sysadm.editorsample WHERE row_id = :id"),
            {{QStringLiteral(":id"), row.key.toLongLong()}});
    }

    QList<int> depths;  // the transaction depth of each statement, in order
    int failingCall = 0;

private:
    void run(db::Database& db, const QString& sql, const db::Binds& binds) {
        depths.append(db.transactionDepth());
        if (depths.size() == failingCall) throw std::runtime_error("The store gave up.");
        db.exec(sql, binds);
    }
};

// The small editor window: the codes in a grid (Grid1) with Add, Delete and Save. A row needs a
// code and a positive quantity; the name is left to the table.
class SampleEditor final : public ui::EditorWindow {
public:
    explicit SampleEditor(db::Database& db) : EditorWindow(db, QStringLiteral("Sample Codes")) {
        codeGrid = controls::gridView(QStringLiteral("Grid1"));
        auto column = [](const char* caption, ui::GridKind kind) {
            return ui::GridColumn{.caption = QString::fromLatin1(caption), .kind = kind, .editable = true};
        };
        codeGrid->grid()->setColumns(
            {ui::GridColumn{
                 .caption = QStringLiteral("ROW_ID"), .kind = ui::GridKind::Integer, .hidden = true},
             column("Code", ui::GridKind::Text), column("Name", ui::GridKind::Text),
             column("Qty", ui::GridKind::Integer)});
        addWide(codeGrid);
        QPushButton* newRowButton = addButton(QStringLiteral("Command1"), QStringLiteral("&Add"));
        QPushButton* deleteButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Delete"));
        QPushButton* saveButton = addButton(QStringLiteral("Command3"), QStringLiteral("&Save"));
        connect(newRowButton, &QPushButton::clicked, this, [this] { addGridRow(); });
        connect(deleteButton, &QPushButton::clicked, this, [this] { toggleDeletionMark(); });
        connect(saveButton, &QPushButton::clicked, this, [this] { saveChanges(); });
        edit(codeGrid, RowId, store, columns(), [](const GridRecord& row) -> std::optional<ui::RowProblem> {
            if (row.values[Code].isNull()) return ui::RowProblem{QStringLiteral("Enter Code"), Code};
            if (row.values[Qty].toLongLong() <= 0) return ui::RowProblem{QStringLiteral("Enter Qty"), Qty};
            return std::nullopt;
        });
    }

    // The grid's cells and the sample table's columns they are saved into.
    static db::CellColumns columns() {
        return db::CellColumns(sampleTable(), {{Code, QStringLiteral("Code"), QStringLiteral("CODE")},
                                               {Name, QStringLiteral("Name"), QStringLiteral("NAME")},
                                               {Qty, QStringLiteral("Qty"), QStringLiteral("QTY")}});
    }

    ui::GridView* codeGrid = nullptr;
    SampleStore store;
};

const QStringList kStoredRows{"A|Alpha|10", "B|Beta|20", "C|Gamma|30"};

class EditorWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {sampleTable()});
        for (const auto& [code, name, qty] :
             {std::tuple{"A", "Alpha", 10}, {"B", "Beta", 20}, {"C", "Gamma", 30}}) {
            db().exec(QStringLiteral("INSERT INTO sysadm.editorsample (code, name, qty) VALUES (:c, :n, :q)"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)},
                       {QStringLiteral(":n"), QString::fromLatin1(name)},
                       {QStringLiteral(":q"), qty}});
        }
        openWindow();
    }
    void TearDown() override {
        window.reset();
        DatabaseTest::TearDown();
    }

    void openWindow() {
        window = std::make_unique<SampleEditor>(db());
        ASSERT_TRUE(window->loadRows());
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QStringList table() {
        return testsupport::rows(
            db(), QStringLiteral("SELECT code, name, qty FROM sysadm.editorsample ORDER BY code"));
    }
    QStringList tableWithKeys() {
        return testsupport::rows(
            db(), QStringLiteral("SELECT row_id, code, name, qty FROM sysadm.editorsample ORDER BY row_id"));
    }
    ui::GridModel& grid() { return *window->codeGrid->grid(); }
    QList<GridRecord> gridRows() {
        QList<GridRecord> rows;
        for (int r = 0; r < grid().rowCount(); ++r) rows << grid().record(r);
        return rows;
    }
    void select(int row, int column) { window->codeGrid->setCurrentIndex(grid().index(row, column)); }
    // Leaves the current row for the one above, as the arrow key does, and lets the check run.
    void leaveRowUpwards() {
        window->codeGrid->setFocus();
        QTest::keyClick(window->codeGrid, Qt::Key_Up);
        QCoreApplication::processEvents();
    }

    // B renamed, C marked for deletion and D added with `name`: a delete, an update and an
    // insert, in the order the save runs them.
    void editBMarkCAddD(const QString& name) {
        grid().setText(1, Name, QStringLiteral("Bravo"));
        select(2, Code);
        ASSERT_TRUE(window->toggleDeletionMark());
        const int added = window->addGridRow();
        ASSERT_EQ(added, 3);
        grid().setText(added, Code, QStringLiteral("D"));
        grid().setText(added, Name, name);
        grid().setText(added, Qty, QStringLiteral("40"));
    }

    testsupport::MessageRecorder messages;
    std::unique_ptr<SampleEditor> window;
};

TEST_P(EditorWindowTest, SaveInsertsUpdatesAndDeletesInOneTransaction) {
    ASSERT_EQ(grid().rowCount(), 3);
    // An added row marked for deletion and a blank added row are no changes.
    select(2, Code);
    const int dropped = window->addGridRow();
    grid().setText(dropped, Code, QStringLiteral("X"));
    ASSERT_TRUE(window->toggleDeletionMark());
    ASSERT_EQ(window->addGridRow(), dropped + 1) << "a marked row is not checked on leaving it";
    EXPECT_FALSE(window->hasChanges());

    grid().setText(1, Name, QStringLiteral("Bravo"));
    select(2, Code);
    ASSERT_TRUE(window->toggleDeletionMark());
    EXPECT_TRUE(grid().data(grid().index(2, Code), Qt::FontRole).value<QFont>().strikeOut())
        << "a marked row is struck out";
    // D typed into the cell editor the new row opens with; the editor is still open at Save.
    const int added = window->addGridRow();
    ASSERT_EQ(added, 5);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor != nullptr && window->codeGrid->isAncestorOf(editor));
    QTest::keyClicks(editor, QStringLiteral("D"));
    grid().setText(added, Name, QStringLiteral("Delta"));
    grid().setText(added, Qty, QStringLiteral("40"));
    EXPECT_TRUE(window->hasChanges());

    ASSERT_TRUE(window->saveChanges()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(window->store.depths, (QList<int>{1, 1, 1}))
        << "one delete, one update, one insert, in one transaction";
    EXPECT_EQ(table(), (QStringList{"A|Alpha|10", "B|Bravo|20", "D|Delta|40"}));

    // The grid shows the rows as stored: the added row with its ROW_ID, no marks, nothing edited.
    const QStringList stored = tableWithKeys();
    ASSERT_EQ(grid().rowCount(), 3);
    for (const GridRecord& row : gridRows()) {
        EXPECT_EQ(QStringList({row.key, grid().text(row.row, Code), grid().text(row.row, Name),
                               grid().text(row.row, Qty)})
                      .join(QLatin1Char('|')),
                  stored.value(row.row));
        EXPECT_FALSE(row.marked || row.edited) << row.row;
    }
    EXPECT_FALSE(window->hasChanges());
}

// The third statement, the insert after the delete and the update, fails: the database refuses
// a row without a name, or the store gives up. The delete and the update are rolled back with
// it, one message says why, and the grid keeps every row, value and mark, so that the user can
// put the row right and save again.
TEST_P(EditorWindowTest, AFailingThirdStatementLeavesTheTableAndTheGridAsTheyWere) {
    const QStringList keysBefore = tableWithKeys();
    struct Case {
        const char* name;
        int failingCall;
        QString addedName;
    };
    for (const Case& c : {Case{"StoreGivesUp", 3, QStringLiteral("Delta")}, Case{"NoName", 0, QString()}}) {
        SCOPED_TRACE(c.name);
        openWindow();
        messages.clear();
        window->store.failingCall = c.failingCall;
        editBMarkCAddD(c.addedName);
        const QList<GridRecord> gridBefore = gridRows();

        EXPECT_FALSE(window->saveChanges());
        EXPECT_EQ(window->store.depths.size(), 3) << "the third statement failed";
        ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(tableWithKeys(), keysBefore);
        EXPECT_EQ(gridRows(), gridBefore);
        EXPECT_TRUE(grid().isMarked(2));
        EXPECT_TRUE(grid().isEdited(1));
    }

    messages.clear();
    grid().setText(3, Name, QStringLiteral("Delta"));
    ASSERT_TRUE(window->saveChanges()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(table(), (QStringList{"A|Alpha|10", "B|Bravo|20", "D|Delta|40"}));
}

TEST_P(EditorWindowTest, ARowFailingItsCheckTakesTheCursorBackAndStopsSave) {
    struct Case {
        const char* name;
        const char* code;
        const char* qty;
        const char* message;
        int column;
    };
    for (const Case& c :
         {Case{"NoCode", "", "5", "Enter Code", Code}, Case{"NoQty", "E", "0", "Enter Qty", Qty}}) {
        SCOPED_TRACE(c.name);
        openWindow();
        messages.clear();
        const int added = window->addGridRow();
        ASSERT_EQ(added, 3);
        grid().setText(added, Code, QString::fromLatin1(c.code));
        grid().setText(added, Name, QStringLiteral("Echo"));
        grid().setText(added, Qty, QString::fromLatin1(c.qty));
        select(added, Name);

        leaveRowUpwards();
        ASSERT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        EXPECT_EQ(window->codeGrid->currentIndex(), grid().index(added, c.column)) << "the cursor goes back";

        messages.clear();
        EXPECT_EQ(window->addGridRow(), -1);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(grid().rowCount(), 4);
    }

    // Save checks the rows in order and stops at the first that fails (A, now without a
    // quantity), with nothing written.
    messages.clear();
    grid().setText(0, Qty, QString());
    EXPECT_FALSE(window->saveChanges());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Enter Qty")});
    EXPECT_EQ(window->codeGrid->currentIndex(), grid().index(0, Qty));
    EXPECT_TRUE(window->store.depths.isEmpty()) << "nothing written";
    EXPECT_EQ(table(), kStoredRows);

    // Marked for deletion, the added row is neither checked on leaving it nor saved.
    messages.clear();
    grid().setText(0, Qty, QStringLiteral("10"));
    select(3, Code);
    ASSERT_TRUE(window->toggleDeletionMark());
    leaveRowUpwards();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->codeGrid->currentIndex().row(), 2);
    EXPECT_TRUE(window->saveChanges());
    EXPECT_EQ(table(), kStoredRows);
    EXPECT_EQ(grid().rowCount(), 3);
}

// A cell its table column does not take (past the column's width, a control character, more
// digits than the column's precision) is refused like a row failing the window's own check: on
// leaving the row, the message names the row and the column and the cursor goes back to that
// cell; Save stops at it with nothing written, and so does the kit's save itself.
TEST_P(EditorWindowTest, ACellItsColumnDoesNotTakeIsRefusedNamingTheRowAndColumn) {
    struct Case {
        const char* name;
        int column;
        QString text;
        QString message;
    };
    const Case cases[] = {
        {"code past its width", Code, QStringLiteral("ABCDEFGHIJK"),
         QStringLiteral("Row 4: Code \"ABCDEFGHIJK\" is longer than 10 characters.")},
        {"nul in the name", Name, QStringLiteral("Ec") + QChar(0) + QStringLiteral("ho"),
         QStringLiteral("Row 4: Name \"Ec?ho\" holds a control character (0x00).")},
        {"line end in the name", Name, QStringLiteral("Echo\n"),
         QStringLiteral("Row 4: Name \"Echo?\" holds a control character (0x0a).")},
        {"quantity of 13 digits", Qty, QStringLiteral("1234567890123"),
         QStringLiteral("Row 4: Qty \"1234567890123\" is out of range (-999999999999 to 999999999999).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        messages.clear();
        const int added = window->addGridRow();
        ASSERT_EQ(added, 3);
        grid().setText(added, Code, QStringLiteral("E"));
        grid().setText(added, Name, QStringLiteral("Echo"));
        grid().setText(added, Qty, QStringLiteral("5"));
        ASSERT_TRUE(grid().setText(added, c.column, c.text));
        select(added, Code);

        leaveRowUpwards();
        ASSERT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        EXPECT_EQ(window->codeGrid->currentIndex(), grid().index(added, c.column));

        messages.clear();
        EXPECT_FALSE(window->saveChanges());
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_TRUE(window->store.depths.isEmpty()) << "nothing written";
        EXPECT_EQ(table(), kStoredRows);

        const ui::SavedGrid saved =
            ui::saveGridChanges(db(), window->store, gridRows(), SampleEditor::columns());
        EXPECT_FALSE(saved.outcome.changed);
        ASSERT_EQ(saved.outcome.messages.size(), 1);
        EXPECT_EQ(saved.outcome.messages[0].text, c.message + QStringLiteral("\nNothing has been saved."));
        EXPECT_TRUE(window->store.depths.isEmpty());
        EXPECT_EQ(table(), kStoredRows);
    }
}

BRENIT_DATABASE_TEST_SUITE(EditorWindowTest);

}  // namespace
