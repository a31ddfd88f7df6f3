#include "monitor/refresh/clientlivemargin.h"

#include <QStringList>
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/db/bulkinserter.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/changedclienttable.h"
#include "monitor/refresh/leftoutclients.h"
#include "monitor/refresh/tradepass.h"

using core::Decimal;
using core::DecimalSum;

namespace monitor {

namespace {

// The figures of a row, in the order of the table's columns after CLIENTCD.
enum Figure {
    Span,
    Mtmvalue,
    Finbal,
    Pl,
    Buyopt,
    Sellopt,
    Cmb,
    OptpremMtm,
    OptPrem,
    OptPremMgn,
    OptOpenVal,
    ClLimit,
    kFigures
};

const QStringList& columns() {
    static const QStringList list = {"CLIENTCD",     "SPAN",         "MTMVALUE", "FINBAL",      "PL",
                                     "BUYOPT",       "SELLOPT",      "CMB",      "OPTPREM_MTM", "OPT_PREM",
                                     "OPT_PREM_MGN", "OPT_OPEN_VAL", "CL_LIMIT"};
    return list;
}

// A row as it is stored.
struct StoredRow {
    ClientCode client;
    std::array<Decimal, kFigures> figures;
};

void writeRows(db::Database& db, const QString& table, const std::vector<StoredRow>& rows) {
    db::BulkInserter bulk(db, table, columns());
    for (const StoredRow& row : rows) {
        bulk.text(row.client ? QString::fromStdString(*row.client) : QString());
        for (const Decimal& figure : row.figures) bulk.decimal(figure);
        bulk.endRow();
    }
    bulk.finish();
}

// `value` as a NUMBER(p,`scale`) column gives it back: rounded half away from zero, to the scale
// exactly (as PostgreSQL gives it, and 0 as 0; SQLite gives the same value).
Decimal heldAt(const Decimal& value, int scale) {
    if (value.isNull()) return value;
    const Decimal rounded = value.round(scale);
    // 0 comes back as 0, whatever the scale.
    if (rounded.isZero()) return Decimal(0);
    if (rounded.scale() >= scale) return rounded;
    Decimal::Int128 coefficient = rounded.coefficient();
    for (int place = rounded.scale(); place < scale; ++place) coefficient *= 10;
    return Decimal::fromParts(coefficient, scale);
}

// The figures of the rows the margin log's peaks take, as sysadm.livemargin holds them.
std::vector<LiveMarginFigures> heldFigures(const std::vector<StoredRow>& rows) {
    const db::TableDef table = schema::livemarginTable();
    const auto scaleOf = [&table](const char* name) {
        const db::Column* column = table.column(QString::fromLatin1(name));
        if (column == nullptr || !column->isScaledNumber())
            throw std::logic_error(std::string("sysadm.livemargin has no scaled column ") + name);
        return column->scale;
    };
    const int span = scaleOf("SPAN");
    const int exposure = scaleOf("MTMVALUE");
    const int premium = scaleOf("OPT_PREM_MGN");
    std::vector<LiveMarginFigures> figures;
    figures.reserve(rows.size());
    for (const StoredRow& row : rows)
        figures.push_back({row.client ? QString::fromStdString(*row.client) : QString(),
                           heldAt(row.figures[Span], span), heldAt(row.figures[Mtmvalue], exposure),
                           heldAt(row.figures[OptPremMgn], premium)});
    return figures;
}

// The rows per client code (NULL a code of its own, as GROUP BY has it). A client's row is the
// sum of the rows each kind of figure gives it ("branches"); a figure a branch does not name
// counts as 0 there.
class Rows {
public:
    void add(const ClientCode& client, std::initializer_list<std::pair<Figure, Decimal>> named) {
        std::array<Decimal, kFigures> values{};
        for (const auto& [figure, value] : named) values[figure] = value;
        Row& row = rows_[client];
        try {
            for (std::size_t i = 0; i < values.size(); ++i) row.sums[i].add(values[i]);
        } catch (const std::overflow_error&) {
            row.beyondExactRange = true;
        }
    }

