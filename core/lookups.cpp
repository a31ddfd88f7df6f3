/*
 * Describes the program's search lists as data and reads their rows from the database. Each
 * definition gives the columns, the SELECT, its fixed conditions and the column searched.
 * lookupStatement() joins these with the typed text into one statement with its binds, and
 * lookupRows() runs it and formats the values column by column. A column's place in the definition
 * is its place in the SELECT, so the two lists must change together.
 */
#include "core/lookups.h"

#include <string>

#include "core/base/decimal.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"

namespace core {

namespace {

// Writes a figure with exactly four decimals by filling up with zeros: 2.5 has one decimal and
// gets three zeros, "2.5000"; 12 has no point, so it gets one and four zeros, "12.0000". Rounding
// first keeps the count of missing zeros from going below 0.
QString fourPlaces(const Decimal& value) {
    if (value.isNull()) return {};
    QString text = QString::fromStdString(value.round(4).toString());
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
    if (point < 0) text += QLatin1Char('.');
    return text + QString(4 - decimals, QLatin1Char('0'));
}

// The text of a column as the lookup shows it; empty for none.
template <typename Reader>
QString shown(const Reader& reader, int column, LookupFormat format) {
    // Tested before the value is read, so a NULL date or figure shows as an empty cell.
    if (reader.isNull(column)) return {};
    switch (format) {
        case LookupFormat::Date: {
            const QDate day = reader.date(column);
            return day.isValid() ? day.toString(QStringLiteral("dd-MM-yyyy")) : QString();
        }
        case LookupFormat::Number:
            return QString::fromStdString(reader.decimal(column).toShortString());
        case LookupFormat::FourPlaces:
            return fourPlaces(reader.decimal(column));
        // lookupRows() adds texts through the reader's addText() and does not come here for them.
        case LookupFormat::Text:
            break;
    }
    return {};
}

}  // namespace

LookupDefinition clientLookup() {
    LookupDefinition d;
    d.name = QStringLiteral("clienthelp");
    d.caption = QStringLiteral("Client List");
    d.label = QStringLiteral("Search");
    d.gridName = QStringLiteral("DataGrid1");
    d.closeTip = QStringLiteral("Close");
    // The NULL that opens the SELECT fills the blank first column and keeps the others in step
    // with their headings.
    d.columns = {{QStringLiteral(" "), 200},
                 {QStringLiteral("Account Description"), 3200},
                 {QStringLiteral("A/c Code"), 1000},
                 {QStringLiteral("GROUPCLIENT"), 800},
                 {QStringLiteral("Account Group"), 2700}};
    d.typedUpperCase = false;  // names are searched in the case typed
    d.select = QStringLiteral("SELECT NULL, par_name, par_code, groupclient, groupcode FROM sysadm.partymst");
    d.searchColumn = QStringLiteral("par_name");
    d.orderBy = QStringLiteral("par_name, par_code");
    return d;
}

LookupDefinition symbolLookup() {
    LookupDefinition d;
    d.name = QStringLiteral("symbolhelp");
    d.caption = QStringLiteral("Symbol Help");
    d.label = QStringLiteral("Symbol");
    d.gridName = QStringLiteral("Grid1");
    d.columns = {{QStringLiteral("Index"), 1500}, {QStringLiteral("Symbol"), 1800}};
    d.source = BackOfficeTable::Instruments;
    // Every instrument type each time, whatever the last pick was.
    d.select = QStringLiteral("SELECT DISTINCT instrument_type, instrument FROM sysadm.FOINSTRUMENTS");
    // Holds for each statement of this lookup, so rows without an instrument stay out even when no
    // search is given.
    d.conditions = {QStringLiteral("instrument IS NOT NULL")};
    d.searchColumn = QStringLiteral("instrument");
    // With SELECT DISTINCT, PostgreSQL sorts only by expressions of the select list, so a column
    // added here must be selected too.
    d.orderBy = QStringLiteral("instrument, instrument_type");
    // Takes the quotes out of what was typed: "AB'C" searches for "ABC". A text of quotes alone
    // becomes empty and lists every instrument.
    d.searchText = [](const QString& typed) {
        QString text = typed;
        return text.remove(QLatin1Char('\''));
    };
    return d;
}

LookupDefinition contractLookup(const QString& instrumentType, const QDate& from) {
    LookupDefinition d;
    d.name = QStringLiteral("conthelp");
    d.caption = QStringLiteral("Contract Help");
    d.label = QStringLiteral("Symbol");
    d.gridName = QStringLiteral("DataGrid1");
    d.closeTip = QStringLiteral("Close");
    d.columns = {{QStringLiteral("CONTNAME"), 3500}};
    d.select = QStringLiteral("SELECT contname FROM sysadm.CONTRACTS");
    // A condition and its bind are added together, so the statement holds no placeholder without a
    // value. An invalid date or an empty type leaves its condition out and so does not narrow the
    // list.
    if (from.isValid()) {
        d.conditions << QStringLiteral("expirydate >= :expdate");
        d.binds << std::pair{QStringLiteral(":expdate"), QVariant(from)};
    }
    if (!instrumentType.isEmpty()) {
        d.conditions << QStringLiteral("instrument_type = :instype");
        d.binds << std::pair{QStringLiteral(":instype"), QVariant(instrumentType)};
    }
    // The symbol stands after the six characters of the instrument type.
    d.searchColumn = QStringLiteral("contname");
    // substr counts from 1, so 7 is the first character after those six: typing "AB" compares
    // characters 7 and 8 of the contract name.
    d.searchFrom = 7;
    return d;
}

LookupDefinition savedQueryLookup() {
    LookupDefinition d;
    d.name = QStringLiteral("queryhelp");
    d.caption = QStringLiteral("Query Help");
    d.label = QStringLiteral("Query Name");
    d.gridName = QStringLiteral("DataGrid1");
    d.closeTip = QStringLiteral("Close");
    d.columns = {{QStringLiteral("NAME"), 1000}, {QStringLiteral("QUERY"), 5000}};
    d.select = QStringLiteral("SELECT name, query FROM sysadm.querytable");
    d.searchColumn = QStringLiteral("name");
    // Names that are equal come in no fixed order, as nothing else is sorted on.
    d.orderBy = QStringLiteral("name");
    return d;
}

LookupDefinition instrumentLookup() {
    LookupDefinition d;
    d.name = QStringLiteral("inshelp");
    d.caption = QStringLiteral("Instrument Help");
    d.label = QStringLiteral("Search On Symbol");
    d.gridName = QStringLiteral("DataGrid1");
    d.closeTip = QStringLiteral("Close");
    // Eight columns for the eight expressions of the SELECT: the date format falls on expirydate,
    // the four places on comultiplier and the number on mktlot.
    d.columns = {{QStringLiteral(" "), 200},
                 {QStringLiteral("Instrument"), 900},
                 {QStringLiteral("Symbol"), 1400},
                 {QStringLiteral("Exp. Date"), 1300, LookupFormat::Date},
                 {QStringLiteral("Multiplier"), 1000, LookupFormat::FourPlaces},
                 {QStringLiteral("UnitPrice"), 1200},
                 {QStringLiteral("DelvLot"), 1000},
                 {QStringLiteral("UM"), 600, LookupFormat::Number}};
    d.select = QStringLiteral(
        "SELECT NULL, instrument_type, symbol, expirydate, comultiplier, priceunit, delvunit, mktlot"
        " FROM sysadm.cocontracts");
    d.searchColumn = QStringLiteral("symbol");
    d.orderBy = QStringLiteral("symbol, expirydate");
    return d;
}

LookupDefinition branchLookup() {
    LookupDefinition d;
    d.name = QStringLiteral("BRHELP");
    d.caption = QStringLiteral("Branch List");
    d.label = QStringLiteral("Search");
    d.gridName = QStringLiteral("Grid1");
    d.closeTip = QStringLiteral("Close");
    d.columns = {{QStringLiteral(" "), 300},
                 {QStringLiteral("CODE"), 3500},
                 {QStringLiteral("NAME"), 3500},
                 {QStringLiteral("ACTIVE"), 900}};
    d.select = QStringLiteral("SELECT NULL, code, name, active FROM sysadm.branchmst");
    // The search runs on the code only; typing a branch's name finds nothing unless a code begins
    // with it.
    d.searchColumn = QStringLiteral("code");
    d.orderBy = QStringLiteral("code");
    return d;
}

// Without a search only the fixed conditions apply. An empty search also leaves out the rows whose
// search column is NULL, and any other text must match from searchFrom on. For contractLookup()
// with a type, no date and the search "AB" this gives WHERE instrument_type = :instype AND
// substr(contname, 7, :length) = :search, with :length 2. The search column and the conditions
// become part of the SQL as they stand, so typed text must go in through the binds.
LookupStatement lookupStatement(const LookupDefinition& lookup, const std::optional<QString>& search) {
    LookupStatement statement{lookup.select, lookup.binds};
    QStringList where = lookup.conditions;
    if (search) {
        // The emptiness test comes after searchText, which may leave nothing of the typed text.
        const QString text = lookup.searchText ? lookup.searchText(*search) : *search;
        if (text.isEmpty()) {
            where << lookup.searchColumn + QStringLiteral(" IS NOT NULL");
        } else {
            // substr and length count characters on both backends; the comparison tells cases apart
            // on both (SQLite's LIKE would not).
            where << QStringLiteral("substr(%1, %2, :length) = :search")
                         .arg(lookup.searchColumn)
                         .arg(lookup.searchFrom);
            // QString::size() counts UTF-16 units, where a character beyond the basic plane takes
            // two. Such a character followed by "A" has size 3 but is two characters for substr;
            // with 3 the compared piece would be one too long and miss longer values.
            statement.binds << std::pair{QStringLiteral(":length"), QVariant(int(text.toUcs4().size()))}
                            << std::pair{QStringLiteral(":search"), QVariant(text)};
        }
    }
    if (!where.isEmpty()) statement.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!lookup.orderBy.isEmpty()) statement.sql += QStringLiteral(" ORDER BY ") + lookup.orderBy;
    return statement;
}

