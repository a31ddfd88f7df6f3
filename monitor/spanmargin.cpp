/*
 * Computes SPAN and exposure margins from database tables and writes them back as tables. The near
 * expiries are looked up and the risk rows updated first; then the inputs are read into memory,
 * the margin library computes from them alone, and the result goes into FOMARG. The further tables
 * are filled by SQL from FOMARG or its copy, so it has to be complete before they are refilled.
 */
#include "monitor/spanmargin.h"

#include <QStringList>
#include <unordered_set>

#include "core/clock.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/schema/programtables.h"
#include "core/db/schemaeditor.h"
#include "monitor/refreshrows.h"

namespace {

using db::Column;
using span::kNoDay;

// The order is binding: both branches of writeMargins list their figures in this sequence, so a
// column added or moved here has to change there too.
const QStringList kFigureColumns = {QStringLiteral("SCAN"),     QStringLiteral("SOM"),
                                    QStringLiteral("INTRA"),    QStringLiteral("INTRA1"),
                                    QStringLiteral("NOV"),      QStringLiteral("SPAN"),
                                    QStringLiteral("EXPO_MGN"), QStringLiteral("TODAY_PREM_VALUE"),
                                    QStringLiteral("DELVMGN"),  QStringLiteral("CASHMARGIN")};

// Gives 15 names: two keys, ten figures, SPAN_NEW and two flags. Inserts and copies name their
// columns from this list, so a table with another physical order still gets each value in the
// right column.
QStringList fomargColumns() {
    QStringList columns = {QStringLiteral("CLIENTCODE"), QStringLiteral("SYMBOL")};
    columns << kFigureColumns << QStringLiteral("SPAN_NEW") << QStringLiteral("FLAG")
            << QStringLiteral("FLAG1");
    return columns;
}

QVariant figure(double x) {
    return span::isNull(x) ? QVariant(QMetaType::fromType<double>()) : QVariant(x);
}

span::Day dayOfDate(const QDate& date) {
    return date.isValid() ? static_cast<span::Day>(date.toJulianDay()) : kNoDay;
}

}  // namespace

db::TableDef SpanMarginStage::fomargTable(const QString& name) {
    db::TableDef table{
        QStringLiteral("sysadm"),
        name,
        {Column::varchar(QStringLiteral("CLIENTCODE"), schema::kPseudoClientCode),
         Column::varchar(QStringLiteral("SYMBOL"), 20)}};
    for (const QString& column : kFigureColumns) table.columns << Column::number(column);
    table.columns << Column::number(QStringLiteral("SPAN_NEW")) << Column::varchar(QStringLiteral("FLAG"), 1)
                  << Column::varchar(QStringLiteral("FLAG1"), 1);
    return table;
}

// The risk rows are marked before computeMargins reads them, because readInputs takes the changed
// INSTRUMENT_TYPE as a risk row's kind.
NearExpiryTexts SpanMarginStage::rebuild(const RefreshRequest& request) {
    const NearExpiries near = findNearExpiries(Clock::current().now());
    markOptionRiskRows();
    const std::vector<span::ClientSymbolMargin> rows = computeMargins(near);
    writeMargins(rows, request.saveForComparison);
    performancelog::write(db_, QStringLiteral("MARGINCAL_END"));
    return {dates::toText(near.first), dates::toText(near.second), dates::toText(near.third)};
}

SpanMarginStage::NearExpiries SpanMarginStage::findNearExpiries(const QDateTime& now) {
    // An expiry is a day without time: it is at or after "now" only when it is a later day, or
    // today at midnight sharp.
    const QTime time = now.time();
    // Example: at 00:00:00 on 27 June an expiry of 27 June still counts; at 00:00:01 the search
    // starts from 28 June.
    const bool midnight = time.hour() == 0 && time.minute() == 0 && time.second() == 0;
    const QDate from = midnight ? now.date() : now.date().addDays(1);
    const QString base = QStringLiteral(
        "SELECT MIN(EXPIRYDATE) FROM sysadm.CONTRACTS WHERE substr(CONTNAME, 1, 11) = 'FUTIDXNIFTY' AND "
        "EXPIRYDATE ");
    // MIN without GROUP BY gives one row even when no contract matches, its value then NULL. An
    // invalid bound is bound as NULL, and no comparison with NULL is true, so after one missing
    // expiry the later ones are missing too.
    const auto minimum = [this](const QString& statement, const QDate& bound) {
        db::Query q(db_, statement);
        q.bind(QStringLiteral(":bound"), bound).exec();
        return q.next() ? q.date(0) : QDate();
    };
    NearExpiries near;
    near.first = minimum(base + QStringLiteral(">= :bound"), from);
    // Strictly later than the one before, so several contracts expiring on the same day count
    // once.
    near.second = minimum(base + QStringLiteral("> :bound"), near.first);
    near.third = minimum(base + QStringLiteral("> :bound"), near.second);
    return near;
}