    // The rows to store, in order of the client codes. The amounts are stored to the columns' 2
    // decimals, rounded half away from zero (the database's rounding of a NUMBER(14,2) column,
    // which the bulk helper gives on SQLite too). A client in `leftOut` gets no row, nor one with
    // a figure the column cannot hold (recorded there).
    std::vector<StoredRow> stored(LeftOutClients& leftOut) const {
        const FigureBounds bounds(schema::livemargin1Table(), columns().mid(1));
        std::vector<StoredRow> result;
        std::array<Decimal, kFigures> figures;
        for (const auto& [client, row] : rows_) {
            const std::string code = client.value_or(std::string());
            if (leftOut.contains(code)) continue;
            if (row.beyondExactRange) {
                leftOut.add(code, leftout::beyondExactRange(QStringLiteral("the sums of its live margin")));
                continue;
            }
            for (std::size_t i = 0; i < figures.size(); ++i) {
                const Decimal total = row.sums[i].value();
                // SPAN and exposure net of the benefit: a negative total is stored as 0.
                figures[i] = (i == Span || i == Mtmvalue) && total < 0 ? Decimal(0) : total;
            }
            const int misfit = bounds.firstMisfit(figures);
            if (misfit >= 0) {
                leftOut.add(code, bounds.misfit(misfit, figures[static_cast<std::size_t>(misfit)]));
                continue;
            }
            result.push_back({client, figures});
        }
        return result;
    }

private:
    struct Row {
        std::array<DecimalSum, kFigures> sums;
        bool beyondExactRange = false;  // a sum went beyond 38 digits
    };
    std::map<ClientCode, Row> rows_;
};

// The entry of each row's client code in `map` (a std::map keyed by ClientCode): the rows of a
// code mostly follow one another, so the code is looked up again only when it differs from the
// row before.
template <class Map>
class EntryByCode {
public:
    explicit EntryByCode(Map& map) : map_(map) {}

    typename Map::mapped_type& operator()(const db::RowReader& rows, int column) {
        const std::optional<std::string_view> code = rows.nullableText(column);
        if (last_ == nullptr || code.has_value() != lastCode_.has_value() ||
            (code && *code != std::string_view(*lastCode_))) {
            lastCode_ = code ? ClientCode(std::string(*code)) : ClientCode();
            last_ = &map_[lastCode_];
        }
        return *last_;
    }

private:
    Map& map_;
    ClientCode lastCode_;
    typename Map::mapped_type* last_ = nullptr;
};

// A table read whole, its numbers exactly (PostgreSQL's NUMERIC from its text, SQLite's REAL as
// the decimal it was written from), straight from the database's rows: these tables hold a row
// per client (and symbol, or ledger entry), which a query object would turn into variants first.
template <class EachRow>
void readExactly(db::Database& db, const QString& statement, const db::Binds& binds, EachRow eachRow) {
    db::RowReader rows(db, statement, binds);
    while (rows.next()) eachRow(rows);
}

// readExactly limited to the clients of `only` (by `column`; all rows when null). `statement`
// has a WHERE clause when `hasWhere`.
template <class EachRow>
void readClients(db::Database& db, const QString& statement, bool hasWhere, const db::Binds& binds,
                 const QString& column, const ChangedClientTable* only, EachRow eachRow) {
    if (only == nullptr) {
        readExactly(db, statement, binds, eachRow);
        return;
    }
    readExactly(db,
                statement + (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                    only->condition(column),
                binds, eachRow);
}

// The figures per client code that one table gives, sorted by code, only those not 0.
using CodeFigures = std::vector<std::pair<ClientCode, Decimal>>;

// SPAN and exposure summed over a code's rows of sysadm.symbolmargin.
struct SymbolMarginSums {
    Decimal span;
    Decimal exposure;
};

// The sums of sysadm.symbolmargin per code (those with rows, sorted) as the run that kept them
// left the table, and the codes whose rows may have gone after that run read them (a client
// left out loses the rows earlier stages gave it): those are read again when computed.
struct KeptSymbolMargins {
    std::vector<std::pair<ClientCode, SymbolMarginSums>> sums;
    std::vector<ClientCode> unsure;  // sorted
};

}  // namespace

struct KeptLiveMarginInputs::Inputs {
    ClientLiveMarginParams params;
    CodeFigures balances;  // the ledger balances
    CodeFigures limits;    // the client master's limits
    // Null: not kept (a run of some clients without the codes whose rows the SPAN stage wrote).
    std::shared_ptr<KeptSymbolMargins> margins;
};

KeptLiveMarginInputs::KeptLiveMarginInputs() = default;
KeptLiveMarginInputs::~KeptLiveMarginInputs() = default;

void KeptLiveMarginInputs::commit() {
    kept_ = std::move(pending_);
    pending_.reset();
}

void KeptLiveMarginInputs::clear() {
    kept_.reset();
    pending_.reset();
}

namespace {

// The rows of every client, or of the clients of `only` alone (when given, staged in `staged`).
class LiveMarginRows {
public:
    // `marginsRewritten`: the clients whose sysadm.symbolmargin rows this run rewrote (null: any).
    LiveMarginRows(db::Database& db, const ClientLiveMarginParams& params, const ChangedClients* only,
                   const ChangedClientTable* staged, const ChangedClients* marginsRewritten)
        : db_(db), p_(params), only_(only), staged_(staged), marginsRewritten_(marginsRewritten) {}

