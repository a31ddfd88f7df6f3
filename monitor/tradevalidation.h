#pragma once

#include <QDate>
#include <QString>
#include <stdexcept>

#include "core/db/database.h"

// What the trade validation needs from the main window and the settings.
struct TradeValidationRequest {
    QDate businessDate;       // gCurDate: names the day table and the day of the clean-ups
    bool userIdWise = false;  // Main.Check1 "UserID wise Import": map client codes
    QString ctclIdPara;       // gCtclIdPara: "" or "1", "2", "3" (any other matches no CTCL id)
    QString proCode;          // gProCode: client code of unmapped trades on the member's own account
};

struct TradeValidationResult {
    qint64 posted = 0;        // rows copied into sysadm.fotrnmast
    qint64 marked = 0;        // day-table rows marked posted ('17' rows included)
    qint64 clientsAdded = 0;  // new rows of the client master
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

    // Which CTCL-id matching a setting chooses: 1 whole CTCL id and user id, 2 the first 12
    // characters of the CTCL id alone, 3 the first 12 characters and the user id; 0 none.
    static int ctclMode(const QString& ctclIdPara);

private:
    db::Database& db_;
};
