#pragma once

#include "core/lookups.h"
#include "imports/positions/useridstore.h"

namespace positions::userids {

// "Branch UserId List": the rows of one kind of the terminal user-id table (user id, client code,
// record type, pro client), in the order they were written. It only shows them: the maintenance
// window takes nothing from it.
core::LookupDefinition userIdLookup(RowKind kind);

}  // namespace positions::userids
