#include "core/report/report.h"

#include "core/base/decimal.h"
#include "core/base/decimalvariant.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace core::report {

namespace {

__extension__ typedef unsigned __int128 Unsigned128;

// Header lines of every text page: title, captions, a rule.
constexpr int kHeaderLines = 3;

}  // namespace

int Report::dataRowCount() const {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.kind == RowKind::Data; }));
}

namespace {

// The rows of a report as a row source (read in place).
class ReportRows final : public ReportSource {
public:
    explicit ReportRows(const Report& report) : report_(report) {}
    QString title() const override { return report_.title; }
    QList<Column> columns() const override { return report_.columns; }
    qsizetype rowCount() const override { return report_.rows.size(); }
    void cells(qsizetype row, QStringList& cells) const override { cells = report_.rows.at(row).cells; }
    RowKind kind(qsizetype row) const override { return report_.rows.at(row).kind; }

private:
    const Report& report_;
};

// A figure or a date as a report cell holds it: digits with signs, separators and blanks
// ("-47,26,00,970.50", "28-07-2022", "16-12-2026 10:15:00", "12.5%"), month names and AM/PM
// ("28-JUL-2022", "16 Dec 2026 10:15 AM"). Such a cell is never broken over two lines.
bool isFigureOrDate(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(
            "^(?:[-+.,:/% ()]|\\d|(?<![A-Za-z])(?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|am|pm)"
            "(?![A-Za-z]))*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression digit(QStringLiteral("\\d"));
    return text.contains(digit) && pattern.match(text).hasMatch();
}

// A code as a report cell holds it: one short word ("C00001", "BANKNIFTY", "BR10"), which the
// page would otherwise break between its letters where the figures beside it take the width.
bool isCode(const QString& text) {
    constexpr qsizetype kLongestCode = 20;
    return !text.isEmpty() && text.size() <= kLongestCode &&
           std::none_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isSpace(); });
}

// A cell of an amount column as the report is shown: a plain figure ("425414633.475") rounded half
// away from zero to two decimals, as the database rounds, and grouped ("42,54,14,633.48"); any
// other text (a caption of a total row, an empty cell) as it is.
QString shownAmount(const QString& cell) {
    static const QRegularExpression plainFigure(QStringLiteral("^-?\\d+(?:\\.\\d+)?$"));
    if (!plainFigure.match(cell).hasMatch()) return cell;
    const std::optional<Decimal> value = Decimal::parse(cell.toStdString());
    return value ? groupedFigure(amountText(*value)) : cell;
}

// The rows from `from` up to `to` (exclusive) as a table with the header row. Figures, dates and
// codes are kept on one line, so their columns are as wide as their widest cell.
void appendTable(QString& html, const QList<Column>& columns, const RowSource& rows, qsizetype from,
                 qsizetype to, QStringList& cells) {
    html += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\" style=\"font-size:8pt\">");
    html += QStringLiteral("<thead><tr>");
    for (const Column& column : columns)
        html += QStringLiteral("<th>") + column.caption.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead><tbody>");
    for (qsizetype r = from; r < to; ++r) {
        rows.cells(r, cells);
        html += QStringLiteral("<tr>");
        const bool bold = rows.kind(r) != RowKind::Data;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QString given = c < cells.size() ? cells.at(c) : QString();
            const QString cell = columns.at(c).amount ? shownAmount(given) : given;
            if (columns.at(c).number)
                html += QStringLiteral("<td align=\"right\">");
            else
                html += isFigureOrDate(cell) || isCode(cell) ? QStringLiteral("<td class=\"figure\">")
                                                             : QStringLiteral("<td>");
            const QString text = cell.toHtmlEscaped();
            html += bold ? QStringLiteral("<b>") + text + QStringLiteral("</b>") : text;
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>");
}

QString htmlOf(const ReportSource& report, qsizetype from, qsizetype to) {
    const QList<Column> columns = report.columns();
    QStringList cells;
    QString html;
    // Number columns (right-aligned) and figures or dates in other columns stay on one line.
    html += QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><style>td[align=\"right\"], td.figure { white-space: nowrap; }"
        "</style></head><body>");
    html += QStringLiteral("<h2 align=\"center\">") + report.title().trimmed().toHtmlEscaped() +
            QStringLiteral("</h2>");
    // Tables of a few dozen rows, each with the header row: one table over thousands of rows
    // takes the document seconds to lay out, short ones a fraction of that.
    qsizetype at = from;
    do {
        const qsizetype end = std::min(to, at + kRowsPerPage);
        appendTable(html, columns, report, at, end, cells);
        at = end;
    } while (at < to);
    html += QStringLiteral("</body></html>");
    return html;
}

}  // namespace

