#pragma once

#include <QString>
#include <QVariantList>
#include <optional>

#include "core/db/database.h"

namespace sms {

// The desk's own fields of a client in SYSADM.PARTYMST, as the client master edits them.
struct ClientRecord {
    QString code;           // PAR_CODE
    QString name;           // PAR_NAME
    QString branch;         // BRANCHIND
    QString group;          // GROUPCLIENT
    QString email;          // EMAILNO
    QString mobile;         // MOBILENOS
    QString smsEnable;      // SMS_ENABLE: "Y", "N" or empty
    QString limit;          // CLLIMIT as text; empty: none
    bool foActive = false;  // FO_ACTIVE 'Y'
};

// Which clients the list shows besides the search.
enum class ClientFilter { All, WithoutBranch, WithoutGroup };

// The statements of the client master on SYSADM.PARTYMST; every value bound.
class ClientStore {
public:
    static constexpr int kListLimit = 100;

    explicit ClientStore(db::Database& db) : db_(db) {}

    // Adds SMS_ENABLE and CLLIMIT where the table lacks them.
    void prepareColumns();
    // At most 100 clients in code order: code, name, branch, group, mobile, e-mail, SMS flag ("N"
    // for none) and limit. A search text matches the start of the code (or the name), blind to
    // case; "%" and "_" in it are plain characters.
    QList<QVariantList> list(const QString& search, bool byName, ClientFilter filter);
    std::optional<ClientRecord> load(const QString& code);
    // Writes the nine fields of the client, adding the client when the code is new; the other
    // columns keep their values (a new client's take the table's defaults). One transaction.
    void save(const ClientRecord& client);
    void remove(const QString& code);
    // Copies each client's mobile number from the client master of the database of the link
    // profile; clients the other database does not hold keep theirs. Returns the clients changed.
    int copyMobiles(db::Database& linked);

private:
    db::Database& db_;
};

// What Save refuses, in order: "Code is Missing", "Client Name is Missing", "Branch is Missing",
// then a limit that is no number ("Limit must be a number"); each under "Validate". The index of
// the field at fault (0 code, 1 name, 2 branch, 3 limit) comes with it.
struct ClientProblem {
    QString text;
    int field = 0;
};
std::optional<ClientProblem> checkClient(const ClientRecord& client);

}  // namespace sms
