#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/db/database.h"

namespace monitor {

// What the trade validation needs from the main window and the settings.
struct TradeValidationRequest {
    QDate businessDate;       // gCurDate: names the day table and the day of the clean-ups
    bool userIdWise = false;  // Main.Check1 "UserID wise Import": map client codes
    QString ctclIdPara;       // gCtclIdPara: "" or "1", "2", "3" (any other matches no CTCL id)
    QString proCode;          // gProCode: client code of unmapped trades on the member's own account
};

// A row that the validation deleted from the day table (a modified trade, or a trade that a
// modification replaces), with what the import's duplicate test knows it by.
struct RemovedDayRow {
    qint64 rowId = 0;
    QString tradeNo;
    QString orderNo;
    std::optional<double> quantity;  // TRN_QTY; none when NULL
    QString tradeTime;
};

struct TradeValidationResult {
    qint64 posted = 0;             // rows copied into sysadm.fotrnmast
    qint64 marked = 0;             // day-table rows marked posted ('17' rows included)
    qint64 clientsAdded = 0;       // new rows of the client master
    QList<RemovedDayRow> removed;  // rows deleted from the day table
};

// Two rows of the user-id mapping that one trade would match in the same mapping statement.
struct MappingClash {
    qint64 row = 0;    // ROW_ID of the row looked at
    qint64 other = 0;  // ROW_ID of the other row
};

// The validation stops because one trade matches several rows of the user-id mapping.
class TradeValidationError : public std::runtime_error {
public:
    explicit TradeValidationError(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Main.DoValidate: turns the rows of the day table that are not yet posted (IMP_FLAG null) into
// trades of sysadm.fotrnmast. It marks futures, lets modified trades ('12') replace the trades
// they modify, gives each trade its client code (through the user-id mapping
// SYSADM.FOBRANCHFILE when the import is user-id wise), copies the rows into the trade table,
// marks them posted and adds unknown client codes to the client master.
//
// Runs in one transaction (a savepoint inside the caller's, so an import and its validation
// stand or fall together): a failure leaves nothing half-posted and a row is never posted twice.
// Throws db::DbError, or TradeValidationError when two mapping rows match one trade.
class TradeValidator {
public:
    explicit TradeValidator(db::Database& db) : db_(db) {}

    TradeValidationResult DoValidate(const TradeValidationRequest& request);

    // The same for a day table that the calling import made in the running transaction and
    // filled with `rows` rows written as the validation leaves them (CLIENTCODE the file's
    // client code, OPTIONTYPE 'FX' for futures) and already marked posted (IMP_FLAG 'Y'): every
    // row of the table is still to be posted. The end state is the one DoValidate reaches from
    // the same rows unmarked, without rewriting every row of a new day to mark it.
    TradeValidationResult DoValidateNewTable(const TradeValidationRequest& request, qint64 rows);

    // Which CTCL-id matching a setting chooses: 1 whole CTCL id and user id, 2 the first 12
    // characters of the CTCL id alone, 3 the first 12 characters and the user id; 0 none.
    static int ctclMode(const QString& ctclIdPara);

    // The first row among `rows` of the user-id mapping (a condition on its ROW_ID, BRANCHCODE,
    // CTCLID or PREFIX, its values in `binds`) that one trade would match together with
    // another mapping row in one of the mapping statements a user-id wise validation runs under
    // the CTCL setting `ctclIdPara`: the pair that would stop the validation, found before it is
    // stored for good. Rows are taken in ROW_ID order; none when every one of them is alone.
    // Throws db::DbError.
    static std::optional<MappingClash> firstMappingClash(db::Database& db, const QString& ctclIdPara,
                                                         const QString& rows, const db::Binds& binds = {});

private:
    db::Database& db_;
};

}  // namespace monitor
