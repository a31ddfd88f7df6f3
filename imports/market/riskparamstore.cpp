#include "imports/market/riskparamstore.h"

#include <QStringList>
#include <cmath>

#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/tabledef.h"
#include "core/db/transaction.h"
#include "core/decimal.h"
#include "core/rounding.h"
#include "core/schema/programtables.h"

namespace market::riskparam {

namespace {

// The columns the import writes, in the table's order, with their widths from the table's
// definition.
struct Layout {
    struct Width {
        int length = 0;     // text columns
        int precision = 0;  // NUMBER(p,s)
        int scale = -1;
        double limit = 0;  // NUMBER(p,s): 10^(p-s), the first figure too large for the column
    };

    QString table;
    QStringList columns;
    Width exchange, instrumentType, symbol, indexType, price, para, spread, delta, strike, callPut;

    static const Layout& get() {
        static const Layout layout;
        return layout;
    }

private:
    Layout() {
        const db::TableDef def = schema::repcatParamFileTable();
        table = def.qualifiedName();
        columns << QStringLiteral("EXCHANGE") << QStringLiteral("WDATE") << QStringLiteral("INSTRUMENT_TYPE")
                << QStringLiteral("SYMBOL") << QStringLiteral("INDEXTYPE") << QStringLiteral("EXPDATE")
                << QStringLiteral("PRICE");
        for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
        columns << QStringLiteral("SPREADVAL") << QStringLiteral("DELTA") << QStringLiteral("STRIKEPRICE")
                << QStringLiteral("CALLPUTFLAG");
        const auto width = [&](const char* name) {
            const db::Column* column = def.column(QString::fromLatin1(name));
            if (column == nullptr)
                throw db::DbError(QStringLiteral("The table %1 has no column %2.").arg(table, name));
            const bool scaled = column->precision > 0 && column->scale >= 0;
            return Width{column->length, column->precision, column->scale,
                         scaled ? std::pow(10.0, column->precision - column->scale) : 0.0};
        };
        exchange = width("EXCHANGE");
        instrumentType = width("INSTRUMENT_TYPE");
        symbol = width("SYMBOL");
        indexType = width("INDEXTYPE");
        price = width("PRICE");
        para = width("PARA01");
        spread = width("SPREADVAL");
        delta = width("DELTA");
        strike = width("STRIKEPRICE");
        callPut = width("CALLPUTFLAG");
    }
};

// The value as the column stores it: rounded half away from zero to the column's decimals.
double stored(double value, const Layout::Width& width) {
    return width.scale >= 0 ? core::roundHalfAway(value, width.scale) : value;
}

bool textFits(const QString& text, const Layout::Width& width) {
    return width.length <= 0 || text.size() <= width.length;
}

bool numberFits(double value, const Layout::Width& width) {
    if (!std::isfinite(value)) return false;
    if (width.precision <= 0 || width.scale < 0) return true;
    // Rounding to s >= 0 decimals moves a figure by half a unit at most: one a whole unit
    // below the limit fits without being rounded first.
    if (std::fabs(value) < width.limit - 1) return true;
    return std::fabs(stored(value, width)) < width.limit;
}

}  // namespace

QString RiskParamStore::misfit(const Row& row) {
    const Layout& layout = Layout::get();
    const auto text = [](const char* column, const QString& value, const Layout::Width& width) {
        return textFits(value, width) ? QString()
                                      : QStringLiteral("%1 \"%2\" is longer than %3 characters")
                                            .arg(QLatin1String(column), value)
                                            .arg(width.length);
    };
    const auto number = [](const char* column, double value, const Layout::Width& width) {
        return numberFits(value, width) ? QString()
                                        : QStringLiteral("%1 %2 does not fit NUMBER(%3,%4)")
                                              .arg(QLatin1String(column))
                                              .arg(value, 0, 'g', 17)
                                              .arg(width.precision)
                                              .arg(width.scale);
    };
    QString problem;
    const auto check = [&](const QString& found) {
        if (problem.isEmpty()) problem = found;
    };
    check(text("EXCHANGE", row.exchange, layout.exchange));
    check(text("INSTRUMENT_TYPE", row.instrumentType, layout.instrumentType));
    check(text("SYMBOL", row.symbol, layout.symbol));
    check(text("INDEXTYPE", row.indexType, layout.indexType));
    check(text("CALLPUTFLAG", row.callPut, layout.callPut));
    check(number("PRICE", row.price, layout.price));
    for (std::size_t i = 0; i < row.risk.size(); ++i) check(number("PARA", row.risk[i], layout.para));
    check(number("SPREADVAL", row.spread, layout.spread));
    if (row.delta) check(number("DELTA", *row.delta, layout.delta));
    if (row.strike) check(number("STRIKEPRICE", *row.strike, layout.strike));
    return problem;
}

double RiskParamStore::storedPrice(const Row& row) {
    return stored(row.price, Layout::get().price);
}

bool RiskParamStore::sameStoredRisk(const std::array<double, 16>& a, const std::array<double, 16>& b) {
    const int scale = Layout::get().para.scale;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The figures as read (their decimal text), rounded half away from zero as the column
        // stores them.
        const core::Decimal x = core::Decimal::fromDouble(a[i]);
        const core::Decimal y = core::Decimal::fromDouble(b[i]);
        if (scale >= 0 ? x.round(scale) != y.round(scale) : x != y) return false;
    }
    return true;
}

void RiskParamStore::replaceAll(const QDate& fileDate, const std::vector<Row>& rows) {
    const Layout& layout = Layout::get();
    db::Transaction tx(db_);
    db_.exec(db_.dialect().truncateSql(layout.table));
    // The figures go as read: the table's NUMBER(p,s) columns store them rounded on both
    // backends, as stored() computes them for the checks.
    db::BulkInserter bulk(db_, layout.table, layout.columns);
    for (const Row& row : rows) {
        bulk.text(row.exchange)
            .date(fileDate)
            .text(row.instrumentType)
            .text(row.symbol)
            .text(row.indexType)
            .date(row.expiry)
            .number(row.price);
        for (const double value : row.risk) bulk.number(value);
        bulk.number(row.spread).number(row.delta).number(row.strike).text(row.callPut);
        bulk.endRow();
    }
    bulk.finish();
    tx.commit();
}

}  // namespace market::riskparam
