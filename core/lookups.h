#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "core/db/database.h"

// The lookup windows' logic: what each one lists, how its search narrows the list, and what a
// pick or a close leaves in the program-wide results (core/globals.h). The window
// (core/ui/lookupdialog.h) shows a definition; it holds no SQL of its own.
namespace core {

// How a listed value is shown.
enum class LookupFormat {
    Text,        // as stored
    Date,        // dd-mm-yyyy
    Number,      // a number in its shortest form, "100", "2.5"
    FourPlaces,  // a number with four decimals, "2.5000" (half away from zero, as the database's TO_CHAR)
};

// A column of a lookup's list: its heading, its width in twips (15 to a pixel; 0: the grid's
// default) and how its values are shown.
struct LookupColumn {
    QString heading;
    int twips = 0;
    LookupFormat format = LookupFormat::Text;
};

// One lookup window.
struct LookupDefinition {
    QString name;      // the window's name, "clienthelp"
    QString caption;   // "Client List"
    QString label;     // Label1, beside the search box
    QString gridName;  // "DataGrid1" or "Grid1"
    QString closeTip;  // Command1's tool tip; empty for none
    QList<LookupColumn> columns;

    // Typed letters become capitals and Enter in the search box moves on to the grid.
    bool typedUpperCase = true;
    // Enter in the grid picks its current row (a double-click always does).
    bool enterPicks = false;

    // The listing: "SELECT <columns> FROM <table>", its own conditions (values bound from
    // `binds`), the column the search compares, from which of its characters, and the order.
    QString select;
    QStringList conditions;
    db::Binds binds;
    QString searchColumn;
    int searchFrom = 1;
    QString orderBy;
    // The typed text as it is searched for (symbolhelp drops single quotes); none: as typed.
    std::function<QString(const QString&)> searchText;

    // A pick: the row's values by column (text; empty for none) into the results.
    std::function<void(const QStringList& row)> pick;
    // A close without a pick (clienthelp empties v_client); none: the results stay.
    std::function<void()> closedWithoutPick;
};

// The lookups, each with the program-wide inputs as they stand now (conthelp reads V_INS_TYPE
// and v_expdate when it is made, that is when the window opens).
LookupDefinition clientHelpDefinition();
LookupDefinition symbolHelpDefinition();
LookupDefinition contHelpDefinition();
LookupDefinition queryHelpDefinition();
LookupDefinition insHelpDefinition();
LookupDefinition brHelpDefinition();

// A statement with its values.
struct LookupStatement {
    QString sql;
    db::Binds binds;
};

// The listing without a search (the window opening: nothing), or for the search box's text: its
// rows are those whose search column begins with the text, upper and lower case told apart on
// both backends; an empty text lists every row whose search column has a value. The text is a
// bound value, whatever it holds (quotes, % and _ are plain characters).
LookupStatement lookupStatement(const LookupDefinition& lookup, const std::optional<QString>& search);

// The rows of that listing, each value shown as its column says (empty for none). Throws
// db::DbError.
QList<QVariantList> lookupRows(db::Database& db, const LookupDefinition& lookup,
                               const std::optional<QString>& search);

}  // namespace core