    // `kept`: what the last committed run read, taken where this run computes some clients only;
    // else the tables are read whole. What this run read or took is then pending().
    Rows build(const TradeFigures& trades, const KeptLiveMarginInputs* kept) {
        using Inputs = KeptLiveMarginInputs::Inputs;
        const bool keeps = kept != nullptr;
        const Inputs* last = keeps && only_ != nullptr && kept->kept() && kept->kept()->params == p_
                                 ? kept->kept().get()
                                 : nullptr;
        auto inputs = std::make_shared<Inputs>();
        inputs->params = p_;
        if (last != nullptr) {
            inputs->balances = last->balances;
            inputs->limits = last->limits;
        } else {
            // Without a place to keep them, a run of some clients reads their rows alone.
            const ChangedClientTable* staged = keeps ? nullptr : staged_;
            inputs->balances = ledger(staged);
            inputs->limits = limits(staged);
        }
        Rows rows;
        addFigures(rows, inputs->balances, Finbal);
        inputs->margins =
            spanExposureAndBenefit(rows, keeps, last != nullptr ? last->margins.get() : nullptr);
        tradeFigures(rows, trades);
        addFigures(rows, inputs->limits, ClLimit);
        if (keeps) pending_ = std::move(inputs);
        return rows;
    }

    // What build() read or took, to be kept once the run commits, the clients left out in `out`
    // marked as unsure (null when not to be kept).
    std::shared_ptr<const KeptLiveMarginInputs::Inputs> pending(const LeftOutClients& out) {
        if (pending_ && pending_->margins) {
            std::vector<ClientCode>& unsure = pending_->margins->unsure;
            for (const std::string& code : out.addedSince(0))
                unsure.push_back(code.empty() ? ClientCode() : ClientCode(code));
            unsure = ChangedClients::only(std::move(unsure)).codes();
        }
        return pending_;
    }

private:
    // The figures of the clients computed.
    void addFigures(Rows& rows, const CodeFigures& figures, Figure figure) const {
        for (const auto& [client, value] : figures)
            if (only_ == nullptr || only_->contains(client)) rows.add(client, {{figure, value}});
    }