QString toHtml(const Report& report) {
    return htmlOf(ReportRows(report), 0, report.rows.size());
}

std::unique_ptr<QTextDocument> toDocument(const Report& report) {
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(toHtml(report));
    document->setPageSize(paperSize().size(QPageSize::Point));
    return document;
}

int pageCount(const ReportSource& report) {
    return std::max(1, static_cast<int>((report.rowCount() + kRowsPerPage - 1) / kRowsPerPage));
}

int pageCount(const Report& report) {
    return pageCount(ReportRows(report));
}

QString pageHtml(const ReportSource& report, int page) {
    const qsizetype rows = report.rowCount();
    const qsizetype from = std::min<qsizetype>(static_cast<qsizetype>(page) * kRowsPerPage, rows);
    return htmlOf(report, from, std::min<qsizetype>(from + kRowsPerPage, rows));
}

QString pageHtml(const Report& report, int page) {
    return pageHtml(ReportRows(report), page);
}

std::unique_ptr<QTextDocument> pageDocument(const ReportSource& report, int page, const QSizeF& size) {
    auto document = std::make_unique<QTextDocument>();
    document->setPageSize(size);
    document->setHtml(pageHtml(report, page));
    return document;
}

std::unique_ptr<QTextDocument> pageDocument(const Report& report, int page, const QSizeF& size) {
    return pageDocument(ReportRows(report), page, size);
}

QSizeF paperPixels() {
    return paperSize().size(QPageSize::Inch) * kDocumentDpi;
}

bool printPages(const Report& report, QPagedPaintDevice& device) {
    return printPages(ReportRows(report), device);
}

bool printPages(const ReportSource& report, QPagedPaintDevice& device) {
    // The device's printable area in the documents' units; each page's document is laid out
    // on it and drawn scaled to the device's resolution.
    const QRectF paintRect = device.pageLayout().paintRect(QPageLayout::Inch);
    const QSizeF size = paintRect.size() * kDocumentDpi;
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const double scaleX = device.logicalDpiX() / kDocumentDpi;
    const double scaleY = device.logicalDpiY() / kDocumentDpi;
    const int pages = pageCount(report);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage()) return false;
        const std::unique_ptr<QTextDocument> document = pageDocument(report, page, size);
        // A page whose figures make it wider than the sheet is drawn smaller to fit its width
        // (figures are never wrapped); a page that runs over its sheet's length goes on over the
        // next sheets. Nothing is cut off.
        const QSizeF laidOut = document->size();
        const double shrink = laidOut.width() > size.width() ? size.width() / laidOut.width() : 1.0;
        const QSizeF sheetSize(size.width() / shrink, size.height() / shrink);
        const int sheets =
            std::max(1, static_cast<int>(std::ceil(laidOut.height() / sheetSize.height() - 1e-9)));
        for (int sheet = 0; sheet < sheets; ++sheet) {
            if (sheet > 0 && !device.newPage()) return false;
            painter.save();
            painter.scale(scaleX * shrink, scaleY * shrink);
            painter.translate(0, -sheet * sheetSize.height());
            document->drawContents(&painter, QRectF(QPointF(0, sheet * sheetSize.height()), sheetSize));
            painter.restore();
        }
    }
    return painter.end();
}

QPageSize paperSize() {
    return QPageSize(QSizeF(240.0, 350.0), QPageSize::Millimeter, QStringLiteral("Report"));
}

