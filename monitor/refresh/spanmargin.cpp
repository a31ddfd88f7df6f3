#include "monitor/refresh/spanmargin.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <future>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/changedclienttable.h"
#include "monitor/refresh/leftoutclients.h"

using core::Decimal;

namespace monitor {

namespace {

using db::Column;
using span::kNoDay;

const QStringList kFigureColumns = {QStringLiteral("SCAN"),     QStringLiteral("SOM"),
                                    QStringLiteral("INTRA"),    QStringLiteral("INTRA1"),
                                    QStringLiteral("NOV"),      QStringLiteral("SPAN"),
                                    QStringLiteral("EXPO_MGN"), QStringLiteral("TODAY_PREM_VALUE"),
                                    QStringLiteral("DELVMGN"),  QStringLiteral("CASHMARGIN")};

QStringList fomargColumns() {
    QStringList columns = {QStringLiteral("CLIENTCODE"), QStringLiteral("SYMBOL")};
    columns << kFigureColumns << QStringLiteral("SPAN_NEW") << QStringLiteral("FLAG")
            << QStringLiteral("FLAG1");
    return columns;
}

// The risk-parameter table.
const QString kRiskSchema = QStringLiteral("system");
const QString kRiskTable = QStringLiteral("repcat$_param_file");

span::Day dayOfDate(const QDate& date) {
    return date.isValid() ? static_cast<span::Day>(date.toJulianDay()) : kNoDay;
}

}  // namespace

db::TableDef SpanMarginStage::fomargTable(const QString& name) {
    db::TableDef table{QStringLiteral("sysadm"),
                       name,
                       {Column::varchar(QStringLiteral("CLIENTCODE"), schema::kPseudoClientCode),
                        Column::varchar(QStringLiteral("SYMBOL"), 20)}};
    for (const QString& column : kFigureColumns) table.columns << Column::number(column);
    table.columns << Column::number(QStringLiteral("SPAN_NEW")) << Column::varchar(QStringLiteral("FLAG"), 1)
                  << Column::varchar(QStringLiteral("FLAG1"), 1);
    return table;
}

NearExpiryTexts SpanMarginStage::rebuild(const RefreshRequest& request,
                                         std::vector<span::Position>* positions, LeftOutClients* leftOut,
                                         const ChangedClients* changed,
                                         const std::function<void()>& meanwhile) {
    const QDate from = nearExpiriesFrom(now_);
    const bool someClients = changed != nullptr && !changed->everyone();
    std::function<void()> pending = meanwhile;  // the caller's work, while not yet called
    std::optional<RiskParameterCache::Written> kept;
    if (cache_ != nullptr) {
        cache_->pendingWritten_.reset();
        kept = cache_->keptWritten_;
    }
    // A run that computes some clients is one in which SYSADM.CONTRACTS has not changed since
    // the last committed run: counted from the same day, the near expiries are those that run
    // found.
    const NearExpiries near = someClients && kept && kept->from == from
                                  ? NearExpiries{kept->near[0], kept->near[1], kept->near[2]}
                                  : findNearExpiriesFrom(from);
    const std::array<QDate, 3> nearDays = {near.first, near.second, near.third};
    // Every other client's rows stand only where they were written from the same near expiries
    // (the clock passing an expiry day moves them for everyone) into the tables there are now.
    // Which of the three tables are there with every column (read only for such a run).
    const std::array<bool, 3> complete =
        someClients && kept && kept->near == nearDays
            ? tablesComplete({fomargTable(), fomargTable(QStringLiteral("FOMARG1")),
                              fomargTable(QStringLiteral("FOMARG1_PRV"))})
            : std::array<bool, 3>{};
    const bool partial = complete[0] && complete[1];
    computedEveryone_ = !partial;

    Inputs inputs;
    if (partial) {
        // The changed clients' positions only; "" is the NULL code. Those handed over stay.
        std::unordered_set<std::string_view> codes;
        for (const ClientCode& code : changed->codes()) codes.insert(code ? std::string_view(*code) : "");
        const auto copyChanged = [&codes, &inputs](const std::vector<span::Position>& all) {
            // A client's positions mostly follow one another: its code is looked up once.
            const std::string* last = nullptr;
            bool named = false;
            for (const span::Position& p : all) {
                if (last == nullptr || p.client != *last) {
                    last = &p.client;
                    named = codes.count(p.client) != 0;
                }
                if (named) inputs.positions.push_back(p);
            }
        };
        if (positions != nullptr) {
            copyChanged(*positions);
        } else {
            copyChanged(readPositions());
        }
        inputs.near = {dayOfDate(near.first), dayOfDate(near.second), dayOfDate(near.third)};
        // Nothing else the stage reads has changed since the last committed run: its rows stand.
        cache_->pending_.reset();
        if (cache_->kept_ && cache_->keptExposure_) {
            ++cache_->reuses_;
            inputs.risk = cache_->kept_->risk;
            inputs.exposure = cache_->keptExposure_;
        } else {
            inputs.risk = riskParameters(inputs.positions);
            inputs.exposure = readExposure();
        }
    } else {
        // A whole stage in a run that computes only some clients again reads every position back,
        // once the caller's work has written them.
        if (someClients && pending) {
            pending();
            pending = nullptr;
        }
        inputs = readInputs(near, someClients ? nullptr : positions);
    }
    std::vector<span::ClientSymbolMargin> rows;
    if (pending) {
        // The margins are computed while the caller uses the connection; on a single processor
        // one after the other.
        if (std::thread::hardware_concurrency() > 1) {
            std::future<std::vector<span::ClientSymbolMargin>> computed =
                std::async(std::launch::async, [&inputs] { return compute(inputs); });
            try {
                pending();
            } catch (...) {
                computed.wait();
                throw;
            }
            rows = computed.get();
        } else {
            pending();
            rows = compute(inputs);
        }
    } else {
        rows = compute(inputs);
    }
    if (partial) {
        const bool inStep = kept->savedForComparison && complete[2];
        replaceMargins(rows, *changed, request.saveForComparison, inStep, leftOut);
    } else {
        writeMargins(rows, request.saveForComparison, leftOut);
        // Every position goes back to the caller, whose later stages take theirs from them
        // instead of reading SYSADM.MARGIN_TRN again.
        if (positions != nullptr) *positions = std::move(inputs.positions);
    }
    if (cache_ != nullptr) {
        // A run that saves leaves FOMARG1_PRV in step with FOMARG1; one that does not leaves it
        // as it was.
        cache_->pendingWritten_ = RiskParameterCache::Written{from, nearDays, request.saveForComparison};
        cache_->pendingExposure_ = inputs.exposure;
    }
    performancelog::write(db_, QStringLiteral("MARGINCAL_END"));
    return {dates::toText(near.first), dates::toText(near.second), dates::toText(near.third)};
}

ChangedClients SpanMarginStage::clientsToCompute(const ChangedClients& changed,
                                                 const ChangedClients& positionsChanged,
                                                 const LeftOutClients& leftOut,
                                                 const LeftOutClients& earlier) {
    if (changed.everyone() || positionsChanged.everyone()) return {};
    std::vector<ClientCode> codes = positionsChanged.codes();
    for (const ClientCode& code : changed.codes()) {
        const std::string client = code ? *code : std::string();
        if (leftOut.contains(client) || earlier.contains(client)) codes.push_back(code);
    }
    return ChangedClients::only(std::move(codes));
}

QDate SpanMarginStage::nearExpiriesFrom(const QDateTime& now) {
    // An expiry is a day without time: it is at or after "now" only when it is a later day, or
    // today at midnight sharp.
    const QTime time = now.time();
    const bool midnight = time.hour() == 0 && time.minute() == 0 && time.second() == 0;
    return midnight ? now.date() : now.date().addDays(1);
}

SpanMarginStage::NearExpiries SpanMarginStage::findNearExpiries(const QDateTime& now) {
    return findNearExpiriesFrom(nearExpiriesFrom(now));
}

SpanMarginStage::NearExpiries SpanMarginStage::findNearExpiriesFrom(const QDate& from) {
    // The three earliest expiries from `from` on, in one read: the first at or after it, the
    // next after the first, the one after that.
    db::Query q(db_, QStringLiteral("SELECT DISTINCT EXPIRYDATE FROM sysadm.CONTRACTS"
                                    " WHERE substr(CONTNAME, 1, 11) = 'FUTIDXNIFTY' AND EXPIRYDATE >= :bound"
                                    " ORDER BY EXPIRYDATE LIMIT 3"));
    q.bind(QStringLiteral(":bound"), from).exec();
    std::array<QDate, 3> days;
    for (QDate& day : days)
        if (q.next()) day = q.date(0);
    return {days[0], days[1], days[2]};
}

int SpanMarginStage::markOptionRiskRows() {
    return db_.exec(QStringLiteral(
        "UPDATE system.repcat$_param_file SET INSTRUMENT_TYPE = NULL"
        " WHERE STRIKEPRICE <> 0 AND INSTRUMENT_TYPE = 'C' AND PRICE <> 0 AND INDEXTYPE = 'OPT'"));
}

namespace {

std::string textOf(const db::RowReader& rows, int column) {
    const std::string_view t = rows.text(column);
    return std::string(t.data(), t.size());
}

// The risk rows, each underlying's rows in the order read. `symbols`: only the rows of these
// underlyings (nullptr: every row). With `state`, the rows read are counted and their highest
// ROW_ID kept there: the state the rows describe, whatever another statement found before.
std::vector<span::RiskRow> readRiskRows(db::Database& db, const std::unordered_set<std::string>* symbols,
                                        TableState* state, std::size_t expectedRows = 0) {
    QString columns = QStringLiteral("SYMBOL, INSTRUMENT_TYPE, INDEXTYPE, EXPDATE, PRICE");
    for (int i = 1; i <= span::kScenarios; ++i)
        columns += QStringLiteral(", PARA%1").arg(i, 2, 10, QLatin1Char('0'));
    columns += QStringLiteral(", SPREADVAL, DELTA, STRIKEPRICE, CALLPUTFLAG");
    if (state != nullptr) columns += QStringLiteral(", ROW_ID");
    constexpr int kRowId = 25;
    db::RowReader rows(db, QStringLiteral("SELECT %1 FROM %2.%3").arg(columns, kRiskSchema, kRiskTable));
    std::vector<span::RiskRow> riskRows;
    riskRows.reserve(expectedRows);
    std::string symbol;
    std::array<Decimal, span::kScenarios> scenarios;
    while (rows.next()) {
        if (state != nullptr) {
            ++state->rows;
            state->maxRowId = std::max(state->maxRowId, rows.integer(kRowId));
        }
        symbol.assign(rows.text(0));
        if (symbol.empty() || (symbols != nullptr && symbols->count(symbol) == 0)) continue;
        span::RiskRow& r = riskRows.emplace_back();
        r.symbol = symbol;
        r.kind = textOf(rows, 1);
        r.indexType = textOf(rows, 2);
        r.expiry = dayOfDate(rows.date(3));
        r.price = rows.decimal(4);
        for (int i = 0; i < span::kScenarios; ++i)
            scenarios[static_cast<std::size_t>(i)] = rows.decimal(5 + i);
        r.scenarios = span::RiskArray(scenarios);
        r.spread = rows.decimal(21);
        r.delta = rows.decimal(22);
        r.strike = rows.decimal(23);
        r.callPut = textOf(rows, 24);
    }
    return riskRows;
}

}  // namespace

void RiskParameterCache::commit() {
    if (pending_) {
        kept_ = std::move(pending_);
        pending_.reset();
    }
    if (pendingWritten_) {
        keptWritten_ = pendingWritten_;
        pendingWritten_.reset();
        keptExposure_ = std::move(pendingExposure_);
    }
}

void RiskParameterCache::clear() {
    kept_.reset();
    pending_.reset();
    keptWritten_.reset();
    pendingWritten_.reset();
    keptExposure_.reset();
    pendingExposure_.reset();
}

std::shared_ptr<const span::RiskParameters> SpanMarginStage::riskParameters(
    const std::vector<span::Position>& positions) {
    if (cache_ == nullptr) {
        markOptionRiskRows();
        // Only the underlyings that have positions: a row of another symbol is passed over
        // after its symbol is read.
        std::unordered_set<std::string> symbols;
        for (const span::Position& p : positions) symbols.insert(p.symbol);
        // Room for the rows read at most (the whole table).
        const auto rows =
            db_.scalar(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(kRiskSchema, kRiskTable));
        return std::make_shared<const span::RiskParameters>(
            readRiskRows(db_, &symbols, nullptr, static_cast<std::size_t>(rows.toLongLong())));
    }

    // Rows a stage left pending belong to a refresh that never committed.
    cache_->pending_.reset();
    const TableState now = currentTableState(db_, kRiskSchema, kRiskTable);
    if (cache_->kept_ && cache_->kept_->state == now) {
        ++cache_->reuses_;
        return cache_->kept_->risk;
    }
    cache_->kept_.reset();  // its memory goes before the table is read again
    markOptionRiskRows();
    // The state is that of the rows as read (counted by the read itself), not of the count above.
    TableState state = tableOutline(db_, kRiskSchema, kRiskTable);
    auto risk = std::make_shared<const span::RiskParameters>(
        readRiskRows(db_, nullptr, &state, static_cast<std::size_t>(now.rows)));
    cache_->pending_ = RiskParameterCache::Entry{std::move(state), risk};
    ++cache_->loads_;
    return risk;
}

SpanMarginStage::Inputs SpanMarginStage::readInputs(const NearExpiries& near,
                                                    std::vector<span::Position>* positions) {
    Inputs in;
    in.near = {dayOfDate(near.first), dayOfDate(near.second), dayOfDate(near.third)};
    in.positions = positions != nullptr ? std::move(*positions) : readPositions();
    in.risk = riskParameters(in.positions);
    in.exposure = readExposure();
    return in;
}

std::vector<span::Position> SpanMarginStage::readPositions() {
    // Room for every position at once: the rows are many, and growing into them would copy them
    // and fault in fresh memory over and over.
    std::vector<span::Position> positions;
    positions.reserve(static_cast<std::size_t>(
        db_.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.MARGIN_TRN")).toLongLong()));
    db::RowReader rows(db_,
                       QStringLiteral("SELECT CLIENTCODE, SYMBOL, INSTRUMENT_TYPE, EXPIRYDATE, STRIKEPRICE,"
                                      " OPTIONTYPE, TRN_QTY FROM sysadm.MARGIN_TRN"));
    while (rows.next()) {
        span::Position& p = positions.emplace_back();
        p.client = textOf(rows, 0);
        p.symbol = textOf(rows, 1);
        p.instrumentType = textOf(rows, 2);
        p.expiry = dayOfDate(rows.date(3));
        p.strike = rows.decimal(4);
        p.optionType = textOf(rows, 5);
        p.quantity = rows.decimal(6);
    }
    return positions;
}

std::shared_ptr<const ExposureTables> SpanMarginStage::readExposure() {
    auto tables = std::make_shared<ExposureTables>();
    {
        db::RowReader rows(db_, QStringLiteral("SELECT INSTRUMENT, MTMVALPER, OTM FROM sysadm.FOMTMPER"));
        while (rows.next()) {
            if (rows.isNull(0)) continue;  // matches no symbol
            tables->rates[textOf(rows, 0)].push_back({rows.decimal(1), rows.decimal(2)});
        }
    }
    {
        db::RowReader rows(db_, QStringLiteral("SELECT SYM, EXPDT, STRK, CALLPUT FROM sysadm.OTM_POSITION"));
        while (rows.next())
            tables->outOfMoney.add(textOf(rows, 0), dayOfDate(rows.date(1)), rows.decimal(2),
                                   textOf(rows, 3));
    }
    return tables;
}

std::vector<span::ClientSymbolMargin> SpanMarginStage::compute(const Inputs& in) {
    static const span::RiskParameters kNoRiskRows;
    static const ExposureTables kNoExposure;
    const ExposureTables& exposure = in.exposure ? *in.exposure : kNoExposure;
    return span::computeLiveMargins(
        in.positions, {in.risk ? *in.risk : kNoRiskRows, exposure.rates, exposure.outOfMoney, in.near});
}

void SpanMarginStage::prepareTable(const db::TableDef& table) {
    db::SchemaEditor editor(db_);
    if (!editor.createTableIfMissing(table)) {
        // A table made before gets the columns it lacks; its rows are replaced.
        const QStringList existing = db::Catalogue(db_).columnNames(table.schema, table.name);
        for (const Column& column : table.columns)
            if (!existing.contains(column.name, Qt::CaseInsensitive))
                editor.addColumn(table.schema, table.name, column);
        db_.exec(db_.dialect().truncateSql(table.qualifiedName()));
        dropClientIndex(table.schema, table.name);
    }
}

namespace {

QString clientIndexName(const QString& table) {
    return table.toUpper() + QStringLiteral("_IDX_CLIENT");
}

}  // namespace

void SpanMarginStage::dropClientIndex(const QString& schema, const QString& table) {
    db_.exec(QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(schema, clientIndexName(table)));
}

void SpanMarginStage::indexClientCodes(const QString& schema, const QString& table, const QString& column) {
    // PostgreSQL finds a few clients' rows by a hash of the staged codes over one pass of the
    // table, and an index only adds its upkeep to every row the run writes. Over 100,000 rows
    // the pass took 13 ms where an index took 1, but making the index after a whole run's rows
    // took 170 to 300 ms a table, and keeping it through their load about as much.
    if (db_.backend() != db::Backend::Sqlite) return;
    db::SchemaEditor(db_).createIndex(schema, clientIndexName(table), table, {column});
}

std::array<bool, 3> SpanMarginStage::tablesComplete(const std::array<db::TableDef, 3>& tables) {
    // Each table's columns, upper case; on PostgreSQL in one read of the catalogue for all of
    // them (its information_schema takes milliseconds a table).
    std::array<QStringList, 3> existing;
    if (db_.backend() == db::Backend::Postgres) {
        db::Query q(db_,
                    QStringLiteral("SELECT upper(c.relname), upper(a.attname) FROM pg_catalog.pg_attribute a"
                                   " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
                                   " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                                   " WHERE n.nspname = lower(:schema) AND a.attnum > 0 AND NOT a.attisdropped"
                                   " AND upper(c.relname) IN (upper(:t0), upper(:t1), upper(:t2))"));
        q.bind({{QStringLiteral(":schema"), tables[0].schema},
                {QStringLiteral(":t0"), tables[0].name},
                {QStringLiteral(":t1"), tables[1].name},
                {QStringLiteral(":t2"), tables[2].name}})
            .exec();
        while (q.next())
            for (std::size_t i = 0; i < tables.size(); ++i)
                if (q.text(0) == tables[i].name.toUpper()) existing[i] << q.text(1);
    } else {
        for (std::size_t i = 0; i < tables.size(); ++i)
            for (const QString& name : db::Catalogue(db_).columnNames(tables[i].schema, tables[i].name))
                existing[i] << name.toUpper();
    }
    std::array<bool, 3> complete{};
    for (std::size_t i = 0; i < tables.size(); ++i)
        complete[i] =
            std::all_of(tables[i].columns.begin(), tables[i].columns.end(),
                        [&](const Column& column) { return existing[i].contains(column.name.toUpper()); });
    return complete;
}

void SpanMarginStage::copyTable(const QString& from, const QString& to) {
    const QString columns = fomargColumns().join(QStringLiteral(", "));
    db_.exec(QStringLiteral("INSERT INTO sysadm.%1 (%2) SELECT %2 FROM sysadm.%3").arg(to, columns, from));
    indexClientCodes(QStringLiteral("sysadm"), to, QStringLiteral("CLIENTCODE"));
}

namespace {

using Figures = std::array<const Decimal*, 11>;

Figures figuresOf(const span::ClientSymbolMargin& m) {
    return {&m.scan,     &m.som,          &m.intra,          &m.intra1,     &m.nov,    &m.span,
            &m.exposure, &m.todayPremium, &m.deliveryMargin, &m.cashMargin, &m.spanNew};
}

// The clients' SPAN and exposure per symbol in sysadm.symbolmargin: NVL(SPAN_NEW, 0) and
// NVL(EXPO_MGN, 0). Pseudo-clients (codes "*#...") stay out, and so does an empty code (NOT LIKE
// is not true for NULL).
bool hasSymbolMarginRow(const span::ClientSymbolMargin& m) {
    return !m.client.empty() && !span::startsWith(m.client, "*#");
}

}  // namespace

void SpanMarginStage::leaveOutMisfits(const std::vector<span::ClientSymbolMargin>& rows,
                                      LeftOutClients& out) {
    // Every figure checked before anything is written: a client with one that its column cannot
    // hold gets no row at all.
    QStringList figureColumns = kFigureColumns;
    figureColumns << QStringLiteral("SPAN_NEW");
    const FigureBounds fomarg(fomargTable(), figureColumns);
    const FigureBounds symbolMargin(schema::symbolmarginTable(),
                                    {QStringLiteral("SPAN"), QStringLiteral("MTMVALUE")});
    const Decimal zero;
    for (const span::ClientSymbolMargin& m : rows) {
        if (m.beyondExactRange) {
            out.add(m.client, leftout::beyondExactRange(QStringLiteral("the SPAN and exposure margin of %1")
                                                            .arg(QString::fromStdString(m.symbol))));
            continue;
        }
        int column = 0;
        for (const Decimal* x : figuresOf(m)) {
            if (!fomarg.holds(column, *x)) {
                out.add(m.client, fomarg.misfit(column, *x));
                break;
            }
            ++column;
        }
        if (!hasSymbolMarginRow(m)) continue;
        const std::array<Decimal, 2> clientFigures = {core::nvl(m.spanNew, zero),
                                                      core::nvl(m.exposure, zero)};
        const int misfit = symbolMargin.firstMisfit(clientFigures);
        if (misfit >= 0)
            out.add(m.client, symbolMargin.misfit(misfit, clientFigures[static_cast<std::size_t>(misfit)]));
    }
}

void SpanMarginStage::insertRows(const QString& table, const std::vector<span::ClientSymbolMargin>& rows,
                                 const LeftOutClients& out) {
    const QStringList columns = fomargColumns();
    const QString qualified = QStringLiteral("sysadm.") + table;
    if (db_.backend() == db::Backend::Sqlite) {
        // Straight on the handle; a figure goes as the nearest double to its exact value (the
        // column is REAL on SQLite).
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        db::SqliteStatement insert(
            db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(qualified, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (const span::ClientSymbolMargin& m : rows) {
            if (out.contains(m.client)) continue;
            insert.reset();
            insert.bindText(1, m.client, m.client.empty());
            insert.bindText(2, m.symbol, m.symbol.empty());
            int index = 3;
            for (const Decimal* x : figuresOf(m)) insert.bindDecimal(index++, *x);
            insert.bindText(index++, "*", !m.boughtOptionsOnly);
            insert.bindText(index, {}, true);
            insert.step();
        }
    } else {
        // COPY with each figure's exact text.
        db::BulkInserter bulk(db_, qualified, columns);
        for (const span::ClientSymbolMargin& m : rows) {
            if (out.contains(m.client)) continue;
            bulk.text(QString::fromStdString(m.client)).text(QString::fromStdString(m.symbol));
            for (const Decimal* x : figuresOf(m)) bulk.decimal(*x);
            bulk.text(m.boughtOptionsOnly ? QStringLiteral("*") : QString()).null().endRow();
        }
        bulk.finish();
    }
}

void SpanMarginStage::insertSymbolMargins(const std::vector<span::ClientSymbolMargin>& rows,
                                          const LeftOutClients& out) {
    // The clients' SPAN and exposure per symbol rounded to the columns' 2 decimals half away from
    // zero (as NUMBER(14,2) stores them), from the exact figures.
    const Decimal zero;
    db::BulkInserter bulk(
        db_, QStringLiteral("sysadm.symbolmargin"),
        {QStringLiteral("CLIENTCD"), QStringLiteral("SYMBOL"), QStringLiteral("SPAN"),
         QStringLiteral("MTMVALUE"), QStringLiteral("SPAN_BEN"), QStringLiteral("EXPO_BEN")});
    for (const span::ClientSymbolMargin& m : rows) {
        if (!hasSymbolMarginRow(m) || out.contains(m.client)) continue;
        bulk.text(QString::fromStdString(m.client))
            .text(QString::fromStdString(m.symbol))
            .decimal(core::nvl(m.spanNew, zero).round(2))
            .decimal(core::nvl(m.exposure, zero).round(2))
            .null()
            .null()
            .endRow();
    }
    bulk.finish();
}

void SpanMarginStage::writeMargins(const std::vector<span::ClientSymbolMargin>& rows, bool saveForComparison,
                                   LeftOutClients* leftOut) {
    LeftOutClients ownLeftOut;
    LeftOutClients& out = leftOut != nullptr ? *leftOut : ownLeftOut;
    leaveOutMisfits(rows, out);

    prepareTable(fomargTable());
    insertRows(QStringLiteral("FOMARG"), rows, out);
    indexClientCodes(QStringLiteral("sysadm"), QStringLiteral("FOMARG"), QStringLiteral("CLIENTCODE"));
    db_.exec(db_.dialect().truncateSql(QStringLiteral("sysadm.symbolmargin")));
    dropClientIndex(QStringLiteral("sysadm"), QStringLiteral("symbolmargin"));
    insertSymbolMargins(rows, out);
    indexClientCodes(QStringLiteral("sysadm"), QStringLiteral("symbolmargin"), QStringLiteral("CLIENTCD"));
    prepareTable(fomargTable(QStringLiteral("FOMARG1")));
    copyTable(QStringLiteral("FOMARG"), QStringLiteral("FOMARG1"));
    if (saveForComparison) {
        prepareTable(fomargTable(QStringLiteral("FOMARG1_PRV")));
        copyTable(QStringLiteral("FOMARG1"), QStringLiteral("FOMARG1_PRV"));
    }
}

void SpanMarginStage::replaceMargins(const std::vector<span::ClientSymbolMargin>& rows,
                                     const ChangedClients& changed, bool saveForComparison,
                                     bool comparisonInStep, LeftOutClients* leftOut) {
    LeftOutClients ownLeftOut;
    LeftOutClients& out = leftOut != nullptr ? *leftOut : ownLeftOut;
    leaveOutMisfits(rows, out);

    // The same rows go to each table as a whole run's copies carry them.
    QStringList tables = {QStringLiteral("FOMARG"), QStringLiteral("FOMARG1")};
    const bool replaceCompared = saveForComparison && comparisonInStep;
    if (replaceCompared) tables << QStringLiteral("FOMARG1_PRV");
    // On SQLite the rows go through the tables' client-code index whatever the number of
    // clients: with the index there, deleting through it measured faster than dropping it,
    // deleting by one pass of the table and making it again, and than a pass that leaves it in
    // place, at 10, 100, 1,000 and 5,000 changed clients of 10,000 (8, 27, 90 and 385 ms for
    // the stage, against 121, 98, 154 and 498, and 23, 47, 162 and 603).
    ChangedClientTable clients(db_, changed);
    for (const QString& table : tables) {
        clients.removeRows(QStringLiteral("sysadm.") + table, QStringLiteral("CLIENTCODE"));
        insertRows(table, rows, out);
    }
    clients.removeRows(QStringLiteral("sysadm.symbolmargin"), QStringLiteral("CLIENTCD"));
    insertSymbolMargins(rows, out);
    clients.drop();
    if (saveForComparison && !replaceCompared) {
        prepareTable(fomargTable(QStringLiteral("FOMARG1_PRV")));
        copyTable(QStringLiteral("FOMARG1"), QStringLiteral("FOMARG1_PRV"));
    }
}

}  // namespace monitor