    // The ledger balance (sum of credit less debit) of every party with entries, limited by the
    // client box and "C" / "P" on the party code; kept when not 0. An empty member id is NULL,
    // so then "C" and "P" keep no party. `staged`: the clients of that table alone.
    CodeFigures ledger(const ChangedClientTable* staged) {
        QString statement =
            QStringLiteral("SELECT PARTY_CD, CREDIT, DEBIT FROM sysadm.partytrn WHERE PARTY_CD IS NOT NULL");
        db::Binds binds;
        if (!p_.clientCode.isEmpty()) {
            statement += QStringLiteral(" AND PARTY_CD = :client");
            binds.append({QStringLiteral(":client"), p_.clientCode});
        }
        if (p_.accounts != AccountSelection::All) {
            statement += p_.accounts == AccountSelection::Clients ? QStringLiteral(" AND PARTY_CD <> :member")
                                                                  : QStringLiteral(" AND PARTY_CD = :member");
            binds.append({QStringLiteral(":member"), p_.memberId});
        }
        std::map<ClientCode, DecimalSum> balances;
        EntryByCode balanceOf(balances);
        readClients(
            db_, statement, true, binds, QStringLiteral("PARTY_CD"), staged,
            [&balanceOf](const db::RowReader& q) {
                balanceOf(q, 0).add(q.decimal(1).valueOr(Decimal(0)) - q.decimal(2).valueOr(Decimal(0)));
            });
        CodeFigures result;
        for (const auto& [party, balance] : balances)
            if (keptAsNonZero(balance.value())) result.emplace_back(party, balance.value());
        return result;
    }

    struct Margin {
        bool inSymbolMargin = false;
        DecimalSum span, exposure;
        bool inBenefit = false;
        DecimalSum spanBenefit, exposureBenefit, benefit;
    };

    // The rows of sysadm.symbolmargin summed into `margins`: every row, or those of `clients`.
    void readSymbolMargin(std::map<ClientCode, Margin>& margins, const ChangedClientTable* clients) {
        EntryByCode marginOf(margins);
        readClients(db_, QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE FROM sysadm.symbolmargin"), false,
                    {}, QStringLiteral("CLIENTCD"), clients, [&marginOf](const db::RowReader& q) {
                        Margin& m = marginOf(q, 0);
                        m.inSymbolMargin = true;
                        m.span.add(q.decimal(1).valueOr(Decimal(0)));
                        m.exposure.add(q.decimal(2).valueOr(Decimal(0)));
                    });
    }

    // The sums of sysadm.symbolmargin of the clients computed, into `margins`. A run of some
    // clients with the sums `last` kept reads again only the rows the SPAN stage rewrote and those
    // of unsure codes it computes; every other code's rows stand as that run read them. Returns
    // the sums to keep (when `keeps`; null where this run cannot tell them).
    std::shared_ptr<KeptSymbolMargins> symbolMargins(std::map<ClientCode, Margin>& margins, bool keeps,
                                                     const KeptSymbolMargins* last) {
        const auto sumsOf = [](const Margin& m) {
            return SymbolMarginSums{m.span.value(), m.exposure.value()};
        };
        if (only_ == nullptr || last == nullptr || marginsRewritten_ == nullptr ||
            marginsRewritten_->everyone()) {
            readSymbolMargin(margins, staged_);
            // Some clients read: the rows of every other stand unread, nothing to keep.
            if (only_ != nullptr || !keeps) return nullptr;
            auto sums = std::make_shared<KeptSymbolMargins>();
            for (const auto& [client, m] : margins) sums->sums.emplace_back(client, sumsOf(m));
            return sums;
        }
        std::vector<ClientCode> codes = marginsRewritten_->codes();
        for (const ClientCode& code : last->unsure)
            if (only_->contains(code)) codes.push_back(code);
        const ChangedClients again = ChangedClients::only(std::move(codes));
        if (!again.codes().empty()) {
            ChangedClientTable table(db_, again);
            readSymbolMargin(margins, &table);
            table.drop();
        }
        auto sums = std::make_shared<KeptSymbolMargins>();
        for (const auto& [client, m] : margins) sums->sums.emplace_back(client, sumsOf(m));
        for (const auto& [client, kept] : last->sums) {
            if (again.contains(client)) continue;
            sums->sums.emplace_back(client, kept);
            if (only_->contains(client)) {
                Margin& m = margins[client];
                m.inSymbolMargin = true;
                m.span.add(kept.span);
                m.exposure.add(kept.exposure);
            }
        }
        std::sort(sums->sums.begin(), sums->sums.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const ClientCode& code : last->unsure)
            if (!again.contains(code)) sums->unsure.push_back(code);
        std::erase_if(margins, [this](const auto& entry) { return !only_->contains(entry.first); });
        return sums;
    }

