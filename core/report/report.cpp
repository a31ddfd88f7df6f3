#include "core/report/report.h"

#include "core/decimal.h"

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

QString toHtml(const Report& report) {
    // The rows go into tables of a few dozen rows, each with the header row: one table over
    // thousands of rows takes the document seconds to lay out, short ones a fraction of that.
    constexpr int kRowsPerTable = 40;
    QString header =
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">");
    header += QStringLiteral("<thead><tr>");
    for (const Column& column : report.columns)
        header += QStringLiteral("<th>") + column.caption.toHtmlEscaped() + QStringLiteral("</th>");
    header += QStringLiteral("</tr></thead><tbody>");
    const QString footer = QStringLiteral("</tbody></table>");

    QString html;
    html += QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    html += QStringLiteral("<h2 align=\"center\">") + report.title.trimmed().toHtmlEscaped() +
            QStringLiteral("</h2>");
    html += header;
    int inTable = 0;
    for (const Row& row : report.rows) {
        if (inTable == kRowsPerTable) {
            html += footer + header;
            inTable = 0;
        }
        ++inTable;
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
    html += footer + QStringLiteral("</body></html>");
    return html;
}

std::unique_ptr<QTextDocument> toDocument(const Report& report) {
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(toHtml(report));
    document->setPageSize(paperSize().size(QPageSize::Point));
    return document;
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
