#include "imports/market/exposurepercentages.h"

#include <QHash>
#include <QSet>

#include "core/base/decimal.h"
#include "core/base/decimalvariant.h"
#include "core/base/fieldreader.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"

namespace market::percentages {

namespace {

using core::Decimal;

const QString kLotCaption = QStringLiteral("Lotsize");
const QString kExposureCaption = QStringLiteral("MTM(%)");
const QString kOtmCaption = QStringLiteral("OTM(%)");

// A number cell's text as its bytes; the desk's figures are plain ASCII.
QByteArray cellBytes(const QString& text) {
    return text.toLatin1();
}

// A lot size: whole, from 0, at most nine digits; an empty cell is 0.
std::optional<core::FieldError> readLot(const QString& text, qint64* lot) {
    if (text.trimmed().isEmpty()) {
        if (lot != nullptr) *lot = 0;
        return std::nullopt;
    }
    return core::readWhole(cellBytes(text), kLotCaption, 9, 0, lot);
}

// A percentage of a position's value: from 0 to 100 with at most two decimals; an empty cell is 0.
std::optional<core::FieldError> readPercent(const QString& text, const QString& caption, Decimal* percent) {
    core::NumberBound bound;
    bound.precision = 5;
    bound.scale = 2;
    bound.emptyIsZero = true;
    Decimal value;
    std::optional<core::FieldError> error = core::readDecimal(cellBytes(text), caption, bound, &value);
    if (!error && value > Decimal(100)) {
        core::FieldError range;
        range.problem = core::FieldProblem::OutOfRange;
        range.field = caption;
        range.value = core::shownField(text.trimmed());
        range.range = QStringLiteral("0 to 100");
        error = range;
    }
    if (percent != nullptr) *percent = value;
    return error;
}

// The stored figure as the grid shows it; NULL stays empty.
QVariant shownFigure(const Decimal& value) {
    if (value.isNull()) return {};
    return QString::fromStdString(value.toShortString());
}

// The values a row writes, by its checked cells.
struct RowValues {
    qint64 lot = 0;
    Decimal exposure{0};
    Decimal outOfTheMoney{0};
};

RowValues valuesOf(const PercentageRow& row) {
    RowValues values;
    readLot(row.lotSize, &values.lot);
    readPercent(row.exposure, kExposureCaption, &values.exposure);
    readPercent(row.outOfTheMoney, kOtmCaption, &values.outOfTheMoney);
    return values;
}

void insertRow(db::Database& db, const PercentageRow& row) {
    const RowValues v = valuesOf(row);
    db.exec(QStringLiteral("INSERT INTO sysadm.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER, OTM)"
                           " VALUES (:instrument, :lot, :exposure, :otm)"),
            {{QStringLiteral(":instrument"), row.instrument},
             {QStringLiteral(":lot"), v.lot},
             {QStringLiteral(":exposure"), QVariant::fromValue(v.exposure)},
             {QStringLiteral(":otm"), QVariant::fromValue(v.outOfTheMoney)}});
}

// A listed row is its stored row, found by ROW_ID: a change of its instrument renames that row.
// The rows written (0 when the stored row has gone since it was listed).
int updateRow(db::Database& db, const PercentageRow& row) {
    const RowValues v = valuesOf(row);
    return db.exec(QStringLiteral("UPDATE sysadm.FOMTMPER SET INSTRUMENT = :instrument, LOTSIZE = :lot,"
                                  " MTMVALPER = :exposure, OTM = :otm WHERE ROW_ID = :id"),
                   {{QStringLiteral(":instrument"), row.instrument},
                    {QStringLiteral(":lot"), v.lot},
                    {QStringLiteral(":exposure"), QVariant::fromValue(v.exposure)},
                    {QStringLiteral(":otm"), QVariant::fromValue(v.outOfTheMoney)},
                    {QStringLiteral(":id"), row.rowId.toLongLong()}});
}

int deleteRow(db::Database& db, const QString& rowId) {
    return db.exec(QStringLiteral("DELETE FROM sysadm.FOMTMPER WHERE ROW_ID = :id"),
                   {{QStringLiteral(":id"), rowId.toLongLong()}});
}

QString rowName(int gridRow) {
    return QStringLiteral("Row %1").arg(gridRow + 1);
}

core::Outcome refused(const QString& text) {
    core::Outcome outcome;
    outcome.addMessage(text + QStringLiteral("\nNothing has been saved."), QStringLiteral("Validate"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace

const db::CellColumns& cellColumns() {
    static const db::CellColumns columns(
        schema::fomtmperTable(), {{Instrument, QStringLiteral("Instrument"), QStringLiteral("INSTRUMENT")},
                                  {LotSize, kLotCaption, QStringLiteral("LOTSIZE")},
                                  {Exposure, kExposureCaption, QStringLiteral("MTMVALPER")},
                                  {OutOfTheMoney, kOtmCaption, QStringLiteral("OTM")}});
    return columns;
}

std::optional<RowProblem> rowProblem(const PercentageRow& row) {
    const QString instrument = core::codeText(row.instrument);
    if (instrument.isEmpty()) return std::nullopt;
    QVariantList cells(ColumnCount);
    cells[Instrument] = instrument;
    cells[LotSize] = row.lotSize;
    cells[Exposure] = row.exposure;
    cells[OutOfTheMoney] = row.outOfTheMoney;
    if (const auto refusal = cellColumns().check(cells, row.gridRow + 1))
        return RowProblem{refusal->message, refusal->cell};
    if (const auto error = readLot(row.lotSize, nullptr))
        return RowProblem{rowName(row.gridRow) + QStringLiteral(": ") + error->message() + QLatin1Char('.'),
                          LotSize};
    if (const auto error = readPercent(row.exposure, kExposureCaption, nullptr))
        return RowProblem{rowName(row.gridRow) + QStringLiteral(": ") + error->message() + QLatin1Char('.'),
                          Exposure};
    if (const auto error = readPercent(row.outOfTheMoney, kOtmCaption, nullptr))
        return RowProblem{rowName(row.gridRow) + QStringLiteral(": ") + error->message() + QLatin1Char('.'),
                          OutOfTheMoney};
    return std::nullopt;
}

QList<QVariantList> listPercentages(db::Database& db, const QString& prefix) {
    QString sql = QStringLiteral("SELECT INSTRUMENT, LOTSIZE, MTMVALPER, ROW_ID, OTM FROM sysadm.FOMTMPER");
    db::Binds binds;
    if (!prefix.isEmpty()) {
        // substr counts characters on both backends, and tells cases apart on both.
        sql += QStringLiteral(" WHERE substr(INSTRUMENT, 1, :length) = :prefix");
        binds << std::pair{QStringLiteral(":length"), QVariant(int(prefix.toUcs4().size()))}
              << std::pair{QStringLiteral(":prefix"), QVariant(prefix)};
    }
    sql += QStringLiteral(" ORDER BY ROW_ID");
    db::Query q(db, sql);
    q.exactNumbers();
    q.bind(binds).exec();
    QList<QVariantList> rows;
    while (q.next())
        rows << QVariantList{q.text(0), shownFigure(q.decimal(1)), shownFigure(q.decimal(2)),
                             QString::number(q.integer(3)), shownFigure(q.decimal(4))};
    return rows;
}

core::Outcome savePercentages(db::Database& db, const QList<PercentageRow>& typed,
                              const QStringList& queuedDeletes) {
    // An instrument is a code, kept in capitals without the blanks around it however it reached
    // the grid: "nifty" is the NIFTY the table keeps.
    QList<PercentageRow> rows = typed;
    for (PercentageRow& row : rows) row.instrument = core::codeText(row.instrument);
    const QSet<QString> queued(queuedDeletes.begin(), queuedDeletes.end());
    QList<const PercentageRow*> written;
    QHash<QString, int> firstRow;  // instrument -> grid row
    for (const PercentageRow& row : rows) {
        if (row.instrument.isEmpty()) continue;
        // A listed row whose ROW_ID is queued is deleted, whatever it shows.
        if (!row.rowId.isEmpty() && queued.contains(row.rowId)) continue;
        if (const std::optional<RowProblem> problem = rowProblem(row)) return refused(problem->message);
        const auto seen = firstRow.constFind(row.instrument);
        if (seen != firstRow.constEnd())
            return refused(
                QStringLiteral("%1 is in rows %2 and %3: an instrument has one exposure margin row, "
                               "or its exposure is counted twice.")
                    .arg(row.instrument)
                    .arg(*seen + 1)
                    .arg(row.gridRow + 1));
        firstRow.insert(row.instrument, row.gridRow);
        written << &row;
    }

    if (written.isEmpty() && queuedDeletes.isEmpty())
        return refused(QStringLiteral("No row has an instrument and no row is deleted."));

    // The grid rows by the stored rows they show.
    QSet<QString> listed;
    for (const PercentageRow* row : written)
        if (!row->rowId.isEmpty()) listed.insert(row->rowId);
    // The grid row that shows a stored row, for messages; else the row is hidden by the filter.
    const auto storedRowName = [&](const QString& rowId) {
        for (const PercentageRow& row : rows)
            if (row.rowId == rowId) return rowName(row.gridRow).toLower();
        return QStringLiteral("a row the symbol filter hides");
    };

    db::Transaction tx(db);
    db::Query stored(db, QStringLiteral("SELECT INSTRUMENT FROM sysadm.FOMTMPER WHERE ROW_ID = :id"));
    db::Query kept(db, QStringLiteral("SELECT ROW_ID FROM sysadm.FOMTMPER WHERE INSTRUMENT = :instrument"));
    for (const PercentageRow* row : written) {
        // A listed row keeping its instrument changes its own row only.
        if (!row->rowId.isEmpty()) {
            stored.bind(QStringLiteral(":id"), row->rowId.toLongLong()).exec();
            if (!stored.next())
                return refused(QStringLiteral("%1: the stored row of %2 is no longer in the table (deleted "
                                              "since it was listed); list the rows again.")
                                   .arg(rowName(row->gridRow), row->instrument));
            if (stored.text(0) == row->instrument) continue;
        }
        // An added or renamed row would be the second row of an instrument the table keeps (listed
        // or filtered out), unless that row is queued for deletion or renamed itself.
        kept.bind(QStringLiteral(":instrument"), row->instrument).exec();
        while (kept.next()) {
            const QString id = QString::number(kept.integer(0));
            if (queued.contains(id) || listed.contains(id)) continue;
            if (row->rowId.isEmpty())
                return refused(
                    QStringLiteral("%1: %2 has an exposure margin row already (the symbol filter may "
                                   "hide it); change that row instead of adding one.")
                        .arg(rowName(row->gridRow), row->instrument));
            return refused(
                QStringLiteral("%1: %2 cannot be renamed %3, the instrument of %4: an "
                               "instrument has one exposure margin row.")
                    .arg(rowName(row->gridRow), stored.text(0), row->instrument, storedRowName(id)));
        }
    }
    qint64 count = 0;
    for (const PercentageRow* row : written) {
        if (row->rowId.isEmpty()) {
            insertRow(db, *row);
            ++count;
        } else {
            count += updateRow(db, *row);
        }
    }
    for (const QString& id : queuedDeletes) count += deleteRow(db, id);
    if (count == 0) return refused(QStringLiteral("The rows to delete are no longer in the table."));
    tx.commit();
    core::Outcome outcome;
    outcome.changed = true;
    outcome.records = count;
    outcome.addMessage(QStringLiteral("Exposure Margin % Successfully Saved"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace market::percentages