    // SPAN and exposure per client from sysadm.symbolmargin less the benefit's shares from
    // SYSADM.SYMBOLMARGIN_BEN (limited by the client box), and the benefit itself for every
    // client that has one (not limited). Returns the sums of sysadm.symbolmargin to keep.
    std::shared_ptr<KeptSymbolMargins> spanExposureAndBenefit(Rows& rows, bool keeps,
                                                              const KeptSymbolMargins* last) {
        std::map<ClientCode, Margin> margins;
        std::shared_ptr<KeptSymbolMargins> kept = symbolMargins(margins, keeps, last);
        EntryByCode marginOf(margins);
        readClients(db_, QStringLiteral("SELECT CLIENTCD, SPAN_BEN, EXPO_BEN FROM sysadm.SYMBOLMARGIN_BEN"),
                    false, {}, QStringLiteral("CLIENTCD"), staged_, [&marginOf](const db::RowReader& q) {
                        Margin& m = marginOf(q, 0);
                        m.inBenefit = true;
                        const Decimal span = q.decimal(1);
                        const Decimal exposure = q.decimal(2);
                        m.spanBenefit.add(span);
                        m.exposureBenefit.add(exposure);
                        m.benefit.add(span.valueOr(Decimal(0)) + exposure.valueOr(Decimal(0)));
                    });
        const ClientCode box =
            p_.clientCode.isEmpty() ? ClientCode() : ClientCode(p_.clientCode.toStdString());
        for (const auto& [client, m] : margins) {
            if (!box || (client && *client == *box)) {
                // The benefit's shares count negative; a client whose benefit rows hold no SPAN
                // (exposure) share adds nothing to it.
                DecimalSum span;
                DecimalSum exposure;
                if (m.inSymbolMargin) {
                    span.add(m.span.value());
                    exposure.add(m.exposure.value());
                }
                if (m.inBenefit) {
                    span.add(-m.spanBenefit.value());
                    exposure.add(-m.exposureBenefit.value());
                }
                rows.add(client, {{Span, span.value()}, {Mtmvalue, exposure.value()}});
            }
            if (m.inBenefit) rows.add(client, {{Cmb, m.benefit.value()}});
        }
        return kept;
    }

    void tradeFigures(Rows& rows, const TradeFigures& trades) const {
        for (const ClientTradeFigures& f : trades.clients) {
            if (only_ != nullptr && !only_->contains(f.client)) continue;
            if (f.hasTradeRow)
                rows.add(f.client, {{Pl, f.pl},
                                    {Buyopt, f.buyOpt},
                                    {Sellopt, f.sellOpt},
                                    {OptpremMtm, f.optPremMtm},
                                    {OptPrem, f.optPrem},
                                    {OptPremMgn, f.optPremMgn},
                                    {OptOpenVal, f.optOpenVal}});
            if (f.hasContractRow) rows.add(f.client, {{Pl, f.contractPl}, {OptpremMtm, f.contractPremMtm}});
        }
    }

    // The client's limit from the client master, for every code whose limits are not 0.
    CodeFigures limits(const ChangedClientTable* staged) {
        std::map<ClientCode, DecimalSum> limits;
        EntryByCode limitOf(limits);
        readClients(db_, QStringLiteral("SELECT PAR_CODE, CLLIMIT FROM sysadm.PARTYMST"), false, {},
                    QStringLiteral("PAR_CODE"), staged,
                    [&limitOf](const db::RowReader& q) { limitOf(q, 0).add(q.decimal(1)); });
        CodeFigures result;
        for (const auto& [client, limit] : limits)
            if (keptAsNonZero(limit.value())) result.emplace_back(client, limit.value());
        return result;
    }

