#include "monitor/refresh/openpositions.h"

#include <QStringList>
#include <optional>
#include <vector>

#include "core/db/bulkinserter.h"
#include "core/db/rowreader.h"
#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/changedclienttable.h"
#include "monitor/refresh/leftoutclients.h"
#include "monitor/refresh/refreshrows.h"
#include "monitor/refresh/tradepass.h"

namespace monitor {

namespace {

const QString kMarginTrn = QStringLiteral("sysadm.MARGIN_TRN");

// A code as the table stores it: the empty code is written as NULL.
ClientCode stored(const ClientCode& code) {
    return code && !code->empty() ? code : std::nullopt;
}

// The codes as the table stores them.
ChangedClients storedCodes(const ChangedClients& changed) {
    if (changed.everyone()) return changed;
    std::vector<ClientCode> codes;
    codes.reserve(changed.codes().size());
    for (const ClientCode& code : changed.codes()) codes.push_back(stored(code));
    return ChangedClients::only(std::move(codes));
}

// The positions into SYSADM.MARGIN_TRN through the bulk helper; only the columns of a position
// are written, the others stay empty. Only the rows of the changed codes, when not everyone.
int writePositions(db::Database& db, const OpenPositionRows& positions, const QDate& businessDate,
                   const ChangedClients& changed, std::vector<std::uint32_t>* writtenCodes) {
    std::vector<bool> written(positions.codes.size(), true);
    if (!changed.everyone())
        for (std::size_t code = 0; code < written.size(); ++code)
            written[code] = changed.contains(stored(positions.codes[code]));
    const auto bytes = [](const std::optional<std::string>& text) {
        return text ? std::string_view(*text) : std::string_view();
    };
    db::BulkInserter bulk(
        db, kMarginTrn,
        {QStringLiteral("TRADE_DATE"), QStringLiteral("TRADESTATUS"), QStringLiteral("INSTRUMENT_TYPE"),
         QStringLiteral("CLIENTCODE"), QStringLiteral("SYMBOL"), QStringLiteral("EXPIRYDATE"),
         QStringLiteral("SECURITYNAME"), QStringLiteral("STRIKEPRICE"), QStringLiteral("OPTIONTYPE"),
         QStringLiteral("TRN_QTY")});
    for (const OpenPositionRows::Row& row : positions.rows) {
        if (!written[row.code]) continue;
        if (writtenCodes != nullptr) writtenCodes->push_back(row.code);
        const OpenPositionRows::Contract& contract = positions.contracts[row.contract];
        bulk.date(businessDate)
            .utf8("11")
            .utf8(bytes(contract.instrumentType))
            .utf8(bytes(positions.codes[row.code]))
            .utf8(bytes(contract.symbol))
            .utf8(bytes(contract.expiryDate))  // the expiry as the trade table gave it
            .utf8(bytes(contract.securityName))
            .decimal(contract.strike)
            .utf8(bytes(contract.optionType))
            .decimal(row.quantity)
            .endRow();
    }
    return static_cast<int>(bulk.finish());
}

// The highest ROWID SQLite ever gave a row of SYSADM.MARGIN_TRN (its AUTOINCREMENT sequence): 0
// before the first; none when the table has no such sequence.
std::optional<qint64> rowIdSequence(db::Database& db) {
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.sqlite_master WHERE type = 'table'"
                                 " AND name = 'sqlite_sequence'"))
            .toLongLong() == 0)
        return std::nullopt;
    const QVariant sequence = db.scalar(
        QStringLiteral("SELECT MAX(seq) FROM sysadm.sqlite_sequence WHERE name = :table COLLATE NOCASE"),
        {{QStringLiteral(":table"), QStringLiteral("MARGIN_TRN")}});
    return sequence.isNull() ? 0 : sequence.toLongLong();
}

