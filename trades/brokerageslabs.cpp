/*
 * Loads brokerage slabs from sysadm.COBROKSLAB as grid text, checks the edited text and writes it
 * back. readSlabs gives dates and rates as the kind of text that slabDate and readRate parse, so
 * stored and typed rows take the same path. saveSlabs runs slabEntryProblem and slabRowsProblem
 * before it opens its transaction; rowBinds then parses the cells again without looking for
 * errors, so it depends on those checks having passed. The captions are shared by the rate checks
 * and the column list, and readRate also picks its bounds by them.
 */
#include "trades/brokerageslabs.h"

#include <stdexcept>
#include <utility>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"

namespace trades {

namespace {

const QString kDateFormat = QStringLiteral("dd-MM-yyyy");

// The length test admits only text of ten characters before Qt parses it: "010522" fails by its
// length, "31-06-2022" because June has no such day. Both give an invalid QDate, which callers
// test with isValid().
QDate slabDate(const QString& text) {
    return text.size() == 10 ? QDate::fromString(text, kDateFormat) : QDate();
}

const QString kFixedCaption = QStringLiteral("Fixed Brok (%)");
const QString kMinimumCaption = QStringLiteral("Min. Brok (Rs.)");
const QString kExpiryCaption = QStringLiteral("Expiry Brok (%)");

// A rate cell as typed, read as the file readers read a figure: a brokerage in per cent (fixed,
// expiry) from 0 to 100 with at most six decimals, the minimum brokerage an amount in rupees from
// 0 with two. The value, or why the cell is refused.
std::optional<core::FieldError> readRate(const QString& text, const QString& caption, core::Decimal* value) {
    // The caption is also the selector: kMinimumCaption gets the rupee bound, and any other
    // caption is taken as a percentage.
    const bool percent = caption != kMinimumCaption;
    // The pairs are digits in all and decimals. {14, 2} reaches 999999999999.99, while {9, 6}
    // leaves three digits before the point, so by itself it would still admit 100.5.
    const core::NumberBound bound = percent ? core::NumberBound{9, 6} : core::NumberBound{14, 2};
    const QString percentRange = QStringLiteral("0 to 100");
    core::Decimal read;
    if (auto error = core::readDecimal(text.toUtf8(), caption, bound, &read)) {
        // The reader names the range of its own bound, so the percentage range is put in its
        // place; "-5" is then reported with 0 to 100.
        if (percent && error->problem == core::FieldProblem::OutOfRange) error->range = percentRange;
        return error;
    }
    // Catches what fits three whole digits but exceeds a percentage: 100 passes, 100.5 is refused.
    if (percent && read > core::Decimal(100))
        return core::FieldError{core::FieldProblem::OutOfRange, caption, core::shownField(text.trimmed()),
                                percentRange};
    // A null `value` asks for the check alone, as slabRowsProblem does.
    if (value != nullptr) *value = read;
    return std::nullopt;
}

// A rate that passed slabRowsProblem.
core::Decimal rate(const QString& text, const QString& caption) {
    // The error of readRate is dropped here, so text it refuses would come back as a default
    // Decimal. Call this only for rows that have passed the check.
    core::Decimal value;
    readRate(text, caption, &value);
    return value;
}

// Must stay text that readRate accepts, since a loaded rate is checked again when its row is
// saved.
QString rateText(const core::Decimal& value) {
    return QString::fromStdString(value.normalized().toShortString());
}

// The values that insert and update have in common; saveSlabs adds the owner for an insert or the
// row id for an update. Dates go in as QDate and rates as core::Decimal, so no rate passes through
// a double. A false slabId binds a null string.
db::Binds rowBinds(const SlabRow& row, const SlabSave& save) {
    return {{QStringLiteral(":slbfrom"), slabDate(row.from)},
            {QStringLiteral(":slbto"), slabDate(row.to)},
            {QStringLiteral(":side"), save.sideFlag},
            {QStringLiteral(":fixed"), QVariant::fromValue(rate(row.fixed, kFixedCaption))},
            {QStringLiteral(":minimum"), QVariant::fromValue(rate(row.minimum, kMinimumCaption))},
            {QStringLiteral(":expiry"), QVariant::fromValue(rate(row.expiry, kExpiryCaption))},
            {QStringLiteral(":instrument"), save.instrument},
            {QStringLiteral(":symbol"), row.symbol},
            {QStringLiteral(":brok"), row.brokType},
            {QStringLiteral(":slabid"), save.slabId ? QStringLiteral("S") : QString()}};
}

}  // namespace

// The comparison is exact, case included, so "normal" would keep the current code just as "C/F"
// does.
QString slabTypeCode(const QString& choice, const QString& current) {
    if (choice == QLatin1String("Normal")) return QStringLiteral("NN");
    if (choice == QLatin1String("Delivery")) return QStringLiteral("DL");
    if (choice == QLatin1String("Same Day")) return QStringLiteral("SD");
    return current;
}

StoredSlabs readSlabs(db::Database& db, const SlabOwner& owner) {
    StoredSlabs stored;
    // Without a code no query is run, and the result has no rows and an empty side flag.
    if (owner.code.isEmpty()) return stored;
    db::Query q(
        db, QStringLiteral("select SLBFROM, SLBTO, SLB_SYMBOL, BROKTYPE, FIXEDBROK, FIXMIN, OPTIONEXPIRY, "
                           "ROW_ID, SLB_SIDEFLAG from sysadm.COBROKSLAB where SLB_CLIENTCD = :code and "
                           "SLB_BROKTYPE = :type and EXCHANGE = :exchange order by ROW_ID"));
    q.exactNumbers()
        .bind(QStringLiteral(":code"), owner.code)
        .bind(QStringLiteral(":type"), owner.typeCode)
        .bind(QStringLiteral(":exchange"), owner.exchange)
        .exec();
    while (q.next()) {
        // Column 8 is the side flag. The list is empty only at the first row, so the flags of
        // later rows are not kept; a save writes one flag into all the rows it stores.
        if (stored.rows.isEmpty()) stored.firstSideFlag = q.text(8);
        SlabRow row;
        // An invalid date becomes empty text, which slabRowsProblem refuses unless the row is
        // marked.
        row.from = q.date(0).toString(kDateFormat);
        row.to = q.date(1).toString(kDateFormat);
        row.symbol = q.text(2);
        row.brokType = q.text(3);
        row.fixed = rateText(q.decimal(4));
        row.minimum = rateText(q.decimal(5));
        row.expiry = rateText(q.decimal(6));
        // A filled rowId is what makes saveSlabs update or delete this row instead of inserting
        // it.
        row.rowId = q.text(7);
        stored.rows << row;
    }
    return stored;
}

std::optional<QString> slabDateOrderProblem(const QString& aboveTo, const QString& from) {
    const QDate above = slabDate(aboveTo);
    const QDate date = slabDate(from);
    // Strictly later: below a slab ending 30-04-2022, a start on 30-04-2022 is refused and
    // 01-05-2022 accepted. slabRowsProblem does not compare rows with each other, so a save does
    // not repeat this check.
    if (!above.isValid() || !date.isValid() || date > above) return std::nullopt;
    return QStringLiteral("This Date Must be greater than above date:(") + aboveTo;
}

const db::CellColumns& slabCellColumns() {
    // The number that opens each entry is the index of its cell in the list given to check(), so
    // slabRowsProblem must fill that list by the same enumerators. Being static, the object is
    // built on the first call and the returned reference stays valid.
    static const db::CellColumns columns(
        schema::cobrokslabTable(), {{kSlabSymbol, QStringLiteral("Symbol"), QStringLiteral("SLB_SYMBOL")},
                                    {kSlabBrokType, QStringLiteral("Brok Type"), QStringLiteral("BROKTYPE")},
                                    {kSlabFixed, kFixedCaption, QStringLiteral("FIXEDBROK")},
                                    {kSlabMinimum, kMinimumCaption, QStringLiteral("FIXMIN")},
                                    {kSlabExpiry, kExpiryCaption, QStringLiteral("OPTIONEXPIRY")}});
    return columns;
}

std::optional<QString> slabRowsProblem(const QList<SlabRow>& rows) {
    for (int r = 0; r < rows.size(); ++r) {
        const SlabRow& row = rows.at(r);
        // A marked row is at most deleted by its id, so its text may be anything. It still counts
        // in the row number of later messages.
        if (row.marked) continue;
        const auto problem = [r](const char* column, const char* what) {
            return QStringLiteral("Row %1, %2: %3")
                .arg(r + 1)
                .arg(QLatin1String(column), QLatin1String(what));
        };
        const QDate from = slabDate(row.from);
        const QDate to = slabDate(row.to);
        if (!from.isValid()) return problem("Slab Date From", "a date as dd-mm-yyyy");
        if (!to.isValid()) return problem("Slab Date To", "a date as dd-mm-yyyy");
        // The rates by their own bounds, narrower than their columns'; then every cell against
        // its column.
        for (const auto& [text, caption] :
             {std::pair{&row.fixed, &kFixedCaption}, std::pair{&row.minimum, &kMinimumCaption},
              std::pair{&row.expiry, &kExpiryCaption}}) {
            if (const auto error = readRate(*text, *caption, nullptr))
                return QStringLiteral("Row %1: %2.").arg(r + 1).arg(error->message());
        }
        // Eight cells, indexes 0 to kSlabExpiry (7). Cells 0 to 2 stay null: the dates have been
        // checked above and no entry of slabCellColumns() reads those indexes.
        QVariantList cells(kSlabExpiry + 1);
        cells[kSlabSymbol] = row.symbol;
        cells[kSlabBrokType] = row.brokType;
        cells[kSlabFixed] = row.fixed;
        cells[kSlabMinimum] = row.minimum;
        cells[kSlabExpiry] = row.expiry;
        if (const auto refusal = slabCellColumns().check(cells, r + 1)) return refusal->message;
        // Equal dates pass, which allows a slab of a single day.
        if (to < from)
            return QStringLiteral("Row %1: Slab Date To \"%2\" is before its Slab Date From \"%3\".")
                .arg(r + 1)
                .arg(row.to, row.from);
    }
    return std::nullopt;
}

std::optional<QString> slabEntryProblem(const SlabOwner& owner, const SlabSave& save) {
    static const db::CellColumns columns(
        schema::cobrokslabTable(), {{0, QStringLiteral("Client Code"), QStringLiteral("SLB_CLIENTCD")},
                                    {1, QStringLiteral("Instrument Type"), QStringLiteral("SLB_INSTRUMENT")},
                                    {2, QStringLiteral("Exchange"), QStringLiteral("EXCHANGE")}});
    // No row number is passed, because these values belong to the whole save and not to one row.
    if (const auto refusal = columns.check({owner.code, save.instrument, owner.exchange}))
        return refusal->message;
    return std::nullopt;
}

void saveSlabs(db::Database& db, const SlabOwner& owner, const SlabSave& save, const QList<SlabRow>& rows) {
    if (const auto problem = slabEntryProblem(owner, save))
        throw std::invalid_argument(problem->toStdString());
    if (const auto problem = slabRowsProblem(rows)) throw std::invalid_argument(problem->toStdString());
    // Opened only after both checks, so a refusal touches no data. If a statement throws, commit()
    // is not reached and the earlier statements are rolled back.
    db::Transaction tx(db);
    // Rows are written in list order, so a delete takes effect before the inserts that follow it
    // in the list.
    for (const SlabRow& row : rows) {
        if (row.marked) {
            if (!row.rowId.isEmpty())
                db.exec(QStringLiteral("delete from sysadm.COBROKSLAB where ROW_ID = :id"),
                        {{QStringLiteral(":id"), row.rowId.toLongLong()}});
            continue;
        }
        db::Binds binds = rowBinds(row, save);
        // An empty rowId means a typed row. The insert does not name ROW_ID, while the update
        // needs it to find its row.
        if (row.rowId.isEmpty()) {
            binds << std::pair{QStringLiteral(":code"), QVariant(owner.code)}
                  << std::pair{QStringLiteral(":type"), QVariant(owner.typeCode)}
                  << std::pair{QStringLiteral(":exchange"), QVariant(owner.exchange)};
            db.exec(
                QStringLiteral("insert into sysadm.COBROKSLAB (SLBFROM, SLBTO, SLB_CLIENTCD, SLB_BROKTYPE, "
                               "SLB_SIDEFLAG, FIXEDBROK, FIXMIN, OPTIONEXPIRY, EXCHANGE, SLB_INSTRUMENT, "
                               "SLB_SYMBOL, BROKTYPE, SLABIDFLAG) values (:slbfrom, :slbto, :code, :type, "
                               ":side, :fixed, :minimum, :expiry, :exchange, :instrument, :symbol, :brok, "
                               ":slabid)"),
                binds);
        } else {
            binds << std::pair{QStringLiteral(":id"), QVariant(row.rowId.toLongLong())};
            db.exec(
                QStringLiteral("update sysadm.COBROKSLAB set SLBFROM = :slbfrom, SLBTO = :slbto, "
                               "SLB_SIDEFLAG = :side, FIXEDBROK = :fixed, FIXMIN = :minimum, "
                               "OPTIONEXPIRY = :expiry, SLB_INSTRUMENT = :instrument, SLB_SYMBOL = :symbol, "
                               "BROKTYPE = :brok, SLABIDFLAG = :slabid where ROW_ID = :id"),
                binds);
        }
    }
    tx.commit();
}

}  // namespace trades