// Running it again changes nothing more, since changed rows no longer hold 'C'. A row with a NULL
// strike or price stays as it is, because NULL <> 0 is not true.
int SpanMarginStage::markOptionRiskRows() {
    return db_.exec(QStringLiteral(
        "UPDATE system.repcat$_param_file SET INSTRUMENT_TYPE = NULL"
        " WHERE STRIKEPRICE <> 0 AND INSTRUMENT_TYPE = 'C' AND PRICE <> 0 AND INDEXTYPE = 'OPT'"));
}

SpanMarginStage::Inputs SpanMarginStage::readInputs(const NearExpiries& near) {
    Inputs in;
    in.near = {dayOfDate(near.first), dayOfDate(near.second), dayOfDate(near.third)};
    // Copies the text, because the reader's view ends with the next row.
    const auto text = [](const RowReader& rows, int column) {
        const std::string_view t = rows.text(column);
        return std::string(t.data(), t.size());
    };

    {
        RowReader rows(db_,
                       QStringLiteral("SELECT CLIENTCODE, SYMBOL, INSTRUMENT_TYPE, EXPIRYDATE, STRIKEPRICE,"
                                      " OPTIONTYPE, TRN_QTY FROM sysadm.MARGIN_TRN"));
        while (rows.next()) {
            span::Position& p = in.positions.emplace_back();
            p.client = text(rows, 0);
            p.symbol = text(rows, 1);
            p.instrumentType = text(rows, 2);
            p.expiry = rows.day(3);
            p.strike = rows.number(4);
            p.optionType = text(rows, 5);
            p.quantity = rows.number(6);
        }
    }

    // Only the underlyings that have positions: a row of another symbol is passed over after its
    // symbol is read.
    std::unordered_set<std::string> symbols;
    for (const span::Position& p : in.positions) symbols.insert(p.symbol);
    std::vector<span::RiskRow> riskRows;
    {
        // The select order fixes the indexes used below: 0 to 4 here, PARA01 onward from 5, then
        // four more columns. Reading those at 21 to 24 presupposes 16 scenarios (5 + 16 = 21);
        // another kScenarios would have to move them.
        QString columns = QStringLiteral("SYMBOL, INSTRUMENT_TYPE, INDEXTYPE, EXPDATE, PRICE");
        for (int i = 1; i <= span::kScenarios; ++i)
            columns += QStringLiteral(", PARA%1").arg(i, 2, 10, QLatin1Char('0'));
        columns += QStringLiteral(", SPREADVAL, DELTA, STRIKEPRICE, CALLPUTFLAG");
        RowReader rows(db_, QStringLiteral("SELECT %1 FROM system.repcat$_param_file").arg(columns));
        std::string symbol;
        while (rows.next()) {
            symbol.assign(rows.text(0));
            // A NULL symbol reads as empty and is dropped, even if a position has an empty symbol
            // too.
            if (symbol.empty() || symbols.count(symbol) == 0) continue;
            span::RiskRow& r = riskRows.emplace_back();
            r.symbol = symbol;
            r.kind = text(rows, 1);
            r.indexType = text(rows, 2);
            r.expiry = rows.day(3);
            r.price = rows.number(4);
            for (int i = 0; i < span::kScenarios; ++i)
                r.scenarios[static_cast<std::size_t>(i)] = rows.number(5 + i);
            r.spread = rows.number(21);
            r.delta = rows.number(22);
            r.strike = rows.number(23);
            r.callPut = text(rows, 24);
        }
    }
    in.risk = span::RiskParameters(std::move(riskRows));

    {
        RowReader rows(db_, QStringLiteral("SELECT INSTRUMENT, MTMVALPER, OTM FROM sysadm.FOMTMPER"));
        while (rows.next()) {
            if (rows.isNull(0)) continue;  // matches no symbol
            // An instrument with several rows keeps them all, in the order read.
            in.rates[text(rows, 0)].push_back({rows.number(1), rows.number(2)});
        }
    }

    {
        RowReader rows(db_, QStringLiteral("SELECT SYM, EXPDT, STRK, CALLPUT FROM sysadm.OTM_POSITION"));
        while (rows.next()) in.outOfMoney.add(text(rows, 0), rows.day(1), rows.number(2), text(rows, 3));
    }
    return in;
}

std::vector<span::ClientSymbolMargin> SpanMarginStage::compute(const Inputs& in) {
    return span::computeLiveMargins(in.positions, {in.risk, in.rates, in.outOfMoney, in.near});
}