namespace {

bool blank(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// The text pages written into one QString.
struct Utf16Text {
    QString out;
    void append(QStringView text) { out.append(text); }
    void append(char c) { out.append(QLatin1Char(c)); }
    void fill(char c, qsizetype count) {
        if (count > 0) out.append(QString(count, QLatin1Char(c)));
    }
    qsizetype size() const { return out.size(); }
    qsizetype newlinesFrom(qsizetype from) const {
        return std::count(out.cbegin() + from, out.cend(), QChar(u'\n'));
    }
};

// The text pages written straight as UTF-8, as QString::toUtf8() of the whole text gives them:
// a text is encoded as a whole, and texts are always parted by plain characters, so no character
// is split between two of them.
struct Utf8Text {
    std::string out;
    void append(QStringView text) {
        const qsizetype n = text.size();
        const char16_t* data = text.utf16();
        qsizetype i = 0;
        while (i < n && data[i] < 0x80) ++i;
        if (i < n) {
            const QByteArray bytes = text.toUtf8();
            out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            return;
        }
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n));
        char* to = out.data() + at;
        for (qsizetype k = 0; k < n; ++k) to[k] = static_cast<char>(data[k]);
    }
    void append(char c) { out.push_back(c); }
    void fill(char c, qsizetype count) {
        if (count > 0) out.append(static_cast<std::size_t>(count), c);
    }
    qsizetype size() const { return static_cast<qsizetype>(out.size()); }
    qsizetype newlinesFrom(qsizetype from) const { return std::count(out.cbegin() + from, out.cend(), '\n'); }
};

// Writes the text pages of a report.
class TextWriter {
public:
    TextWriter(const QString& title, const QList<Column>& columns, const RowSource& rows, int linesPerPage)
        : title_(title),
          columns_(columns),
          rows_(rows),
          linesPerPage_(std::max(linesPerPage, kHeaderLines + 1)) {
        // Each column as wide as its widest text, caption included (in UTF-16 units, as the
        // texts are padded).
        widths_.reserve(static_cast<std::size_t>(columns.size()));
        for (const Column& column : columns) widths_.push_back(column.caption.size());
        const qsizetype count = rows.rowCount();
        for (qsizetype r = 0; r < count; ++r) {
            rows.cells(r, cells_);
            const qsizetype n = std::min<qsizetype>(cells_.size(), static_cast<qsizetype>(widths_.size()));
            for (qsizetype c = 0; c < n; ++c)
                widths_[static_cast<std::size_t>(c)] =
                    std::max(widths_[static_cast<std::size_t>(c)], cells_.at(c).size());
        }
        for (const qsizetype w : widths_) ruleWidth_ += w;
        ruleWidth_ += 2 * std::max<qsizetype>(0, static_cast<qsizetype>(widths_.size()) - 1);
    }

    qsizetype rowCount() const { return rows_.rowCount(); }
    qsizetype rowsPerPage() const { return linesPerPage_ - kHeaderLines; }
    // About the size of the whole text.
    qsizetype estimatedSize() const {
        const qsizetype pages = std::max<qsizetype>(1, (rowCount() + rowsPerPage() - 1) / rowsPerPage());
        return (pages * linesPerPage_ + 1) * (ruleWidth_ + 1) + pages * title_.size();
    }

    // The page starting at row `from`; returns the row after it.
    template <class Out>
    qsizetype page(Out& out, qsizetype from) {
        out.append(QStringView(title_).trimmed());
        out.append('\n');
        line(out, [&](qsizetype c) { return QStringView(columns_.at(c).caption); });
        out.append('\n');
        out.fill('-', ruleWidth_);
        const qsizetype to = std::min(rowCount(), from + rowsPerPage());
        for (qsizetype r = from; r < to; ++r) {
            out.append('\n');
            rows_.cells(r, cells_);
            line(out,
                 [&](qsizetype c) { return c < cells_.size() ? QStringView(cells_.at(c)) : QStringView(); });
        }
        return to;
    }

    // Every page, as toText() joins them: a page is followed by a line end, and every page but
    // the last is filled with blank lines to its length and ends with a form feed. `written`
    // is called after each page.
    template <class Out, class Written>
    void all(Out& out, const Written& written) {
        qsizetype at = 0;
        do {
            const qsizetype start = out.size();
            at = page(out, at);
            const qsizetype used = out.newlinesFrom(start) + 1;
            out.append('\n');
            if (at < rowCount()) {
                out.fill('\n', std::max<qsizetype>(0, linesPerPage_ - used));
                out.append('\f');
            }
            written();
        } while (at < rowCount());
    }

private:
    // One line: the texts padded to their columns' widths (numbers right-aligned) and parted by
    // two blanks; empty when every text is blank.
    template <class Out, class Text>
    void line(Out& out, const Text& text) const {
        const qsizetype columns = static_cast<qsizetype>(widths_.size());
        bool empty = true;
        for (qsizetype c = 0; c < columns && empty; ++c) empty = blank(text(c));
        if (empty) return;
        for (qsizetype c = 0; c < columns; ++c) {
            if (c > 0) out.fill(' ', 2);
            const QStringView t = text(c);
            const qsizetype pad = widths_[static_cast<std::size_t>(c)] - t.size();
            if (columns_.at(c).number) {
                out.fill(' ', pad);
                out.append(t);
            } else {
                out.append(t);
                out.fill(' ', pad);
            }
        }
    }

