#pragma once

#include <QList>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <memory>

class QPagedPaintDevice;
class QSizeF;
class QTextDocument;

// A finished report: a title, its columns and its rows (data rows, group headings and totals),
// as texts ready to show. It is rendered to HTML in a QTextDocument for the viewer, the printer
// and PDF, and to paginated plain text for the site's printing command. A report holds figures
// only; it never carries a database logon.
namespace core::report {

struct Column {
    QString caption;
    bool number = false;  // right-aligned
};

enum class RowKind { Data, Group, Total };

struct Row {
    QStringList cells;
    RowKind kind = RowKind::Data;
};

struct Report {
    QString title;
    QList<Column> columns;
    QList<Row> rows;

    int dataRowCount() const;
};

// The report as an HTML page: the title, a table whose header row repeats on every printed
// page, numbers right-aligned, group headings and totals in bold. Texts are escaped.
QString toHtml(const Report& report);
// The report rendered into a new document on the report paper.
std::unique_ptr<QTextDocument> toDocument(const Report& report);

// The report's paper: the user-defined size of 2400 by 3500 tenths of a millimetre.
QPageSize paperSize();

// The printed and shown pages hold a fixed number of rows each, under the title and the column
// captions, so a page is laid out on its own when it is shown or printed: a report of ten
// thousand rows takes seconds to lay out as one document, a page a few milliseconds. A report
// without rows is one page of title and captions.
inline constexpr int kRowsPerPage = 40;
// The documents' own unit: a pixel of 1/96 inch, the resolution a QTextDocument lays out at.
inline constexpr double kDocumentDpi = 96.0;
int pageCount(const Report& report);
// The page (0-based) as HTML, and laid out in a new document of that size (document units).
QString pageHtml(const Report& report, int page);
std::unique_ptr<QTextDocument> pageDocument(const Report& report, int page, const QSizeF& size);
// The report paper in document units.
QSizeF paperPixels();
// Every page on the device (a printer or a PDF writer), one report page a sheet, within the
// device's printable area. False when the device cannot be painted on.
bool printPages(const Report& report, QPagedPaintDevice& device);

// The rows of a report made one at a time: a report of very many rows is written as text without
// holding all its texts at once.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual qsizetype rowCount() const = 0;
    // The texts of `row` into `cells`, which the caller keeps from one row to the next (so a text
    // may keep its buffer).
    virtual void cells(qsizetype row, QStringList& cells) const = 0;
};

// Plain text in pages of `linesPerPage` lines: each page starts with the title, the column
// captions and a rule, then as many rows as fit; every page but the last is filled with blank
// lines to its full length and ends with a form feed. A report without rows is one page of
// title and headers. Columns are as wide as their widest text, numbers right-aligned.
QStringList textPages(const Report& report, int linesPerPage = 60);
QString toText(const Report& report, int linesPerPage = 60);
// Writes toText to the file, replacing an earlier one as a whole. False with the reason when
// it cannot be written.
bool writeText(const Report& report, const QString& path, QString* error = nullptr, int linesPerPage = 60);
// The same for the report of this title, these columns and the rows of `rows`.
bool writeText(const QString& title, const QList<Column>& columns, const RowSource& rows, const QString& path,
               QString* error = nullptr, int linesPerPage = 60);

}  // namespace core::report

namespace core {
class Decimal;
}

namespace core::report {
// An amount as a report shows it: rounded half away from zero to `places` decimals (the
// database's ROUND; the stored figures have two) and written with exactly that many; empty for
// NULL.
QString amountText(const core::Decimal& value, int places = 2);
// amountText() into `text`, whose buffer is kept when it is large enough.
void setAmountText(QString& text, const core::Decimal& value, int places = 2);
}  // namespace core::report
