#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/database.h"

// The terminal user-id table SYSADM.FOBRANCHFILE as the "UserID Maintenance" window keeps it:
// mapping rows (RECORDTYPE null: a terminal user id, optionally narrowed to a CTCL id or to a
// client code as the trade file writes it, mapped to a client and a pro client), the lists of
// accepted user ids ('A') and client codes ('V') that switch the trade import's filters on, and
// two kinds of rows only this window reads ('P', 'M').
//
// The trade validation gives a trade the client of the one mapping row that matches it; two rows
// matching one trade in one of its statements stop it. A save never leaves such a pair: a new
// mapping row with the key of a stored one (user id without leading zeros, CTCL id and prefix,
// an empty one equal to an empty one) updates that row, and a row that would share trades with
// another in any other way is refused, naming the other row.
namespace positions::userids {

// The kind of row, by the option chosen in the window.
enum class RowKind {
    Mapping,       // "Branch Id": RECORDTYPE null
    ValidBranch,   // "Valid Branch/TM": 'A'
    ValidCode,     // "Valid Code": 'V'
    ClientPrefix,  // "Prefix In ClientCode": 'P'
    MarginPrefix,  // "Prefix For Margin File": 'M'
};

// The RECORDTYPE of the kind: empty for a mapping row.
QString recordType(RowKind kind);

// What each entry box is for a kind of row.
struct BoxStates {
    bool clientEnabled = true;
    bool proClientEnabled = true;
    bool brokerEnabled = true;
    bool clientEmptied = false;  // Client Code and PRO CLIENT are emptied when chosen
};
BoxStates boxStates(RowKind kind);

// The entry boxes as typed.
struct Entry {
    RowKind kind = RowKind::Mapping;
    QString userId;
    QString clientCode;
    QString name;
    QString proClient;
    QString brokerCode;
    QString ctclId;
    QString prefix;
    QString rowId;  // the row picked in the list; empty for a new row
    bool ctclChecked = true;
};

// What the boxes show for a user id that has rows of the kind (showdata).
struct Shown {
    QString clientCode;
    QString proClient;
    QString name;  // the client's name from the client master
    QString brokerCode;
    QString prefix;
};

// The field the list is searched by.
enum class SearchField { NeatId, CtclId, ProCode, ClientCode };

// Columns of the list (Grid1), ROW_ID the hidden key.
namespace column {
constexpr int kNeatId = 0;
constexpr int kCtclId = 1;
constexpr int kClientCode = 2;
constexpr int kProCode = 3;
constexpr int kName = 4;
constexpr int kRowId = 5;
constexpr int kPrefix = 6;
constexpr int kCount = 7;
}  // namespace column

// The rows the list shows at least.
constexpr int kListRows = 14;

class UserIdStore {
public:
    explicit UserIdStore(db::Database& db) : db_(db) {}

    // The user id's first row of the kind (by ROW_ID), for the boxes; none when it has none or the
    // kind shows nothing ('A', 'V'). Throws db::DbError.
    std::optional<Shown> show(RowKind kind, const QString& userId);

    // Saves the entry by its kind, in one transaction: "Branch ID Details Saved Successfully", or
    // the refusal of a box its column does not take (longer than the column, or holding a control
    // character: the message names the box) or of a mapping row that would share trades with
    // another under the CTCL setting (`ctclIdPara`), with nothing written. An entry without a
    // user id changes nothing: "User Id is Missing!". Throws db::DbError (rolled back).
    core::Outcome save(const Entry& entry, const QString& ctclIdPara);

    // Deletes the rows of the entry's user id and kind, a mapping row only where it agrees with
    // every box that is not blank (and with the CTCL id box as typed while it is ticked):
    // "Branch ID Details Deleted Sucessfully". Throws db::DbError.
    core::Outcome remove(const Entry& entry);

    // The mapping rows whose field begins with the text (upper and lower case alike; an empty
    // text lists them all), by ROW_ID, as the list's columns. Throws db::DbError.
    QList<QVariantList> list(SearchField field, const QString& text);

    // The stored row described for a message: "user id 12, CTCL id 1234, client A1".
    QString describe(qint64 rowId);

private:
    db::Database& db_;
};

}  // namespace positions::userids
