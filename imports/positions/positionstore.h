#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/chunkedvector.h"
#include "core/db/database.h"
#include "imports/positions/ps03file.h"

// The SQL of the exchange position import: sysadm.position, the opening positions of
// sysadm.fotrnmast, the closing prices they are repriced at, the settings row's member id and
// the sequence. Every function runs inside the caller's transaction and throws db::DbError.
namespace db {
class BulkInserter;
}  // namespace db

namespace positions::ps03 {

// One opening position (a '13' row of sysadm.fotrnmast): what its row holds besides the fixed
// columns. From a position row: the net quantity POSTEXAS_LONGQTY - POSTEXAS_SHORTQTY at its
// SETTPRICE.
struct OpeningRow {
    QString instrumentType;
    QString symbol;
    QDate expiry;
    core::Decimal strike;
    QString optionType;
    QString contract;
    core::Decimal quantity;
    core::Decimal price;  // TRADEPRICE, and NETPRICE unless netPrice says otherwise
    QString client;
    // NETPRICE where it is not the price (NULL: the price).
    core::Decimal netPrice = core::Decimal::null();
    QString orgClientId;  // ORGCLIENTID; empty is NULL
};
OpeningRow openingRowOf(const PositionLine& line);

class PositionStore {
public:
    explicit PositionStore(db::Database& db) : db_(db) {}

    // Closing prices (FLAG 'C') of the day exist.
    bool hasClosingPrices(const QDate& day);
    bool hasPositions(const QDate& positionDate);
    int deletePositions(const QDate& positionDate);
    // Positions in contracts that expire on the day.
    int deleteExpiring(const QDate& day);
    void insertPositions(const std::vector<PositionLine>& lines);

    // Writes lines into sysadm.position one by one while the load is open (finish() ends it).
    class PositionWriter {
    public:
        explicit PositionWriter(db::Database& db);
        ~PositionWriter();
        void add(const PositionLine& line);
        qint64 finish();

    private:
        std::unique_ptr<db::BulkInserter> insert_;
    };

    // Every opening position of the system replaced by one per position of sysadm.position whose
    // net quantity is not 0 (see the .cpp). Returns the rows written.
    struct Rebuild {
        QDate businessDate;
        QDate previousClosDate;
        QString proCode;
        QString memberId;  // gMemberId
        bool excludePro = false;
        // What the rebuild needs of the lines just stored for loadedDate, taken from here rather
        // than read back (those expiring on that date are passed over, as they were deleted);
        // none: every row from the table.
        QDate loadedDate;
        const core::ChunkedVector<OpeningRow>* loadedRows = nullptr;
    };
    qint64 rebuildOpeningPositions(const Rebuild& rebuild);

    // Opening positions: whether the date has any; deleting those of one date (of every date when
    // the date is invalid), of one symbol only when one is named.
    bool hasOpeningPositions(const QDate& tradeDate);
    int deleteOpeningPositions(const QDate& tradeDate = {}, const QString& symbol = {});
    // Writes the rows, in their order, as opening positions dated tradeDate: each with the next
    // value of the sequence as TRN_SLNO, or every one with `fixedSerial`. Returns the rows written.
    qint64 writeOpeningPositions(const QDate& tradeDate, const std::vector<OpeningRow>& rows,
                                 std::optional<qint64> fixedSerial = std::nullopt);

    // The same one row at a time while the load is open (finish() ends it), for rows read as they
    // are stored: the sequence values of `rows` rows are taken first, in one round trip.
    class OpeningWriter {
    public:
        OpeningWriter(db::Database& db, const QDate& tradeDate, qint64 rows,
                      std::optional<qint64> fixedSerial = std::nullopt);
        ~OpeningWriter();
        // Throws db::DbError, also for a row beyond the `rows` announced.
        void add(const OpeningRow& row);
        // The row under another client code and price (TRADEPRICE, and NETPRICE unless the row
        // has its own).
        void add(const OpeningRow& row, const QString& client, const core::Decimal& price);
        qint64 finish();

    private:
        QDate tradeDate_;
        std::optional<qint64> fixedSerial_;
        std::vector<qint64> serials_;
        std::size_t next_ = 0;
        std::unique_ptr<db::BulkInserter> insert_;
    };

private:
    db::Database& db_;
};

}  // namespace positions::ps03
