#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"

// Reading the worksheets of an .xls workbook (Excel 97 to 2003): its sheets by name, and each
// sheet's cells row by row as text, numbers and dates. Every import of a workbook reads through
// this one reader. The workbook is read in a child process (core/workbookchild.h), so that a
// damaged or crafted file cannot bring the desk down: it is refused like any unreadable file.
namespace core {

class WorkbookContents;

// One cell as the workbook holds it.
struct SheetCell {
    enum class Kind { Empty, Text, Number, Date, DateTime, Time };
    Kind kind = Kind::Empty;
    // What a text file would hold in its place: a text as written (control characters and all),
    // a number by its shortest decimal text ("1234.5", "-3", "0.1"; one no decimal holds, as
    // "1e+300"), a date as yyyy-MM-dd, a date and time as "yyyy-MM-dd hh:mm:ss", a time as
    // hh:mm:ss; empty for an empty cell.
    QString text;
    // Number: the value, exact from its shortest text (the double a workbook holds for 0.1 gives
    // 0.1); null otherwise.
    Decimal number = Decimal::null();
    // Date and DateTime: the day; invalid otherwise.
    QDate date;

    bool isEmpty() const { return text.isEmpty(); }
};

// A cell that holds a figure, read as the file readers read one (core/base/fieldreader): a number
// cell or a text cell whose text is a plain decimal, within `bound`; a text holding a control
// character is refused as such. An empty cell is 0 when the bound says so, else NULL. Nothing
// when the figure is taken; else why not, naming `field`.
std::optional<FieldError> readSheetFigure(const SheetCell& cell, const QString& field,
                                          const NumberBound& bound, Decimal* value);

// Where a cell is, for a message about it, as the user sees the sheet: "Row 3, column 10" for
// `row` as rowNumber() gives it (from 1) and `column` as cell() takes it (from 0).
QString sheetPlace(int row, int column);

class SheetReader {
public:
    explicit SheetReader(QString path);
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    // Opens the workbook: false, with errorString() saying why, for a missing file, a folder or
    // anything but a regular file, a file that is no .xls workbook (or is protected by a
    // password), or one whose reading fails, runs past the time limit or gives more cells than
    // the cap (WorkbookChild::Limits).
    bool open();
    QString errorString() const { return error_; }
    const QString& path() const { return path_; }

    // The worksheets' names in the workbook's order.
    const QStringList& sheetNames() const { return sheets_; }
    // The name that comes first in alphabetical order (without regard to case): the sheet a
    // workbook's import takes when it names none. Empty for a workbook without a sheet.
    QString firstSheetByName() const;

    // Makes the sheet of that name the one read, its first row next; false (errorString() says
    // why) when the workbook has no such sheet.
    bool selectSheet(const QString& name);
    // The selected sheet's rows and columns (up to its last filled cell).
    int rowCount() const { return rows_; }
    int columnCount() const { return columns_; }

    // Row by row through the selected sheet: false after the last row. rowNumber() is the row
    // as the spreadsheet numbers it (from 1).
    bool nextRow();
    int rowNumber() const { return current_ + 1; }
    // A cell of the current row (columns from 0); an empty cell past the sheet's columns.
    SheetCell cell(int column) const { return cell(current_, column); }
    // Any cell of the selected sheet (rows and columns from 0).
    SheetCell cell(int row, int column) const;

private:
    QString path_;
    QString error_;
    std::unique_ptr<WorkbookContents> contents_;
    int sheet_ = -1;
    QStringList sheets_;
    int rows_ = 0;
    int columns_ = 0;
    int current_ = -1;
};

}  // namespace core
