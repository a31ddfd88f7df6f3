#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/backofficesource.h"
#include "core/base/packedtexts.h"
#include "core/db/database.h"

// The lookup windows' logic: what each one lists and how its search narrows the list. The window
// (core/ui/lookupdialog.h) shows a definition and hands the picked row back to its caller; it
// holds no SQL of its own.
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
    QString name;      // the window's object name, "clienthelp"
    QString caption;   // "Client List"
    QString label;     // Label1, beside the search box
    QString gridName;  // "DataGrid1" or "Grid1"
    QString closeTip;  // Command1's tool tip; empty for none
    QList<LookupColumn> columns;

    // Typed letters become capitals and Enter in the search box moves on to the grid.
    bool typedUpperCase = true;
    // The back-office table the list comes from, when only the back office fills it: an empty
    // table is then named in the window instead of an empty list that says nothing.
    std::optional<BackOfficeTable> source;

    // The listing: "SELECT <columns> FROM <table>", its own conditions (values bound from
    // `binds`), the column the search compares, from which of its characters, and the order.
    QString select;
    QStringList conditions;
    db::Binds binds;
    QString searchColumn;
    int searchFrom = 1;
    QString orderBy;
    // The typed text as it is searched for (the symbol lookup drops single quotes); none: as typed.
    std::function<QString(const QString&)> searchText;
};

// The lookups, by what they list; the enum after each names the columns a caller takes from the
// picked row.

// "Client List": the parties, searched by name in the case typed.
LookupDefinition clientLookup();
enum class ClientLookupColumn { Name = 1, Code = 2, GroupClient = 3, AccountGroup = 4 };

// "Symbol Help": the symbols of sysadm.FOINSTRUMENTS with their instrument types.
LookupDefinition symbolLookup();
enum class SymbolLookupColumn { InstrumentType = 0, Symbol = 1 };

// "Contract Help": the contracts of one instrument type (empty: every type) expiring on or after
// `from` (no date: every expiry), searched by the symbol after the instrument type.
LookupDefinition contractLookup(const QString& instrumentType, const QDate& from);
enum class ContractLookupColumn { Contract = 0 };

// "Query Help": the query builder's saved queries.
LookupDefinition savedQueryLookup();
enum class SavedQueryLookupColumn { Name = 0, Query = 1 };

// "Instrument Help": the commodity contracts.
LookupDefinition instrumentLookup();
enum class InstrumentLookupColumn { InstrumentType = 1, Symbol = 2, Expiry = 3 };  // Expiry: dd-mm-yyyy

// "Branch List": the branches.
LookupDefinition branchLookup();
enum class BranchLookupColumn { Code = 1, Name = 2, Active = 3 };

// The row a lookup's user picked: its values by column of the list, as the list shows them
// (empty text for none).
//
//     if (const std::optional<core::PickedRow> client = ui::showLookup(db, core::clientLookup(), this))
//         clientBox->setText(client->text(core::ClientLookupColumn::Code));
struct PickedRow {
    QStringList values;

    template <typename Column>
    requires std::is_enum_v<Column> QString text(Column column)
    const { return values.value(static_cast<int>(column)); }
};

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

// The rows of a listing as the list shows them: one text per cell, row by row, kept packed, so a
// list of every contract (some 100,000 rows) costs a few allocations rather than some per row.
// An empty text is an empty cell.
class LookupRows {
public:
    explicit LookupRows(int columns) : columns_(std::max(columns, 0)) {}

    int columnCount() const { return columns_; }
    int rowCount() const { return columns_ == 0 ? 0 : int(texts_.size() / std::size_t(columns_)); }
    // A cell's text; empty for an empty cell.
    QString text(int row, int column) const {
        return texts_.text(std::size_t(row) * std::size_t(columns_) + std::size_t(column));
    }
    // The next cell, row by row and each row's columns in order (UTF-8).
    void add(std::string_view utf8) { texts_.add(utf8); }
    void add(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        add(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }

private:
    int columns_;
    PackedTexts texts_;
};

// The rows of that listing, each value shown as its column says (empty for none). Throws
// db::DbError.
LookupRows lookupRows(db::Database& db, const LookupDefinition& lookup, const std::optional<QString>& search);

}  // namespace core
