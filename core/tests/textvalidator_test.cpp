// The kit's text boxes and a grid's text cells take no control character: a paste holding a NUL
// (or a tab, a line end) changes nothing, so it never reaches a statement; other text goes in.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <functional>
#include <memory>

#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/griddelegate.h"
#include "core/ui/gridview.h"

namespace {

TEST(TextValidatorTest, ABoxRefusesAPasteHoldingAControlCharacter) {
    ui::GridView grid;
    grid.grid()->setColumns(
        {ui::GridColumn{.caption = QStringLiteral("Instrument"), .editable = true},
         ui::GridColumn{.caption = QStringLiteral("Code"), .editable = true, .upperCase = true}});
    grid.grid()->setRowCount(1);
    // The cast is unchecked: it holds only while the delegate makes a QLineEdit for both columns.
    const auto cellEditor = [&grid](int column) {
        return static_cast<QLineEdit*>(grid.gridDelegate()->createEditor(
            grid.viewport(), QStyleOptionViewItem(), grid.grid()->index(0, column)));
    };
    struct Case {
        const char* name;
        // A function rather than a box, so each box is made on its own turn and the loop's
        // unique_ptr owns it. A cell editor is thus deleted before the grid whose viewport is its
        // parent.
        std::function<QLineEdit*()> make;
        const char* heldAfterPlainPaste;
    };
    const Case cases[] = {
        {"text box", [] { return controls::textBox(QStringLiteral("Text1")); }, "ABcd"},
        {"client code box", [] { return controls::clientCodeBox(QStringLiteral("Text2")); }, "ABCD"},
        {"path box", [] { return controls::pathBox(QStringLiteral("Text3")); }, "ABcd"},
        {"date box", [] { return controls::dateBox(QStringLiteral("Text4")); }, "ABcd"},
        {"figure box", [] { return controls::figureBox(QStringLiteral("Text5")); }, "ABcd"},
        {"grid text cell", [&] { return cellEditor(0); }, "ABcd"},
        {"grid capitals cell", [&] { return cellEditor(1); }, "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QLineEdit> box(c.make());
        box->setText(QStringLiteral("AB"));
        // The NUL is joined on as a QChar; a QString keeps its length, so the "d" behind it stays
        // part of the text.
        for (const QString& hostile : {QStringLiteral("c") + QChar(0) + QStringLiteral("d"),
                                       QStringLiteral("c\td"), QStringLiteral("cd\r\n")}) {
            QGuiApplication::clipboard()->setText(hostile);
            // Drops any selection and puts the cursor last, so a paste that got through would add
            // to "AB" instead of replacing it.
            box->end(false);
            box->paste();
            EXPECT_EQ(box->text(), QStringLiteral("AB"));
            // insert() takes the text directly, so this check does not depend on what the
            // clipboard makes of the characters.
            box->insert(hostile);
            EXPECT_EQ(box->text(), QStringLiteral("AB"));
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("cd"));
        box->end(false);
        box->paste();
        // "AB" with "cd" pasted gives "ABcd", or "ABCD" where the box turns letters into capitals.
        // The date and figure boxes take these letters as well: their form is not checked while
        // typing.
        EXPECT_EQ(box->text(), QString::fromLatin1(c.heldAfterPlainPaste));
        EXPECT_TRUE(box->hasAcceptableInput());
    }
}

}  // namespace
