#pragma once

#include <QString>
#include <vector>

#include "core/db/database.h"
#include "monitor/refresh/changedclients.h"

namespace monitor {

// A condition that keeps the rows of some clients: the statement text (the client column
// compared with bound codes, NULL matched by IS NULL) and its binds.
struct ClientCondition {
    QString sql;
    db::Binds binds;
};

// The clients of `changed` (not everyone) as conditions on `column`, each naming at most
// `perStatement` codes, so that a statement stays within every backend's count of binds. No
// condition for no client.
std::vector<ClientCondition> clientConditions(const ChangedClients& changed, const QString& column,
                                              int perStatement = 500);

}  // namespace monitor
