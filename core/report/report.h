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
    // An amount: where the report is shown or printed (the viewer, the printer, PDF) its figures
    // read as the desk shows money, with two decimals and the digits grouped in the Indian way
    // ("42,54,14,633.47" for "425414633.47"); report.txt, a file, holds them as the rows give them.
    bool amount = false;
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
// page, numbers right-aligned, group headings and totals in bold. Texts are escaped. A figure, a
// date or a code (a number column's cells, and texts such as "28-07-2022", "16-12-2026 10:15:00"
// or "C00001" in other columns) is never broken over two lines: its column is as wide as its
// widest cell.
QString toHtml(const Report& report);
// The report rendered into a new document on the report paper.
std::unique_ptr<QTextDocument> toDocument(const Report& report);

// The report's paper: the user-defined size of 2400 by 3500 tenths of a millimetre.
QPageSize paperSize();

// The rows of a report made one at a time: a report of very many rows is written, shown and
// printed without holding all its texts at once.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual qsizetype rowCount() const = 0;
    // The texts of `row` into `cells`, which the caller keeps from one row to the next (so a text
    // may keep its buffer).
    virtual void cells(qsizetype row, QStringList& cells) const = 0;
    // What `row` is: a data row unless the source says otherwise.
    virtual RowKind kind(qsizetype /*row*/) const { return RowKind::Data; }
};

// A report whose rows are made or read one at a time: its title and columns, and its rows.
class ReportSource : public RowSource {
public:
    virtual QString title() const = 0;
    virtual QList<Column> columns() const = 0;
};

// A whole report as a source (a report small enough to hold).
class WholeReport final : public ReportSource {
public:
    explicit WholeReport(Report report) : report_(std::move(report)) {}
    const Report& report() const { return report_; }
    QString title() const override { return report_.title; }
    QList<Column> columns() const override { return report_.columns; }
    qsizetype rowCount() const override { return report_.rows.size(); }
    void cells(qsizetype row, QStringList& cells) const override { cells = report_.rows.at(row).cells; }
    RowKind kind(qsizetype row) const override { return report_.rows.at(row).kind; }

private:
    Report report_;
};

// Where a report is handed over a row at a time: its title and columns once, then each row in
// the report's order.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void begin(const QString& title, const QList<Column>& columns) = 0;
    virtual void add(const QStringList& cells, RowKind kind = RowKind::Data) = 0;
};

// Hands a whole report to `sink`: begin(), then its rows in order.
void handOver(const Report& report, ReportSink& sink);

// A report handed over a row at a time and kept in a temporary file rather than in memory: each
// row is written there as it comes and read back when the report is written, shown or printed.
// Per row it keeps only the row's place in the file. The file goes with the object.
class SpooledReport final : public ReportSink, public ReportSource {
public:
    // Throws std::runtime_error when no temporary file can be made.
    SpooledReport();
    ~SpooledReport() override;
    SpooledReport(const SpooledReport&) = delete;
    SpooledReport& operator=(const SpooledReport&) = delete;

    void begin(const QString& title, const QList<Column>& columns) override;
    // Throws std::runtime_error when the temporary file cannot be written.
    void add(const QStringList& cells, RowKind kind = RowKind::Data) override;

    QString title() const override;
    QList<Column> columns() const override;
    qsizetype rowCount() const override;
    // Throws std::runtime_error when the temporary file cannot be read.
    void cells(qsizetype row, QStringList& cells) const override;
    RowKind kind(qsizetype row) const override;

private:
    struct Spool;
    std::unique_ptr<Spool> spool_;
};

// The printed and shown pages hold a fixed number of rows each, under the title and the column
// captions, so a page is laid out on its own when it is shown or printed: a report of ten
// thousand rows takes seconds to lay out as one document, a page a few milliseconds. A report
// without rows is one page of title and captions.
inline constexpr int kRowsPerPage = 40;
// The documents' own unit: a pixel of 1/96 inch, the resolution a QTextDocument lays out at.
inline constexpr double kDocumentDpi = 96.0;
int pageCount(const Report& report);
int pageCount(const ReportSource& report);
// The page (0-based) as HTML, and laid out in a new document of that size (document units).
QString pageHtml(const Report& report, int page);
QString pageHtml(const ReportSource& report, int page);
std::unique_ptr<QTextDocument> pageDocument(const Report& report, int page, const QSizeF& size);
std::unique_ptr<QTextDocument> pageDocument(const ReportSource& report, int page, const QSizeF& size);
// The report paper in document units.
QSizeF paperPixels();
// Every page on the device (a printer or a PDF writer), one report page a sheet, within the
// device's printable area (a page wider than it drawn smaller to fit). False when the device
// cannot be painted on.
bool printPages(const Report& report, QPagedPaintDevice& device);
bool printPages(const ReportSource& report, QPagedPaintDevice& device);

// Plain text in pages of `linesPerPage` lines: each page starts with the title, the column
// captions and a rule, then as many rows as fit; every page but the last is filled with blank
// lines to its full length and ends with a form feed. A report without rows is one page of
// title and headers. Columns are as wide as their widest text, numbers right-aligned.
QStringList textPages(const Report& report, int linesPerPage = 60);
QString toText(const Report& report, int linesPerPage = 60);
// Writes toText to the file in UTF-8, replacing an earlier one as a whole. Throws
// std::runtime_error with the reason when it cannot be written (the file is then left as it was).
void writeText(const Report& report, const QString& path, int linesPerPage = 60);
// The same for the report of this title, these columns and the rows of `rows`, each row asked
// for twice (once for the widths of the columns, once to write it).
void writeText(const QString& title, const QList<Column>& columns, const RowSource& rows, const QString& path,
               int linesPerPage = 60);
void writeText(const ReportSource& report, const QString& path, int linesPerPage = 60);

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