void SpanMarginStage::prepareTable(const db::TableDef& table) {
    db::SchemaEditor editor(db_);
    // Only a table that existed before needs work. Names are compared without case, so CLIENTCODE
    // and clientcode count as one column and it is not added twice.
    if (!editor.createTableIfMissing(table)) {
        // A table made before gets the columns it lacks; its rows are replaced.
        const QStringList existing = db::Catalogue(db_).columnNames(table.schema, table.name);
        for (const Column& column : table.columns)
            if (!existing.contains(column.name, Qt::CaseInsensitive))
                editor.addColumn(table.schema, table.name, column);
        db_.exec(db_.dialect().truncateSql(table.qualifiedName()));
    }
}

// Appends to the target, so prepareTable has to empty it first or the rows would double.
void SpanMarginStage::copyTable(const QString& from, const QString& to) {
    const QString columns = fomargColumns().join(QStringLiteral(", "));
    db_.exec(QStringLiteral("INSERT INTO sysadm.%1 (%2) SELECT %2 FROM sysadm.%3").arg(to, columns, from));
}

void SpanMarginStage::writeMargins(const std::vector<span::ClientSymbolMargin>& rows,
                                   bool saveForComparison) {
    prepareTable(fomargTable());
    const QStringList columns = fomargColumns();
    if (db_.backend() == db::Backend::Sqlite) {
        // The figures are settled already: bound as they are, straight on the handle.
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        SqliteStatement insert(
            db_, QStringLiteral("INSERT INTO sysadm.FOMARG (%1) VALUES (%2)")
                     .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (const span::ClientSymbolMargin& m : rows) {
            // SQLite refuses to bind to a statement that was stepped and not reset, so this comes
            // before the binds.
            insert.reset();
            insert.bindText(1, m.client, m.client.empty());
            insert.bindText(2, m.symbol, m.symbol.empty());
            // The sequence of kFigureColumns, then SPAN_NEW: eleven values for parameters 3 to 13,
            // which leaves 14 for FLAG and 15 for FLAG1.
            const double figures[] = {m.scan,   m.som,      m.intra,        m.intra1,         m.nov,
                                      m.span,   m.exposure, m.todayPremium, m.deliveryMargin, m.cashMargin,
                                      m.spanNew};
            int index = 3;
            for (double x : figures) insert.bindNumber(index++, x);
            insert.bindText(index++, "*", !m.boughtOptionsOnly);
            insert.bindText(index, {}, true);
            insert.step();
        }
    } else {
        db::BulkInserter bulk(db_, QStringLiteral("sysadm.FOMARG"), columns);
        for (const span::ClientSymbolMargin& m : rows) {
            bulk.add({QString::fromStdString(m.client), QString::fromStdString(m.symbol), figure(m.scan),
                      figure(m.som), figure(m.intra), figure(m.intra1), figure(m.nov), figure(m.span),
                      figure(m.exposure), figure(m.todayPremium), figure(m.deliveryMargin),
                      figure(m.cashMargin), figure(m.spanNew),
                      m.boughtOptionsOnly ? QStringLiteral("*") : QString(), QString()});
        }
        // Comes before the statements below, which read FOMARG back.
        bulk.finish();
    }

    // The clients' SPAN and exposure per symbol; pseudo-clients (codes "*#...") stay out.
    const db::Dialect& dialect = db_.dialect();
    db_.exec(dialect.truncateSql(QStringLiteral("sysadm.symbolmargin")));
    // SPAN is filled from SPAN_NEW, not from FOMARG's own SPAN, and MTMVALUE from EXPO_MGN. A NULL
    // figure becomes 0, and 1234.567 becomes 1234.57. Rows with a NULL CLIENTCODE drop out as
    // well, because NULL NOT LIKE is not true.
    db_.exec(QStringLiteral(
                 "INSERT INTO sysadm.symbolmargin (CLIENTCD, SYMBOL, SPAN, MTMVALUE)"
                 " SELECT CLIENTCODE, SYMBOL, %1, %2 FROM sysadm.FOMARG WHERE CLIENTCODE NOT LIKE '*#%'")
                 .arg(dialect.round(QStringLiteral("COALESCE(SPAN_NEW, 0)"), QStringLiteral("2")),
                      dialect.round(QStringLiteral("COALESCE(EXPO_MGN, 0)"), QStringLiteral("2"))));

    prepareTable(fomargTable(QStringLiteral("FOMARG1")));
    copyTable(QStringLiteral("FOMARG"), QStringLiteral("FOMARG1"));
    // Without the request FOMARG1_PRV is left untouched, so it keeps the rows of the last run that
    // asked for it.
    if (saveForComparison) {
        prepareTable(fomargTable(QStringLiteral("FOMARG1_PRV")));
        copyTable(QStringLiteral("FOMARG1"), QStringLiteral("FOMARG1_PRV"));
    }
}
