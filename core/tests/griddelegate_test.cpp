/*
 * Takes grid cells through editing without a user or a visible window. The tests ask the delegate
 * for an editor, load it from the cell, change its content and commit it to the model, in the
 * order a view does this itself. Typed cells get a line edit and are covered by a table of cases,
 * and a column with choices gets a combo box. Check cells are tested on the model alone, through
 * their flags and the check-state role.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>

#include "core/ui/griddelegate.h"
#include "core/ui/gridview.h"

using ui::GridColumn;
using ui::GridKind;

namespace {

using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

// Types into the cell's editor as a user would (the editor's checks apply to every key) and
// commits it.
struct TypedCase {
    const char* name;
    GridKind kind;
    // -1 sets no fixed number of places: -5.125 then stays as typed, where 2 shows 12 as 12.00.
    int decimals;
    bool upperCase;
    // 0 means no limit.
    int maxLength;
    const char* before;  // the cell's text when the editor opens
    const char* typed;   // typed into the emptied editor
    // What is left in the editor once refused keys have been dropped.
    const char* inEditor;
    // Whether that text is a complete value. A text can be let in key by key and still not be
    // acceptable, and then the commit leaves the cell as it was.
    bool acceptable;
    const char* after;  // the cell's text after the commit
};

class GridDelegateTypingTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(GridDelegateTypingTest, ChecksWhatIsTyped) {
    const TypedCase& c = GetParam();
    ui::GridView view;
    view.grid()->setColumns({GridColumn{.caption = QStringLiteral("Cell"),
                                        .kind = c.kind,
                                        .decimals = c.decimals,
                                        .editable = true,
                                        .upperCase = c.upperCase,
                                        .maxLength = c.maxLength}});
    view.grid()->setRowCount(1);
    ASSERT_TRUE(view.grid()->setText(0, 0, QString::fromUtf8(c.before)));
    const QModelIndex cell = view.grid()->index(0, 0);
    ui::GridDelegate* delegate = view.gridDelegate();
    // The viewport is the parent, but the pointer owns the editor. Declared after the view, it is
    // destroyed first and takes itself off its parent, so the editor is not deleted twice.
    std::unique_ptr<QWidget> editor(delegate->createEditor(view.viewport(), QStyleOptionViewItem(), cell));
    auto* edit = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(edit, nullptr);
    delegate->setEditorData(edit, cell);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.before));

    // Emptied first, or the keys would be added to the old text.
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.inEditor));
    EXPECT_EQ(edit->hasAcceptableInput(), c.acceptable);
    // Committed even when the text is not acceptable, since refusing it is the delegate's part: a
    // lone "-" leaves 7.00 in the cell.
    delegate->setModelData(edit, view.grid(), cell);
    EXPECT_EQ(view.grid()->text(0, 0), QString::fromUtf8(c.after));
}

// Refused keys are dropped one at a time and the rest still count. 12.345 at two places loses its
// last digit and gives 12.34, not a rounded 12.35; 12.5 in a whole-number cell loses only the
// point and becomes 125. For a date, 010122 is completed to 01-01-2022, while 310222 can be typed
// in full but names no day, so the old date stays. An emptied number clears the cell and does not
// turn into zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridDelegateTypingTest,
    ::testing::Values(
        TypedCase{"NumberDecimalsLimited", GridKind::Number, 2, false, 0, "7.00", "12.345", "12.34", true,
                  "12.34"},
        TypedCase{"NumberLettersRefused", GridKind::Number, 2, false, 0, "7.00", "1a2", "12", true, "12.00"},
        TypedCase{"NumberNegative", GridKind::Number, -1, false, 0, "7", "-5.125", "-5.125", true, "-5.125"},
        TypedCase{"NumberHalfTypedKept", GridKind::Number, 2, false, 0, "7.00", "-", "-", false, "7.00"},
        TypedCase{"NumberEmptiedClears", GridKind::Number, 2, false, 0, "7.00", "", "", true, ""},
        TypedCase{"WholeNumberRefusesPoint", GridKind::Integer, -1, false, 0, "3", "12.5", "125", true,
                  "125"},
        TypedCase{"DateShortForm", GridKind::Date, -1, false, 0, "15-08-2022", "010122", "010122", true,
                  "01-01-2022"},
        TypedCase{"DateFullForm", GridKind::Date, -1, false, 0, "15-08-2022", "28-07-2022", "28-07-2022",
                  true, "28-07-2022"},
        TypedCase{"DateNoSuchDayKept", GridKind::Date, -1, false, 0, "15-08-2022", "310222", "310222", false,
                  "15-08-2022"},
        TypedCase{"DateLettersRefused", GridKind::Date, -1, false, 0, "15-08-2022", "2x8-07-2022",
                  "28-07-2022", true, "28-07-2022"},
        TypedCase{"TextUpperCased", GridKind::Text, -1, true, 0, "A", "nifty", "NIFTY", true, "NIFTY"},
        TypedCase{"TextLengthLimited", GridKind::Text, -1, false, 3, "A", "abcde", "abc", true, "abc"}),
    testsupport::CaseName());

// No kind is given: the list of choices alone makes the editor a combo box.
TEST(GridDelegateChoices, PicksFromTheColumnsList) {
    ui::GridView view;
    view.grid()->setColumns({GridColumn{.caption = QStringLiteral("Instrument"),
                                        .editable = true,
                                        .choices = {QStringLiteral("FUTURE"), QStringLiteral("OPTION")}}});
    view.grid()->setRowCount(1);
    view.grid()->setText(0, 0, QStringLiteral("OPTION"));
    const QModelIndex cell = view.grid()->index(0, 0);
    std::unique_ptr<QWidget> editor(
        view.gridDelegate()->createEditor(view.viewport(), QStyleOptionViewItem(), cell));
    auto* list = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(list, nullptr);
    view.gridDelegate()->setEditorData(list, cell);
    // The entry is found by the cell's text; OPTION is second, so its index is 1.
    EXPECT_EQ(list->currentIndex(), 1);
    // This changes the editor only; the cell takes the new choice at setModelData.
    list->setCurrentIndex(0);
    view.gridDelegate()->setModelData(list, view.grid(), cell);
    EXPECT_EQ(view.grid()->text(0, 0), QStringLiteral("FUTURE"));
}

TEST(GridDelegateChecks, TickInPlaceOnlyWhenEditable) {
    ui::GridModel grid;
    grid.setColumns(
        {GridColumn{.caption = QStringLiteral("Ignore"), .kind = GridKind::Check, .editable = true},
         GridColumn{.caption = QStringLiteral("Shown"), .kind = GridKind::Check}});
    grid.setRowCount(1);
    EXPECT_TRUE(grid.flags(grid.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(grid.flags(grid.index(0, 1)) & Qt::ItemIsUserCheckable);
    ASSERT_TRUE(grid.setData(grid.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    // A ticked cell reads as the text "1".
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("1"));
    // A check cell that was never set reads as unticked, not as an empty value, even in a column
    // that cannot be edited.
    EXPECT_EQ(grid.data(grid.index(0, 1), Qt::CheckStateRole), QVariant(Qt::Unchecked));
}

}  // namespace
