/*
 * Runs the SQL on the two exposure-margin tables and tells whether a parsed record fits the
 * columns it is bound for. The fit check and ensureTables() take their column widths from the same
 * schema definitions, so changing a width there changes both. misfit() needs no database and can
 * run over a whole file before anything is written. The delete, insert and update functions open
 * no transaction themselves, so replacing a table's rows is all-or-nothing only inside a
 * transaction of the caller.
 */
#include "imports/market/exposuremarginstore.h"

#include "core/base/decimalvariant.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"

namespace market::exposure {

namespace {

// These names must match the placeholders spelled out in the SQL texts below.
const QString kSymbol = QStringLiteral(":symbol");
const QString kPercent = QStringLiteral(":percent");

// An unknown name yields an empty static column, so callers need no null check. The reference may
// point into `table`, which must therefore outlive it.
const db::Column& columnOf(const db::TableDef& table, const char* name) {
    static const db::Column none{};
    const db::Column* column = table.column(QString::fromLatin1(name));
    return column != nullptr ? *column : none;
}

// Empty when the text fits the column's characters.
QString textMisfit(const db::TableDef& table, const char* name, const QString& text) {
    const db::Column& column = columnOf(table, name);
    // A length of zero or less means there is no limit to check. QString::size() counts UTF-16
    // units.
    if (column.length <= 0 || text.size() <= column.length) return {};
    return QStringLiteral("%1 is longer than the %2 characters of %3")
        .arg(shownField(text))
        .arg(column.length)
        .arg(QLatin1String(name));
}

// Empty when the column holds the value once rounded half away from zero to its decimals, as
// NUMBER(p,s) stores it on both backends.
QString numberMisfit(const db::TableDef& table, const char* name, const core::Decimal& value) {
    const db::Column& column = columnOf(table, name);
    if (value.isNull() || !column.isScaledNumber() || column.precision <= 0) return {};
    // The limit is the first power of ten with too many whole digits. NUMBER(5,2) gives 1000:
    // 999.994 rounds to 999.99 and fits, while 999.995 rounds to 1000.00 and does not.
    core::Decimal limit(1);
    for (int i = 0; i < column.precision - column.scale; ++i) limit *= core::Decimal(10);
    if (value.round(column.scale).abs() < limit) return {};
    return QStringLiteral("%1 does not fit %2 NUMBER(%3,%4)")
        .arg(QString::fromStdString(value.toShortString()), QLatin1String(name))
        .arg(column.precision)
        .arg(column.scale);
}

// The order of the arguments decides which problem is reported when a record has several.
QString firstOf(std::initializer_list<QString> problems) {
    for (const QString& problem : problems)
        if (!problem.isEmpty()) return problem;
    return {};
}

}  // namespace

// The column is added after the table is created, for a table that already existed without OTM. An
// exception before the commit leaves the transaction uncommitted.
void ExposureMarginStore::ensureTables() {
    const db::TableDef percentages = schema::fomtmperTable();
    db::Transaction tx(db_);
    db::SchemaEditor editor(db_);
    editor.createTableIfMissing(percentages);
    editor.addColumnIfMissing(percentages.schema, percentages.name, columnOf(percentages, "OTM"));
    editor.createTableIfMissing(schema::otmPositionTable());
    tx.commit();
}

QString ExposureMarginStore::misfit(Format format, const Record& record) {
    if (format == Format::Series) {
        const db::TableDef series = schema::otmPositionTable();
        return firstOf({textMisfit(series, "INSTRU", record.instrumentType),
                        textMisfit(series, "SYM", record.symbol), numberMisfit(series, "STRK", record.strike),
                        textMisfit(series, "CALLPUT", record.callPut),
                        numberMisfit(series, "MTMVALPER", record.percent)});
    }
    const db::TableDef percentages = schema::fomtmperTable();
    // A line of the new layout other than "OTH" sets OTM, the others MTMVALPER.
    const bool outOfTheMoney = format == Format::New && record.category != QLatin1String("OTH");
    // The column measured has to be the one the import then writes: MTMVALPER for an old-layout
    // record whatever its category, and for a new-layout "OTH" record; OTM for other new-layout
    // records.
    return firstOf({textMisfit(percentages, "INSTRUMENT", record.symbol),
                    numberMisfit(percentages, outOfTheMoney ? "OTM" : "MTMVALPER", record.percent)});
}

// A plain DELETE belongs to the caller's transaction, so the rows return if a later insert fails
// and the caller rolls back.
void ExposureMarginStore::deleteAllPercentages() {
    db_.exec(QStringLiteral("DELETE FROM SYSADM.FOMTMPER"));
}

// The symbol is compared as given, neither trimmed nor changed in case. COUNT(*) yields a row even
// for an empty table, so there is a number to read.
bool ExposureMarginStore::hasInstrument(const QString& symbol) {
    return db_.scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.FOMTMPER WHERE INSTRUMENT = :symbol"),
                      {{kSymbol, symbol}})
               .toLongLong() > 0;
}

// Does not look for an existing row; the caller chooses between this and setPercentage(), for
// which hasInstrument() gives the answer.
int ExposureMarginStore::insertPercentage(const QString& symbol, const core::Decimal& percent) {
    return db_.exec(
        QStringLiteral("INSERT INTO SYSADM.FOMTMPER (INSTRUMENT, MTMVALPER) VALUES (:symbol, :percent)"),
        {{kSymbol, symbol}, {kPercent, core::decimalVariant(percent)}});
}

// An unknown symbol updates no row and raises no error, and the row count is dropped. OTM keeps
// its value.
void ExposureMarginStore::setPercentage(const QString& symbol, const core::Decimal& percent) {
    db_.exec(QStringLiteral("UPDATE SYSADM.FOMTMPER SET MTMVALPER = :percent WHERE INSTRUMENT = :symbol"),
             {{kPercent, core::decimalVariant(percent)}, {kSymbol, symbol}});
}

// Like setPercentage(), this passes silently over a symbol without a row; MTMVALPER keeps its
// value.
void ExposureMarginStore::setOutOfTheMoney(const QString& symbol, const core::Decimal& percent) {
    db_.exec(QStringLiteral("UPDATE SYSADM.FOMTMPER SET OTM = :percent WHERE INSTRUMENT = :symbol"),
             {{kPercent, core::decimalVariant(percent)}, {kSymbol, symbol}});
}

void ExposureMarginStore::deleteAllSeries() {
    db_.exec(QStringLiteral("DELETE FROM SYSADM.OTM_POSITION"));
}

// Adds a row without looking for an earlier one of the same series, so deleteAllSeries() has to
// come first when a file replaces the table.
void ExposureMarginStore::insertSeries(const Record& record) {
    db_.exec(QStringLiteral("INSERT INTO SYSADM.OTM_POSITION (INSTRU, SYM, EXPDT, STRK, CALLPUT, MTMVALPER)"
                            " VALUES (:type, :symbol, :expiry, :strike, :callput, :percent)"),
             {{QStringLiteral(":type"), record.instrumentType},
              {kSymbol, record.symbol},
              {QStringLiteral(":expiry"), record.expiry},
              {QStringLiteral(":strike"), core::decimalVariant(record.strike)},
              {QStringLiteral(":callput"), record.callPut},
              {kPercent, core::decimalVariant(record.percent)}});
}

}  // namespace market::exposure
