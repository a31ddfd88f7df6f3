/*
 * Checks rows of risk parameters against the widths of the table's columns and replaces the
 * table's rows with them in one transaction. The widths are read once from the table's definition
 * into a shared Layout, which the checks, the rounding and the write all use. A number is rounded
 * as its column will round it before it is compared with the column's limit, so misfit and
 * figureMisfit can tell before any SQL runs whether a value will fit. replaceAll does not call
 * them, and it hands over its values in the order of Layout's column list.
 */
#include "imports/market/riskparamstore.h"

#include <QStringList>

#include "core/base/decimal.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/tabledef.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"

namespace market::riskparam {

namespace {

using core::Decimal;

// The columns the import writes, in the table's order, with their widths from the table's
// definition.
struct Layout {
    // The defaults mean "no bound": textFits passes any text when the length is 0, and numberFits
    // passes any number when the precision is 0 or the scale negative.
    struct Width {
        QString name;
        int length = 0;     // text columns
        int precision = 0;  // NUMBER(p,s)
        int scale = -1;
        Decimal limit;  // NUMBER(p,s): 10^(p-s), the first figure too large for the column
    };

    QString table;
    QStringList columns;
    Width exchange, instrumentType, symbol, indexType, price, para, spread, delta, strike, callPut;

    // Built on the first call and shared from then on; C++ makes that first initialisation
    // thread-safe. If the constructor throws for a missing column, the static stays unbuilt and
    // the next call tries again.
    static const Layout& get() {
        static const Layout layout;
        return layout;
    }

