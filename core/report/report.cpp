#include "core/report/report.h"

#include "core/decimal.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace core::report {

namespace {

QString cell(const Row& row, qsizetype column) {
    return column < row.cells.size() ? row.cells.at(column) : QString();
}

// Header lines of every text page: title, captions, a rule.
constexpr int kHeaderLines = 3;

}  // namespace

int Report::dataRowCount() const {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.kind == RowKind::Data; }));
}

namespace {

// The rows from `from` up to `to` (exclusive) as a table with the header row.
void appendTable(QString& html, const Report& report, qsizetype from, qsizetype to) {
    html += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\" style=\"font-size:8pt\">");
    html += QStringLiteral("<thead><tr>");
    for (const Column& column : report.columns)
        html += QStringLiteral("<th>") + column.caption.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead><tbody>");
    for (qsizetype r = from; r < to; ++r) {
        const Row& row = report.rows.at(r);
        html += QStringLiteral("<tr>");
        const bool bold = row.kind != RowKind::Data;
        for (qsizetype c = 0; c < report.columns.size(); ++c) {
            html +=
                report.columns.at(c).number ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            const QString text = cell(row, c).toHtmlEscaped();
            html += bold ? QStringLiteral("<b>") + text + QStringLiteral("</b>") : text;
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>");
}

QString htmlOf(const Report& report, qsizetype from, qsizetype to) {
    QString html;
    html += QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    html += QStringLiteral("<h2 align=\"center\">") + report.title.trimmed().toHtmlEscaped() +
            QStringLiteral("</h2>");
    // Tables of a few dozen rows, each with the header row: one table over thousands of rows
    // takes the document seconds to lay out, short ones a fraction of that.
    qsizetype at = from;
    do {
        const qsizetype end = std::min(to, at + kRowsPerPage);
        appendTable(html, report, at, end);
        at = end;
    } while (at < to);
    html += QStringLiteral("</body></html>");
    return html;
}

}  // namespace

QString toHtml(const Report& report) {
    return htmlOf(report, 0, report.rows.size());
}

std::unique_ptr<QTextDocument> toDocument(const Report& report) {
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(toHtml(report));
    document->setPageSize(paperSize().size(QPageSize::Point));
    return document;
}

int pageCount(const Report& report) {
    return std::max(1, static_cast<int>((report.rows.size() + kRowsPerPage - 1) / kRowsPerPage));
}

QString pageHtml(const Report& report, int page) {
    const qsizetype from =
        std::min<qsizetype>(static_cast<qsizetype>(page) * kRowsPerPage, report.rows.size());
    return htmlOf(report, from, std::min<qsizetype>(from + kRowsPerPage, report.rows.size()));
}

std::unique_ptr<QTextDocument> pageDocument(const Report& report, int page, const QSizeF& size) {
    auto document = std::make_unique<QTextDocument>();
    document->setPageSize(size);
    document->setHtml(pageHtml(report, page));
    return document;
}

QSizeF paperPixels() {
    return paperSize().size(QPageSize::Inch) * kDocumentDpi;
}

bool printPages(const Report& report, QPagedPaintDevice& device) {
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
        // A page whose texts wrap may run over its sheet: the rest goes on the next sheets,
        // nothing is cut off.
        for (int sheet = 0; sheet < document->pageCount(); ++sheet) {
            if (sheet > 0 && !device.newPage()) return false;
            painter.save();
            painter.scale(scaleX, scaleY);
            painter.translate(0, -sheet * size.height());
            document->drawContents(&painter, QRectF(QPointF(0, sheet * size.height()), size));
            painter.restore();
        }
    }
    return painter.end();
}

QPageSize paperSize() {
    return QPageSize(QSizeF(240.0, 350.0), QPageSize::Millimeter, QStringLiteral("Report"));
}

QStringList textPages(const Report& report, int linesPerPage) {
    linesPerPage = std::max(linesPerPage, kHeaderLines + 1);
    QList<qsizetype> widths;
    for (const Column& column : report.columns) widths << column.caption.size();
    for (const Row& row : report.rows)
        for (qsizetype c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], cell(row, c).size());

    auto line = [&](const std::function<QString(qsizetype)>& text) {
        QStringList parts;
        for (qsizetype c = 0; c < widths.size(); ++c) {
            const int width = static_cast<int>(widths[c]);
            parts << (report.columns.at(c).number ? text(c).rightJustified(width)
                                                  : text(c).leftJustified(width));
        }
        return parts.join(QStringLiteral("  ")).trimmed().isEmpty() ? QString()
                                                                    : parts.join(QStringLiteral("  "));
    };
    QStringList header;
    header << report.title.trimmed();
    header << line([&](qsizetype c) { return report.columns.at(c).caption; });
    qsizetype ruleWidth = 0;
    for (qsizetype w : widths) ruleWidth += w;
    ruleWidth += 2 * std::max<qsizetype>(0, widths.size() - 1);
    header << QString(ruleWidth, QLatin1Char('-'));

    const int perPage = linesPerPage - kHeaderLines;
    QStringList pages;
    qsizetype at = 0;
    do {
        QStringList lines = header;
        for (int i = 0; i < perPage && at < report.rows.size(); ++i, ++at) {
            const Row& row = report.rows.at(at);
            lines << line([&](qsizetype c) { return cell(row, c); });
        }
        pages << lines.join(QLatin1Char('\n'));
    } while (at < report.rows.size());
    return pages;
}

QString toText(const Report& report, int linesPerPage) {
    const QStringList pages = textPages(report, linesPerPage);
    QString text;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        text += pages.at(p);
        text += QLatin1Char('\n');
        if (p + 1 < pages.size()) {
            // Fill the page to its length, then a form feed starts the next one.
            const int used = static_cast<int>(pages.at(p).count(QLatin1Char('\n'))) + 1;
            text += QString(std::max(0, linesPerPage - used), QLatin1Char('\n'));
            text += QLatin1Char('\f');
        }
    }
    return text;
}

bool writeText(const Report& report, const QString& path, QString* error, int linesPerPage) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString();
        return false;
    }
    file.write(toText(report, linesPerPage).toUtf8());
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

QString amountText(const core::Decimal& value, int places) {
    if (value.isNull()) return {};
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

}  // namespace core::report
