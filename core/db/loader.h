#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/linesource.h"
#include "core/base/progress.h"
#include "core/db/database.h"
#include "core/db/tabledef.h"

namespace db {

// The program's bulk loader: reads a delimited text file into a staging table, inside the
// caller's transaction, the way the exchange files have always been loaded:
// - the table is emptied first (a DELETE, so a rollback gives its rows back);
// - a line is split at the separator; a field may be enclosed in the enclosure character
//   (a doubled enclosure inside it is one character); fields beyond the last column are
//   ignored; missing trailing fields are NULL;
// - a field is trimmed of blanks when its column asks for it; an empty field is NULL;
// - the file is read through the program's line source (core/base/linesource.h) and decoded as
//   Windows-1252; lines end in LF, CRLF or a CR alone. A last line without its end is read too,
//   unless the control says the file may still be written (lastLine): it then waits for the
//   next load and the report says it is there. A line that yields no value at all is
//   discarded (not rejected);
// - minFields and maxFields, when set, bound the fields a line has (enclosures honoured, the
//   fields past the last column counted): a line with fewer or more is rejected ("fewer than 24
//   fields", "28 fields, more than 27"), a line of blanks alone being discarded as before;
// - `when`, if set, is asked for every raw line (its bytes without the line end): a line it
//   refuses is discarded (used to skip a header);
// - each value is checked against its column before anything is written: a text longer than
//   a VARCHAR2/CHAR column, a NUMBER that is not wholly a decimal number or does not fit
//   NUMBER(p,s) (its whole part longer than p-s digits), a DATE that is not dd-Mon-yyyy.
//   Such a line is rejected: it is not written, the load goes on, and it is counted; the
//   first rejects are kept with their line number and reason. Numbers go to the table as
//   exact decimals, rounded to the column's scale half away from zero;
// - `check`, if set, is asked last for every line that passed the checks above: a reason it
//   gives rejects the line like a column check.
// The caller judges the reject count. Throws DbError on a database failure and
// std::runtime_error when the file cannot be opened or read (the message names the file).
//
// In detail:
// - a field is enclosed when its first character after any blanks is the enclosure; blanks
//   between the closing enclosure and the separator are dropped, any other text there rejects
//   the line, and so does an enclosure left open at the end of the line (a field never runs
//   over a line end). Inside an enclosed field the separator is text. An enclosure inside a
//   field that does not begin with it is text too;
// - blanks are spaces, as the database's TRIM takes them. A NUMBER field may have blanks
//   around its number even when it is not trimmed (a field of blanks is NULL there); an
//   untrimmed text keeps its blanks;
// - a number is an optional sign, digits and an optional point with digits ("5", "-0.25",
//   ".5"); exponents, "NaN", thousands separators and the like are not numbers. A NUMBER
//   without precision takes any value the exact decimal holds. The fit is judged on the value
//   rounded to the column's scale, as the column stores it;
// - a VARCHAR2/CHAR width counts characters (one byte is one character in Windows-1252);
// - a control character (below 0x20, tab excepted, DEL, or a byte Windows-1252 leaves
//   unassigned) anywhere in a line rejects it;
// - a line longer than 64 KB (65536 characters without its end) is rejected without being held
//   whole, and `when` is not asked for it; a file is read a piece at a time;
// - every line counts in `read`, which is loaded + rejected + discarded; reject line numbers are
//   the file's own, discarded lines counted; a last line left waiting is not read;
// - the load runs in a transaction of its own inside the caller's (a savepoint), so a failure
//   or a cancel leaves the table as it was before, whatever the caller then does;
// - a control that cannot be loaded (no fields, a field naming no column of the table or an
//   identity, a column loaded from two fields, a separator or enclosure that is not one plain
//   ASCII character, or both the same) throws std::invalid_argument before anything is done;
//   a table or column name that is no plain identifier throws DbError.
struct LoaderField {
    QString column;    // a column of the table definition, in the file's field order
    bool trim = true;  // strip leading and trailing blanks
};

// A line that passed its checks, handed to LoaderControl::sink in place of being written: one
// entry per field of the control, in its order, holding what would have been written. A field
// of a text column has its text (empty for NULL), of a NUMBER column its exact value (null for
// NULL, rounded to the column's scale), of a DATE column its day (invalid for NULL); the other
// two entries of a field are empty. `fields` has each field's bytes as the line holds them
// (enclosures taken off, bytes read as blanks made blanks, nothing trimmed; empty for a missing
// field), for a caller that reads a field by its own rules. Valid only during the call.
struct LoaderRow {
    qint64 line = 0;  // 1-based line number in the file
    std::vector<QByteArrayView> fields;
    std::vector<QString> texts;
    std::vector<core::Decimal> numbers;
    std::vector<QDate> dates;
};

struct LoaderControl {
    TableDef table;             // the staging table (types and widths from here)
    QList<LoaderField> fields;  // file order
    QChar separator = QLatin1Char(',');
    std::optional<QChar> enclosure = QLatin1Char('"');
    // Empty: every line. It gets the line as the file holds it, not decoded.
    std::function<bool(const QByteArray& line)> when;
    // Set: the bounds of the number of fields a line has (0: none). A line with fewer or more
    // is rejected with its line number.
    int minFields = 0;
    int maxFields = 0;
    // What a last line without its line end means: Read for a complete file, Waits for a file
    // a terminal may still be writing (the line is left for the next load).
    core::LineFormat::LastLine lastLine = core::LineFormat::LastLine::Read;
    // Set: asked for each line that passed the column checks, before it is written or handed to
    // the sink; a non-empty reason rejects the line (the caller's own rules for its fields).
    std::function<QString(const LoaderRow& row)> check;
    // Bytes that are read as blanks (a file whose single quotes must not reach the table).
    // `when` sees the line after the change.
    QByteArray asBlank;
    // Set: a checked line goes here instead of into the table, and the table is neither
    // emptied nor written (the caller checks lines against the staging columns and keeps them
    // itself); nothing is run on the connection, so the caller may keep a bulk insert open
    // meanwhile. `loaded` counts the calls. An exception it throws ends the load.
    std::function<void(const LoaderRow& row)> sink;
    // Set (without a sink): handed each line once its row has gone to the table, in file order,
    // so that a caller reading the loaded rows again needs no query (the table holds what the
    // row holds). An exception it throws ends the load.
    std::function<void(const LoaderRow& row)> written;
};

struct LoaderReject {
    qint64 line = 0;  // 1-based line number in the file
    QString reason;   // e.g. "SYMBOL: 11 characters, the column holds 10"
    QString text;     // the line, cut to 200 characters
};

struct LoaderReport {
    qint64 read = 0;       // lines read
    qint64 loaded = 0;     // rows written
    qint64 rejected = 0;   // lines refused by a column check
    qint64 discarded = 0;  // lines refused by `when` or without any value
    // A last line without its end left for the next load (LoaderControl::lastLine Waits).
    bool unfinished = false;
    QList<LoaderReject> rejects;  // the first 20 rejected lines, in file order
};

// Loads the file at `path`. Progress shows the lines read; cancelling stops the load with
// std::runtime_error (the caller's transaction is then rolled back).
LoaderReport loadFile(Database& db, const LoaderControl& control, const QString& path,
                      core::Progress& progress = core::Progress::none());

// The same over bytes already read (tests, generated data).
LoaderReport loadBytes(Database& db, const LoaderControl& control, const QByteArray& data,
                       core::Progress& progress = core::Progress::none());

}  // namespace db