LookupRows lookupRows(db::Database& db, const LookupDefinition& lookup,
                      const std::optional<QString>& search) {
    const LookupStatement statement = lookupStatement(lookup, search);
    const int columns = int(lookup.columns.size());
    LookupRows rows(columns);
    // Serves both backends, since it needs only the reader's isNull(), addText(), date() and
    // decimal(). Values are added without a column number, so each column must add one, empty for
    // NULL, or the later ones would shift.
    auto readRow = [&](const auto& reader) {
        for (int c = 0; c < columns; ++c) {
            const LookupFormat format = lookup.columns[c].format;
            if (format == LookupFormat::Text)
                reader.addText(rows, c);
            else
                rows.add(shown(reader, c, format));
        }
    };
    if (db.backend() == db::Backend::Sqlite) {
        // Straight from SQLite: a list of thousands of rows per keystroke, its texts copied once.
        struct SqliteRow {
            // A reference to the statement, so the one reader made below shows whichever row
            // step() has reached.
            db::SqliteStatement& s;
            bool isNull(int c) const { return s.isNull(c); }
            void addText(LookupRows& to, int c) const { to.add(s.text(c)); }
            QDate date(int c) const { return s.date(c); }
            Decimal decimal(int c) const { return s.decimal(c); }
        };
        db::SqliteStatement query(db, statement.sql);
        query.bind(statement.binds);
        const SqliteRow reader{query};
        while (query.step()) readRow(reader);
    } else {
        // The same four methods as SqliteRow, over db::Query; a method that shown() or readRow
        // comes to need must be added to both.
        struct PostgresRow {
            db::Query& q;
            bool isNull(int c) const { return q.isNull(c); }
            void addText(LookupRows& to, int c) const { to.add(q.text(c)); }
            QDate date(int c) const { return q.date(c); }
            Decimal decimal(int c) const { return q.decimal(c); }
        };
        db::Query query(db, statement.sql);
        // The values are bound before exec(), which runs the statement; next() then moves to each
        // row in turn, the first included.
        query.exactNumbers().bind(statement.binds).exec();
        const PostgresRow reader{query};
        while (query.next()) readRow(reader);
    }
    return rows;
}

}  // namespace core
