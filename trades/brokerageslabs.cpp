#include "trades/brokerageslabs.h"

#include <stdexcept>

#include "core/base/decimal.h"
#include "core/db/query.h"
#include "core/db/transaction.h"

namespace trades {

namespace {

const QString kDateFormat = QStringLiteral("dd-MM-yyyy");

QDate slabDate(const QString& text) {
    return text.size() == 10 ? QDate::fromString(text, kDateFormat) : QDate();
}

std::optional<core::Decimal> rate(const QString& text) {
    return core::Decimal::parse(text.trimmed().toStdString());
}

QString rateText(const core::Decimal& value) {
    return QString::fromStdString(value.normalized().toShortString());
}

db::Binds rowBinds(const SlabRow& row, const SlabSave& save) {
    return {{QStringLiteral(":slbfrom"), slabDate(row.from)},
            {QStringLiteral(":slbto"), slabDate(row.to)},
            {QStringLiteral(":side"), save.sideFlag},
            {QStringLiteral(":fixed"), QVariant::fromValue(*rate(row.fixed))},
            {QStringLiteral(":minimum"), QVariant::fromValue(*rate(row.minimum))},
            {QStringLiteral(":expiry"), QVariant::fromValue(*rate(row.expiry))},
            {QStringLiteral(":instrument"), save.instrument},
            {QStringLiteral(":symbol"), row.symbol},
            {QStringLiteral(":brok"), row.brokType},
            {QStringLiteral(":slabid"), save.slabId ? QStringLiteral("S") : QString()}};
}

}  // namespace

QString slabTypeCode(const QString& choice, const QString& current) {
    if (choice == QLatin1String("Normal")) return QStringLiteral("NN");
    if (choice == QLatin1String("Delivery")) return QStringLiteral("DL");
    if (choice == QLatin1String("Same Day")) return QStringLiteral("SD");
    return current;
}

StoredSlabs readSlabs(db::Database& db, const SlabOwner& owner) {
    StoredSlabs stored;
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
        if (stored.rows.isEmpty()) stored.firstSideFlag = q.text(8);
        SlabRow row;
        row.from = q.date(0).toString(kDateFormat);
        row.to = q.date(1).toString(kDateFormat);
        row.symbol = q.text(2);
        row.brokType = q.text(3);
        row.fixed = rateText(q.decimal(4));
        row.minimum = rateText(q.decimal(5));
        row.expiry = rateText(q.decimal(6));
        row.rowId = q.text(7);
        stored.rows << row;
    }
    return stored;
}

std::optional<QString> slabDateOrderProblem(const QString& aboveTo, const QString& from) {
    const QDate above = slabDate(aboveTo);
    const QDate date = slabDate(from);
    if (!above.isValid() || !date.isValid() || date > above) return std::nullopt;
    return QStringLiteral("This Date Must be greater than above date:(") + aboveTo;
}

std::optional<QString> slabRowsProblem(const QList<SlabRow>& rows) {
    for (int r = 0; r < rows.size(); ++r) {
        const SlabRow& row = rows.at(r);
        if (row.marked) continue;
        const auto problem = [r](const char* column, const char* what) {
            return QStringLiteral("Row %1, %2: %3")
                .arg(r + 1)
                .arg(QLatin1String(column), QLatin1String(what));
        };
        if (!slabDate(row.from).isValid()) return problem("Slab Date From", "a date as dd-mm-yyyy");
        if (!slabDate(row.to).isValid()) return problem("Slab Date To", "a date as dd-mm-yyyy");
        if (!rate(row.fixed)) return problem("Fixed Brok (%)", "a number");
        if (!rate(row.minimum)) return problem("Min. Brok (Rs.)", "a number");
        if (!rate(row.expiry)) return problem("Expiry Brok (%)", "a number");
    }
    return std::nullopt;
}

void saveSlabs(db::Database& db, const SlabOwner& owner, const SlabSave& save, const QList<SlabRow>& rows) {
    if (const auto problem = slabRowsProblem(rows)) throw std::invalid_argument(problem->toStdString());
    db::Transaction tx(db);
    for (const SlabRow& row : rows) {
        if (row.marked) {
            if (!row.rowId.isEmpty())
                db.exec(QStringLiteral("delete from sysadm.COBROKSLAB where ROW_ID = :id"),
                        {{QStringLiteral(":id"), row.rowId.toLongLong()}});
            continue;
        }
        db::Binds binds = rowBinds(row, save);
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