    // Strike leaves the switch by its break and is returned below, so every path out of the
    // function has a value.
    const Width& figure(RiskParamStore::Figure column) const {
        switch (column) {
            case RiskParamStore::Figure::Price:
                return price;
            case RiskParamStore::Figure::Risk:
                return para;
            case RiskParamStore::Figure::Spread:
                return spread;
            case RiskParamStore::Figure::Delta:
                return delta;
            case RiskParamStore::Figure::Strike:
                break;
        }
        return strike;
    }

private:
    // The table name has to be set before the first call of width(), whose error message quotes
    // it.
    Layout() {
        const db::TableDef def = schema::repcatParamFileTable();
        table = def.qualifiedName();
        columns << QStringLiteral("EXCHANGE") << QStringLiteral("WDATE") << QStringLiteral("INSTRUMENT_TYPE")
                << QStringLiteral("SYMBOL") << QStringLiteral("INDEXTYPE") << QStringLiteral("EXPDATE")
                << QStringLiteral("PRICE");
        // Pads the number to two digits, so 1 gives PARA01 and 16 gives PARA16.
        for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
        columns << QStringLiteral("SPREADVAL") << QStringLiteral("DELTA") << QStringLiteral("STRIKEPRICE")
                << QStringLiteral("CALLPUTFLAG");
        const auto width = [&](const char* name) {
            const db::Column* column = def.column(QString::fromLatin1(name));
            if (column == nullptr)
                throw db::DbError(QStringLiteral("The table %1 has no column %2.").arg(table, name));
            Width w{QString::fromLatin1(name), column->length, column->precision, column->scale, Decimal()};
            if (column->precision > 0 && column->scale >= 0) {
                // NUMBER(8,2) leaves six whole digits: six multiplications by 10 give 1000000, the
                // first figure that no longer fits.
                w.limit = 1;
                for (int i = 0; i < column->precision - column->scale; ++i) w.limit *= 10;
            }
            return w;
        };
        exchange = width("EXCHANGE");
        instrumentType = width("INSTRUMENT_TYPE");
        symbol = width("SYMBOL");
        indexType = width("INDEXTYPE");
        price = width("PRICE");
        para = width("PARA01");
        // The width of PARA01 stands for all sixteen columns, so figureMisfit names the range
        // instead of the one column it was read from.
        para.name = QStringLiteral("PARA01-PARA16");
        spread = width("SPREADVAL");
        delta = width("DELTA");
        strike = width("STRIKEPRICE");
        callPut = width("CALLPUTFLAG");
    }
};

// The value as the column stores it: rounded half away from zero to the column's decimals, as
// the database's NUMBER(p,s) rounds on both backends.
Decimal stored(const Decimal& value, const Layout::Width& width) {
    return width.scale >= 0 ? value.round(width.scale) : value;
}

// QString::size() counts UTF-16 units, so a character outside the basic plane counts as two.
bool textFits(const QString& text, const Layout::Width& width) {
    return width.length <= 0 || text.size() <= width.length;
}

// The value is rounded first because rounding can carry it over the limit: in NUMBER(8,2),
// 999999.994 becomes 999999.99 and fits, while 999999.995 becomes 1000000.00 and does not.
bool numberFits(const Decimal& value, const Layout::Width& width) {
    if (value.isNull() || width.precision <= 0 || width.scale < 0) return true;
    return stored(value, width).abs() < width.limit;
}

}  // namespace

QString RiskParamStore::misfit(const Row& row) {
    const Layout& layout = Layout::get();
    const auto text = [](const QString& value, const Layout::Width& width) {
        // A message shows at most the first 200 characters of a value.
        constexpr qsizetype kShown = 200;
        const QString shown = value.size() <= kShown ? value : value.left(kShown) + QStringLiteral("...");
        return textFits(value, width) ? QString()
                                      : QStringLiteral("%1 \"%2\" is longer than %3 characters")
                                            .arg(width.name, shown)
                                            .arg(width.length);
    };
    // Takes the column's name separately, since the name in the width of the risk figures is the
    // range of all sixteen.
    const auto number = [](const char* column, const Decimal& value, const Layout::Width& width) {
        return numberFits(value, width)
                   ? QString()
                   : QStringLiteral("%1 %2 does not fit NUMBER(%3,%4)")
                         .arg(QLatin1String(column), QString::fromStdString(value.toShortString()))
                         .arg(width.precision)
                         .arg(width.scale);
    };
    QString problem;
    // Keeps the first problem found, so the order of the calls below decides which one is
    // reported.
    const auto check = [&](const QString& found) {
        if (problem.isEmpty()) problem = found;
    };
    check(text(row.exchange, layout.exchange));
    check(text(row.instrumentType, layout.instrumentType));
    check(text(row.symbol, layout.symbol));
    check(text(row.indexType, layout.indexType));
    check(text(row.callPut, layout.callPut));
    check(number("PRICE", row.price, layout.price));
    for (const Decimal& value : row.risk) check(number("PARA", value, layout.para));
    check(number("SPREADVAL", row.spread, layout.spread));
    check(number("DELTA", row.delta, layout.delta));
    check(number("STRIKEPRICE", row.strike, layout.strike));
    return problem;
}

QString RiskParamStore::figureMisfit(Figure column, const Decimal& value) {
    const Layout::Width& width = Layout::get().figure(column);
    return numberFits(value, width)
               ? QString()
               : QStringLiteral("%1 NUMBER(%2,%3)").arg(width.name).arg(width.precision).arg(width.scale);
}

Decimal RiskParamStore::stored(Figure column, const Decimal& value) {
    // The qualified name is needed: inside the class a plain stored() would find this member and
    // hide the function of the namespace.
    return market::riskparam::stored(value, Layout::get().figure(column));
}

bool RiskParamStore::sameStoredRisk(const std::array<Decimal, 16>& a, const std::array<Decimal, 16>& b) {
    // Both sides are rounded before the comparison, so a difference beyond the column's decimals
    // does not count: at two decimals 1.001 and 1.004 are both 1.00.
    const Layout::Width& para = Layout::get().para;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!market::riskparam::stored(a[i], para).sameAs(market::riskparam::stored(b[i], para)))
            return false;
    return true;
}

void RiskParamStore::replaceAll(const QDate& fileDate, const std::vector<Row>& rows) {
    const Layout& layout = Layout::get();
    // Covers the truncation and the inserts together; an exception on the way skips the commit.
    // With no rows at all the table ends up empty.
    db::Transaction tx(db_);
    db_.exec(db_.dialect().truncateSql(layout.table));
    // The figures go exactly as read: the table's NUMBER(p,s) columns store them rounded half
    // away from zero on both backends, as stored() computes them for the checks.
    db::BulkInserter bulk(db_, layout.table, layout.columns);
    for (const Row& row : rows) {
        // The values carry no column names, so the chain must follow Layout's list: seven values
        // up to the price, the sixteen risk figures, then four more, 27 in all. A column added
        // there needs its value at the same place here.
        bulk.text(row.exchange)
            .date(fileDate)
            .text(row.instrumentType)
            .text(row.symbol)
            .text(row.indexType)
            .date(row.expiry)
            .decimal(row.price);
        for (const Decimal& value : row.risk) bulk.decimal(value);
        bulk.decimal(row.spread).decimal(row.delta).decimal(row.strike).text(row.callPut);
        bulk.endRow();
    }
    // Has to come before the commit, so that the whole load belongs to the transaction.
    bulk.finish();
    tx.commit();
}

}  // namespace market::riskparam