// True while SYSADM.MARGIN_TRN holds the rows `rowIds` recorded: no row was added since (every
// insert moves the sequence on) nor deleted (the count). Another refresh of the same database
// writes the table too, and one that only removes rows moves no sequence. The count reads every
// row's page (about 16 ms over 200,000 rows); a delete trigger would show a removal without it,
// but would take the truncation of the table away from every whole run.
bool rowIdsStand(db::Database& db, const PositionRowIds& rowIds) {
    return rowIdSequence(db) == rowIds.sequence &&
           db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + kMarginTrn).toLongLong() == rowIds.rows;
}

// The key of a code in PositionRowIds: the code as the table stores it, the empty one for NULL.
std::string rowIdKey(const ClientCode& code) {
    return code.value_or(std::string());
}

// Deletes the rows of the `replaced` codes (not everyone) from SYSADM.MARGIN_TRN: by their ROWIDs
// where `rowIds` knows them and they are few beside the table, else by a scan; their ROWIDs are
// then no longer recorded.
void removePositions(db::Database& db, const ChangedClients& replaced, PositionRowIds* rowIds) {
    if (rowIds != nullptr && rowIds->known) {
        std::vector<qint64> gone;
        for (const ClientCode& code : replaced.codes()) {
            const auto it = rowIds->byCode.find(rowIdKey(code));
            if (it != rowIds->byCode.end()) gone.insert(gone.end(), it->second.begin(), it->second.end());
        }
        // One statement per row costs more than the scan once they are a good part of the table.
        if (static_cast<qint64>(gone.size()) * 8 <= rowIds->rows) {
            db::SqliteStatement remove(db, QStringLiteral("DELETE FROM %1 WHERE ROWID = ?1").arg(kMarginTrn));
            for (const qint64 rowId : gone) {
                remove.bindInteger(1, rowId);
                remove.step();
                remove.reset();
            }
        } else {
            ChangedClientTable codes(db, replaced);
            codes.removeRows(kMarginTrn, QStringLiteral("CLIENTCODE"));
            codes.drop();
        }
        for (const ClientCode& code : replaced.codes()) {
            const auto it = rowIds->byCode.find(rowIdKey(code));
            if (it == rowIds->byCode.end()) continue;
            rowIds->rows -= static_cast<qint64>(it->second.size());
            rowIds->byCode.erase(it);
        }
        return;
    }
    ChangedClientTable codes(db, replaced);
    codes.removeRows(kMarginTrn, QStringLiteral("CLIENTCODE"));
    codes.drop();
}

// Records the ROWIDs of the rows just written, the code of each in `writtenCodes` in the order
// written, `before` being the table's sequence before them. SQLite gives each row inserted into a
// table with an AUTOINCREMENT sequence the next number of the sequence; should the sequence say
// otherwise, the ROWIDs are no longer known.
void recordPositions(db::Database& db, const OpenPositionRows& positions,
                     const std::vector<std::uint32_t>& writtenCodes, const std::optional<qint64>& before,
                     PositionRowIds& rowIds) {
    const auto count = static_cast<qint64>(writtenCodes.size());
    const std::optional<qint64> after = rowIdSequence(db);
    if (!before || !after || *after - *before != count) {
        rowIds = PositionRowIds();
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(positions.codes.size());
    for (const ClientCode& code : positions.codes) keys.push_back(rowIdKey(stored(code)));
    for (qint64 i = 0; i < count; ++i)
        rowIds.byCode[keys[writtenCodes[static_cast<std::size_t>(i)]]].push_back(*before + 1 + i);
    rowIds.rows += count;
    rowIds.sequence = *after;
}

// The rows written, as the SPAN stage reads them back from SYSADM.MARGIN_TRN: NULL texts empty,
// the expiry the day of its ISO text.
std::vector<span::Position> spanPositions(const OpenPositionRows& positions) {
    const auto text = [](const std::optional<std::string>& t) { return t ? *t : std::string(); };
    std::vector<span::Position> out;
    out.reserve(positions.rows.size());
    for (const OpenPositionRows::Row& row : positions.rows) {
        const OpenPositionRows::Contract& c = positions.contracts[row.contract];
        span::Position& p = out.emplace_back();
        p.client = text(positions.codes[row.code]);
        p.symbol = text(c.symbol);
        p.instrumentType = text(c.instrumentType);
        p.expiry = c.expiryDate ? dayOfIsoText(*c.expiryDate) : span::kNoDay;
        p.strike = c.strike;
        p.optionType = text(c.optionType);
        p.quantity = row.quantity;
    }
    return out;
}

}  // namespace