    db::Database& db_;
    const ClientLiveMarginParams& p_;
    const ChangedClients* only_;
    const ChangedClientTable* staged_;
    const ChangedClients* marginsRewritten_;
    std::shared_ptr<KeptLiveMarginInputs::Inputs> pending_;
};

}  // namespace

void ClientLiveMargin::run(const ClientLiveMarginParams& params, const TradeFigures* tradeFigures,
                           LeftOutClients* leftOut, const ChangedClients* changed,
                           std::optional<std::vector<LiveMarginFigures>>* written) {
    db::Transaction tx(db_);
    // Some clients only: every other client's rows stand.
    const ChangedClients* only = changed != nullptr && !changed->everyone() ? changed : nullptr;
    std::optional<TradeFigures> read;
    if (tradeFigures == nullptr || !tradeFigures->computedFor(params)) {
        read = readTrades(db_, nullptr, &params).figures;
        tradeFigures = &*read;
    }
    LeftOutClients ownLeftOut;
    LeftOutClients& out = leftOut != nullptr ? *leftOut : ownLeftOut;
    for (const ClientCode& client : tradeFigures->beyondExactRange)
        if (only == nullptr || only->contains(client))
            out.add(client.value_or(std::string()),
                    leftout::beyondExactRange(QStringLiteral("the figures of its trades")));
    // The clients' codes in a table of their own, for one statement per table to take their rows.
    std::optional<ChangedClientTable> staged;
    if (only != nullptr) staged.emplace(db_, *only);
    LiveMarginRows live(db_, params, only, staged ? &*staged : nullptr, marginsRewritten_);
    const std::vector<StoredRow> rows = live.build(*tradeFigures, kept_).stored(out);
    if (kept_ != nullptr) kept_->setPending(live.pending(out));
    if (written != nullptr) *written = heldFigures(rows);
    if (only == nullptr) {
        db_.exec(db_.dialect().truncateSql(QStringLiteral("sysadm.LIVEMARGIN1")));
        writeRows(db_, QStringLiteral("sysadm.LIVEMARGIN1"), rows);
        // sysadm.livemargin is emptied only once the new rows stand in SYSADM.LIVEMARGIN1; the
        // copy takes whole rows, the two tables having the same columns in the same order.
        db_.exec(db_.dialect().truncateSql(QStringLiteral("sysadm.LIVEMARGIN")));
        db_.exec(QStringLiteral("INSERT INTO sysadm.LIVEMARGIN SELECT * FROM sysadm.LIVEMARGIN1"));
    } else {
        // The clients' rows are replaced in both tables, the same rows written to each.
        if (db_.backend() == db::Backend::Postgres) {
            // The server takes the rows' text once: sysadm.livemargin copies what
            // SYSADM.LIVEMARGIN1 now holds of the clients, which is the rows just written.
            staged->removeRows(QStringLiteral("sysadm.LIVEMARGIN1"), QStringLiteral("CLIENTCD"));
            writeRows(db_, QStringLiteral("sysadm.LIVEMARGIN1"), rows);
            staged->removeRows(QStringLiteral("sysadm.LIVEMARGIN"), QStringLiteral("CLIENTCD"));
            db_.exec(QStringLiteral("INSERT INTO sysadm.LIVEMARGIN SELECT * FROM sysadm.LIVEMARGIN1 WHERE %1")
                         .arg(staged->condition(QStringLiteral("CLIENTCD"))));
        } else {
            // SQLite loads the rows without the tables' rounding triggers, which a copy would fire.
            for (const QString& table :
                 {QStringLiteral("sysadm.LIVEMARGIN1"), QStringLiteral("sysadm.LIVEMARGIN")}) {
                staged->removeRows(table, QStringLiteral("CLIENTCD"));
                writeRows(db_, table, rows);
            }
        }
        staged->drop();
    }
    tx.commit();
}

}  // namespace monitor