    const QString& title_;
    const QList<Column>& columns_;
    const RowSource& rows_;
    int linesPerPage_;
    std::vector<qsizetype> widths_;
    qsizetype ruleWidth_ = 0;
    QStringList cells_;
};

}  // namespace

QStringList textPages(const Report& report, int linesPerPage) {
    const ReportRows rows(report);
    TextWriter writer(report.title, report.columns, rows, linesPerPage);
    QStringList pages;
    qsizetype at = 0;
    do {
        Utf16Text page;
        at = writer.page(page, at);
        pages << page.out;
    } while (at < report.rows.size());
    return pages;
}

QString toText(const Report& report, int linesPerPage) {
    const ReportRows rows(report);
    TextWriter writer(report.title, report.columns, rows, linesPerPage);
    Utf16Text text;
    text.out.reserve(writer.estimatedSize());
    writer.all(text, [] {});
    return text.out;
}

void writeText(const Report& report, const QString& path, int linesPerPage) {
    writeText(report.title, report.columns, ReportRows(report), path, linesPerPage);
}

void writeText(const ReportSource& report, const QString& path, int linesPerPage) {
    writeText(report.title(), report.columns(), report, path, linesPerPage);
}

void writeText(const QString& title, const QList<Column>& columns, const RowSource& rows, const QString& path,
               int linesPerPage) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toStdString());
    {
        // Written in parts of about a megabyte, each a number of whole pages.
        constexpr qsizetype kPart = 1 << 20;
        TextWriter writer(title, columns, rows, linesPerPage);
        Utf8Text text;
        text.out.reserve(static_cast<std::size_t>(std::min(writer.estimatedSize(), 2 * kPart)));
        writer.all(text, [&] {
            if (text.size() >= kPart) {
                file.write(text.out.data(), text.size());
                text.out.clear();
            }
        });
        file.write(text.out.data(), text.size());
    }
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
}

void handOver(const Report& report, ReportSink& sink) {
    sink.begin(report.title, report.columns);
    for (const Row& row : report.rows) sink.add(row.cells, row.kind);
}

// --- the spooled report ----------------------------------------------------------------------

// Each row in the file: its kind (one byte), its number of cells (four bytes), then each cell as
// its length in UTF-16 units (four bytes, -1 for a null text) and those units.
struct SpooledReport::Spool {
    QTemporaryFile file;
    QString title;
    QList<Column> columns;
    std::vector<qint64> starts;  // of each row, and the end of the last
    std::vector<char> kinds;
    QByteArray pending;  // written rows not yet in the file
    // The part of the file read last, and where it starts.
    QByteArray window;
    qint64 windowStart = 0;

    static constexpr qsizetype kPart = 1 << 20;

    void flush() {
        if (pending.isEmpty()) return;
        // At the end of the file: a read may have moved the position.
        if (!file.seek(file.size()) || file.write(pending) != pending.size())
            throw std::runtime_error(file.errorString().toStdString());
        pending.clear();
    }

    // The bytes of row `row`, from the window, reading the file part that holds it when needed.
    const char* bytesOf(qsizetype row) {
        const qint64 start = starts[std::size_t(row)];
        const qint64 end = starts[std::size_t(row) + 1];
        if (start < windowStart || end > windowStart + window.size()) {
            if (!file.seek(start)) throw std::runtime_error(file.errorString().toStdString());
            window = file.read(std::max<qint64>(kPart, end - start));
            windowStart = start;
            if (window.size() < end - start) throw std::runtime_error(file.errorString().toStdString());
        }
        return window.constData() + (start - windowStart);
    }
};