int OpenPositions::rebuild(const RefreshRequest& request, const QDate& businessDate,
                           const ClientLiveMarginParams* liveMargin, std::optional<TradeFigures>* figures,
                           std::vector<span::Position>* positions, LeftOutClients* leftOut,
                           KeptTradeSums* kept, ChangedClients* changed, HandOn handOn,
                           ChangedClients* positionsChanged, const PositionsAlsoOf* positionsAlsoOf,
                           std::optional<TradeTally>* tally, const WriteWithin& writeWithin) {
    // Wide enough for a pseudo-client: "*#", a trading code of up to 15 characters, "#*".
    db::SchemaEditor(db_).widenVarchar(QStringLiteral("sysadm"), QStringLiteral("MARGIN_TRN"),
                                       QStringLiteral("CLIENTCODE"), schema::kPseudoClientCode);
    performancelog::write(db_, QStringLiteral("MARGINTRN_START"));

    PositionOptions options;
    options.businessDate = businessDate;
    options.clientCode = request.clientCode;
    options.memberId = request.memberId;
    options.selection = request.selection;
    options.pseudoClients = request.tradingCodeBasis;
    options.allCodesAsPro = request.allCodesAsPro;
    TradePassResult pass = readTrades(db_, &options, figures != nullptr ? liveMargin : nullptr, kept, handOn,
                                      positionsAlsoOf, tally != nullptr);
    if (tally != nullptr) *tally = std::move(pass.tally);
    if (leftOut != nullptr)
        for (const std::string& code : pass.positions.beyondExactRange)
            leftOut->add(code, leftout::beyondExactRange(QStringLiteral("the figures of its trades")));
    // A whole read replaces every row; a read of the added trades only the rows of the codes
    // they reached (every other code's rows are those the sums gave the last committed run).
    const ChangedClients replaced = storedCodes(pass.positionsChanged);
    PositionRowIds* rowIds =
        kept != nullptr && db_.backend() == db::Backend::Sqlite ? kept->positionRowIds() : nullptr;
    int rows = 0;
    bool written = false;
    const auto write = [&] {
        if (written) return;
        written = true;
        if (replaced.everyone()) {
            db_.exec(db_.dialect().truncateSql(kMarginTrn));
            if (rowIds != nullptr) {
                *rowIds = PositionRowIds();
                rowIds->known = true;
            }
        } else {
            if (rowIds != nullptr && rowIds->known && !rowIdsStand(db_, *rowIds)) *rowIds = PositionRowIds();
            removePositions(db_, replaced, rowIds);
        }
        const bool recording = rowIds != nullptr && rowIds->known;
        const std::optional<qint64> before = recording ? rowIdSequence(db_) : std::nullopt;
        std::vector<std::uint32_t> writtenCodes;
        rows =
            writePositions(db_, pass.positions, businessDate, replaced, recording ? &writtenCodes : nullptr);
        if (recording) recordPositions(db_, pass.positions, writtenCodes, before, *rowIds);
        performancelog::write(db_, QStringLiteral("MARGINTRN_END"));
        performancelog::write(db_, QStringLiteral("MARGINTRNUPD_START"));
    };
    if (positions != nullptr) *positions = spanPositions(pass.positions);
    if (figures != nullptr) *figures = std::move(pass.figures);
    if (changed != nullptr) *changed = std::move(pass.changed);
    if (positionsChanged != nullptr) *positionsChanged = std::move(pass.positionsChanged);
    if (writeWithin) writeWithin(write);
    write();  // unless the caller's work wrote them
    return rows;
}

}  // namespace monitor
