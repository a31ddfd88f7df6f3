/*
 * Runs the statements behind the position imports: it loads and deletes sysadm.position rows, and
 * writes the '13' rows of sysadm.fotrnmast that are made from them or handed in by another import.
 * Rows go in through two bulk writers, which are filled with add and closed with finish. The
 * rebuild deletes the old opening positions, gathers and sorts the new ones, then hands them to an
 * OpeningWriter in serial order. Nothing here commits, so a caller that needs the delete and the
 * rows to stand or fall together must hold the transaction.
 */
#include "imports/positions/positionstore.h"

#include <algorithm>

#include "core/base/internedkeys.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/functions.h"

namespace positions::ps03 {

namespace {

const QString kDay = QStringLiteral(":day");

}  // namespace

// The values follow the member order of OpeningRow. The price is the line's settlement figure, and
// the null net price makes OpeningWriter store the trade price in NETPRICE as well.
OpeningRow openingRowOf(const PositionLine& line) {
    return OpeningRow{
        line.instrumentType(), line.symbol(),         line.expiry,        line.strike,
        line.optionType,       line.contractName,     line.netQuantity(), line.figure(field::kSettlement),
        line.client(),         core::Decimal::null(), QString()};
}

PositionStore::PositionWriter::PositionWriter(db::Database& db)
    : insert_(std::make_unique<db::BulkInserter>(db, QStringLiteral("sysadm.position"), positionColumns())) {}

PositionStore::PositionWriter::~PositionWriter() = default;

// Values are appended by position, not by name, so their order here must stay that of
// positionColumns(); moving one puts it in another column.
void PositionStore::PositionWriter::add(const PositionLine& line) {
    db::BulkInserter& insert = *insert_;
    insert.date(line.positionDate);
    // The texts are numbered from field 1, the position date having gone in first: field 1 is
    // texts[0], and the last one before the expiry is texts[kExpiry - 2].
    for (int f = 1; f < field::kExpiry; ++f) insert.text(line.texts[size_t(f - 1)]);
    insert.date(line.expiry).text(line.contractName).decimal(line.strike).text(line.optionType);
    for (const core::Decimal& figure : line.figures) insert.decimal(figure);
    insert.endRow();
}

// Must be called before another statement uses the connection, which the open load holds.
qint64 PositionStore::PositionWriter::finish() {
    return insert_->finish();
}

// Counts only rows with FLAG 'C', although the rebuild also accepts prices with other flags. A row
// found yields the constant 1, a valid value; no row yields an invalid one.
bool PositionStore::hasClosingPrices(const QDate& day) {
    return db_
        .scalar(QStringLiteral("SELECT 1 FROM sysadm.fodailyprice WHERE WDATE = :day AND FLAG = 'C'"),
                {{kDay, day}})
        .isValid();
}

bool PositionStore::hasPositions(const QDate& positionDate) {
    return db_
        .scalar(QStringLiteral("SELECT 1 FROM sysadm.position WHERE PDATE = :day"), {{kDay, positionDate}})
        .isValid();
}

int PositionStore::deletePositions(const QDate& positionDate) {
    return db_.exec(QStringLiteral("DELETE FROM sysadm.position WHERE PDATE = :day"), {{kDay, positionDate}});
}

// Goes by expiry alone, so rows of other position dates that expire on this day are deleted too.
int PositionStore::deleteExpiring(const QDate& day) {
    return db_.exec(QStringLiteral("DELETE FROM sysadm.position WHERE EXPIRY_DATE = :day"), {{kDay, day}});
}

void PositionStore::insertPositions(const std::vector<PositionLine>& lines) {
    PositionWriter writer(db_);
    for (const PositionLine& line : lines) writer.add(line);
    writer.finish();
}

// One opening position per row of sysadm.position (every position date) whose
// POSTEXAS_LONGQTY - POSTEXAS_SHORTQTY is not 0, in CLIENTCD and SYMBOL order, each with the
// next sequence value. With excludePro the member id's rows are dropped; the rows of the
// settings row's MEMBERID take the PRO code as typed; options take the previous closing
// date's close of their contract, option type and strike where one exists, else keep the
// position's settlement price.
qint64 PositionStore::rebuildOpeningPositions(const Rebuild& rebuild) {
    // Without arguments this removes the opening positions of every date, so the set written below
    // has to be complete.
    deleteOpeningPositions();

    // Stays empty when no row has a member id; the test for that further down keeps a row with an
    // empty client from being given the PRO code.
    const QString settingsMember =
        db_.scalar(QStringLiteral("SELECT MEMBERID FROM sysadm.parameter WHERE MEMBERID IS NOT NULL"))
            .toString();

    // The closing prices by contract, option type and strike (its value: 5200 and 5200.00 are one).
    std::string key;
    // Returns a reference to the one shared buffer, which the next call overwrites: use the key
    // before asking for another.
    const auto keyOf = [&key](const QString& contract, const QString& optionType,
                              const core::Decimal& strike) -> const std::string& {
        key.clear();
        for (const QString* text : {&contract, &optionType})
            core::keyUtf16(key, QStringView(*text).utf16(), std::size_t(text->size()));
        core::keyNumber(key, strike);
        return key;
    };
    core::Interned<core::Decimal> closes;
    {
        // A closing price of the closing-price files first, where the date has several.
        db::Query prices(db_, QStringLiteral("SELECT CONTNAME, OPTIONTYPE, STRIKEPRICE, CLOSPRICE"
                                             " FROM sysadm.fodailyprice WHERE WDATE = :day"
                                             " AND CLOSPRICE IS NOT NULL AND SUBSTR(CONTNAME, 1, 3) = 'OPT'"
                                             " ORDER BY CASE WHEN FLAG = 'C' THEN 0 ELSE 1 END"));
        prices.exactNumbers().bind(kDay, rebuild.previousClosDate).exec();
        // The first price met for a key is the one kept, which is why the query puts the 'C' rows
        // first.
        while (prices.next())
            closes.find(keyOf(prices.text(0), prices.text(1), prices.decimal(2)),
                        [&] { return prices.decimal(3); });
    }

    // The rows to write, the loaded ones where they stand.
    std::vector<const OpeningRow*> rows;
    // Owns the rows read from the table while rows points at them, so its elements must not move
    // as it grows; a std::vector would leave those pointers dangling. The loaded rows stay the
    // caller's and must live until the writer is finished.
    core::ChunkedVector<OpeningRow> read;
    // A position of long 50 and short 50 nets to 0 and is dropped. The member id is compared with
    // the client as stored, before the PRO code replaces it; with an empty member id nobody is
    // excluded.
    const auto kept = [&](const OpeningRow& row) {
        return !row.quantity.isZero() &&
               !(rebuild.excludePro && !rebuild.memberId.isEmpty() && row.client == rebuild.memberId);
    };
    if (rebuild.loadedRows != nullptr) {
        rows.reserve(rebuild.loadedRows->size());
        for (std::size_t i = 0; i < rebuild.loadedRows->size(); ++i) {
            const OpeningRow& row = (*rebuild.loadedRows)[i];
            // The loaded rows were collected before deleteExpiring ran on the table, so those
            // expiring on the loaded date have to be left out here as well.
            if (row.expiry != rebuild.loadedDate && kept(row)) rows.push_back(&row);
        }
    }
    {
        // With loaded rows the table gives just the other dates, otherwise the loaded date would
        // be written twice. The NULL test is needed because PDATE <> :day is not true for a row
        // without a date.
        const bool others = rebuild.loadedRows != nullptr;
        db::Query positions(
            db_,
            QStringLiteral("SELECT INSTRUMENT_TYPE, SYMBOL, EXPIRY_DATE, STRIKE_PRICE, OPTIONTYPE, CONTNAME,"
                           " POSTEXAS_LONGQTY, POSTEXAS_SHORTQTY, SETTPRICE, CLIENTCD FROM sysadm.position") +
                (others ? QStringLiteral(" WHERE PDATE <> :day OR PDATE IS NULL") : QString()));
        positions.exactNumbers();
        if (others) positions.bind(kDay, rebuild.loadedDate);
        positions.exec();
        while (positions.next()) {
            // A missing quantity counts as 0: long 75 with no short quantity gives 75, and short
            // 75 with no long quantity gives -75.
            OpeningRow row{positions.text(0),
                           positions.text(1),
                           positions.date(2),
                           positions.decimal(3),
                           positions.text(4),
                           positions.text(5),
                           positions.decimal(6).valueOr(0) - positions.decimal(7).valueOr(0),
                           positions.decimal(8),
                           positions.text(9),
                           core::Decimal::null(),
                           QString()};
            if (kept(row)) rows.push_back(&read.emplace_back(std::move(row)));
        }
    }
    // Client and symbol order (the code points of the texts) gives the serial numbers, rows of one
    // client and symbol in the order they came. An exchange file comes in client order: then only
    // each client's rows are sorted, which orders them as the sort of the whole would.
    const auto bySymbol = [](const OpeningRow* a, const OpeningRow* b) {
        return a->symbol.compare(b->symbol) < 0;
    };
    const auto byClient = [](const OpeningRow* a, const OpeningRow* b) {
        return a->client.compare(b->client) < 0;
    };
    // Clients A, A, B pass this test and each group is sorted by symbol. If rows of another date
    // follow with A again, the test fails and the whole list is sorted.
    if (std::is_sorted(rows.begin(), rows.end(), byClient)) {
        for (auto first = rows.begin(); first != rows.end();) {
            const auto last = std::find_if(first + 1, rows.end(), [&](const OpeningRow* row) {
                return row->client != (*first)->client;
            });
            // Has to be a stable sort: rows with the same client and symbol keep their order, the
            // loaded ones ahead of those read from the table.
            std::stable_sort(first, last, bySymbol);
            first = last;
        }
    } else {
        std::stable_sort(rows.begin(), rows.end(), [](const OpeningRow* a, const OpeningRow* b) {
            const int client = a->client.compare(b->client);
            return client != 0 ? client < 0 : a->symbol.compare(b->symbol) < 0;
        });
    }

    // Created only now because the number of rows must be known to take the sequence values, and
    // because the queries above need the connection.
    OpeningWriter writer(db_, rebuild.businessDate, qint64(rows.size()));
    for (const OpeningRow* row : rows) {
        // The settings row's member id stands for the PRO code; options take the previous close.
        const QString& client =
            !settingsMember.isEmpty() && row->client == settingsMember ? rebuild.proCode : row->client;
        const core::Decimal* price = &row->price;
        if (row->contract.startsWith(QLatin1String("OPT"))) {
            // A negative index means no close was found, and the settlement price stays. With a
            // settlement price of 12.5 and a close of 14, the option is written at 14 in both
            // TRADEPRICE and NETPRICE, as its net price is null.
            const int at = closes.at(keyOf(row->contract, row->optionType, row->strike));
            if (at >= 0) price = &closes[at];
        }
        writer.add(*row, client, *price);
    }
    return writer.finish();
}

bool PositionStore::hasOpeningPositions(const QDate& tradeDate) {
    return db_
        .scalar(
            QStringLiteral("SELECT 1 FROM sysadm.fotrnmast WHERE TRADESTATUS = '13' AND TRADE_DATE = :day"),
            {{kDay, tradeDate}})
        .isValid();
}

// Each valid argument narrows the delete. An invalid date does not mean no rows but every date, so
// a caller working on one date must check it first.
int PositionStore::deleteOpeningPositions(const QDate& tradeDate, const QString& symbol) {
    QString statement = QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE TRADESTATUS = '13'");
    db::Binds binds;
    if (tradeDate.isValid()) {
        statement += QStringLiteral(" AND TRADE_DATE = :day");
        binds.append({kDay, tradeDate});
    }
    if (!symbol.isEmpty()) {
        statement += QStringLiteral(" AND SYMBOL = :symbol");
        binds.append({QStringLiteral(":symbol"), symbol});
    }
    return db_.exec(statement, binds);
}

qint64 PositionStore::writeOpeningPositions(const QDate& tradeDate, const std::vector<OpeningRow>& rows,
                                            std::optional<qint64> fixedSerial) {
    OpeningWriter writer(db_, tradeDate, qint64(rows.size()), fixedSerial);
    for (const OpeningRow& row : rows) writer.add(row);
    return writer.finish();
}

PositionStore::OpeningWriter::OpeningWriter(db::Database& db, const QDate& tradeDate, qint64 rows,
                                            std::optional<qint64> fixedSerial)
    : tradeDate_(tradeDate), fixedSerial_(fixedSerial) {
    // The sequence values of the whole set in one round trip, before the load takes the
    // connection, in the order of the rows.
    if (!fixedSerial) serials_ = functions::NextSequenceValues(db, rows);
    // The columns stand in the order in which add appends its values; change both together.
    insert_ = std::make_unique<db::BulkInserter>(
        db, QStringLiteral("sysadm.fotrnmast"),
        QStringList{"TRADE_DATE", "TRADESTATUS", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE",
                    "OPTIONTYPE", "SECURITYNAME", "BOOKTYPE", "BOOKTYPENAME", "MKT_TYPE", "TRN_QTY",
                    "TRADEPRICE", "NETPRICE", "CLIENTCODE", "OPENCLOSFLAG", "TRN_BROK", "TRN_SLNO",
                    "ORGCLIENTID"});
}

PositionStore::OpeningWriter::~OpeningWriter() = default;

void PositionStore::OpeningWriter::add(const OpeningRow& row) {
    add(row, row.client, row.price);
}

// The client and price given here replace the row's own, which lets the rebuild swap them without
// copying the row.
void PositionStore::OpeningWriter::add(const OpeningRow& row, const QString& client,
                                       const core::Decimal& price) {
    // Tested before the first value is appended, so no half row is left in the load. A writer made
    // for 3 rows throws on the fourth; with a fixed serial there is no limit.
    if (!fixedSerial_ && next_ >= serials_.size())
        throw db::DbError(QStringLiteral("More opening positions than sequence values taken for them."));
    static const QString status = QStringLiteral("13");
    static const QString book = QStringLiteral("RL");
    static const QString market = QStringLiteral("01");
    static const QString open = QStringLiteral("OPEN");
    insert_->date(tradeDate_)
        .text(status)
        .text(row.instrumentType)
        .text(row.symbol)
        .date(row.expiry)
        .decimal(row.strike)
        .text(row.optionType)
        .text(row.contract)
        .text(book)
        .text(book)
        .text(market)
        .decimal(row.quantity)
        .decimal(price)
        .decimal(row.netPrice.isNull() ? price : row.netPrice)
        .text(client)
        .text(open)
        .integer(0)
        .integer(fixedSerial_ ? *fixedSerial_ : serials_[next_++])
        .text(row.orgClientId);
    insert_->endRow();
}

// Closes the load and returns the row count, which the back-office import reports as its records.
qint64 PositionStore::OpeningWriter::finish() {
    return insert_->finish();
}

}  // namespace positions::ps03