namespace {
template <class T>
void appendRaw(QByteArray& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <class T>
T readRaw(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}
}  // namespace

SpooledReport::SpooledReport() : spool_(std::make_unique<Spool>()) {
    if (!spool_->file.open()) throw std::runtime_error(spool_->file.errorString().toStdString());
    spool_->starts.push_back(0);
}

SpooledReport::~SpooledReport() = default;

void SpooledReport::begin(const QString& title, const QList<Column>& columns) {
    spool_->title = title;
    spool_->columns = columns;
}

void SpooledReport::add(const QStringList& cells, RowKind kind) {
    Spool& s = *spool_;
    const qsizetype before = s.pending.size();
    appendRaw(s.pending, static_cast<qint32>(cells.size()));
    for (const QString& text : cells) {
        appendRaw(s.pending, static_cast<qint32>(text.isNull() ? -1 : text.size()));
        s.pending.append(reinterpret_cast<const char*>(text.utf16()),
                         text.size() * qsizetype(sizeof(char16_t)));
    }
    s.starts.push_back(s.starts.back() + (s.pending.size() - before));
    s.kinds.push_back(static_cast<char>(kind));
    if (s.pending.size() >= Spool::kPart) s.flush();
}

QString SpooledReport::title() const {
    return spool_->title;
}

QList<Column> SpooledReport::columns() const {
    return spool_->columns;
}

qsizetype SpooledReport::rowCount() const {
    return static_cast<qsizetype>(spool_->kinds.size());
}

RowKind SpooledReport::kind(qsizetype row) const {
    return static_cast<RowKind>(spool_->kinds[std::size_t(row)]);
}

void SpooledReport::cells(qsizetype row, QStringList& cells) const {
    spool_->flush();
    const char* at = spool_->bytesOf(row);
    const auto count = readRaw<qint32>(at);
    if (cells.size() != count) cells.resize(count);
    for (qint32 c = 0; c < count; ++c) {
        const auto size = readRaw<qint32>(at);
        QString& text = cells[c];
        if (size < 0) {
            text = QString();
            continue;
        }
        text.resize(size);  // keeps the text's buffer when it is large enough
        std::memcpy(text.data(), at, std::size_t(size) * sizeof(char16_t));
        at += std::size_t(size) * sizeof(char16_t);
    }
}

namespace {

// The fast case of amountText(): the text written backwards from `end` (room for 48 characters),
// returning where it starts; nothing when the rounded value does not fit 64 bits with `places` decimals.
const char* amountChars(const core::Decimal& value, int places, char* end) {
    if (places <= 0 || places > 18) return nullptr;
    const core::Decimal rounded = value.round(places);
    const core::Decimal::Int128 coefficient = rounded.coefficient();
    const int scale = rounded.scale();
    const auto magnitude = static_cast<Unsigned128>(coefficient < 0 ? -coefficient : coefficient);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    Unsigned128 scaled = magnitude;
    for (int s = scale; s < places && scaled <= kMax; ++s) scaled *= 10;
    if (scale > places || scaled > kMax) return nullptr;
    auto m = static_cast<std::uint64_t>(scaled);
    char* p = end;
    for (int d = 0; d < places; ++d, m /= 10) *--p = static_cast<char>('0' + m % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (coefficient < 0) *--p = '-';
    return p;
}

QString amountTextSlow(const core::Decimal& value, int places) {
    QString text = QString::fromStdString(value.round(places).toString());
    if (places <= 0) return text;
    qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0) {
        text += QLatin1Char('.');
        point = text.size() - 1;
    }
    const qsizetype decimals = text.size() - point - 1;
    if (decimals < places) text += QString(places - decimals, QLatin1Char('0'));
    return text;
}

}  // namespace

QString amountText(const core::Decimal& value, int places) {
    if (value.isNull()) return {};
    char buffer[48];
    char* const end = buffer + sizeof buffer;
    if (const char* p = amountChars(value, places, end)) return QString::fromLatin1(p, end - p);
    return amountTextSlow(value, places);
}

void setAmountText(QString& text, const core::Decimal& value, int places) {
    if (value.isNull()) {
        text = QString();
        return;
    }
    char buffer[48];
    char* const end = buffer + sizeof buffer;
    const char* p = amountChars(value, places, end);
    if (!p) {
        text = amountTextSlow(value, places);
        return;
    }
    text.resize(end - p);
    QChar* to = text.data();
    for (qsizetype i = 0; i < end - p; ++i) to[i] = QLatin1Char(p[i]);
}

}  // namespace core::report
