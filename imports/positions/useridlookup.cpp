/*
 * Describes the query and grid for one kind of user-id row without running anything against the
 * database.
 */
#include "imports/positions/useridlookup.h"

namespace positions::userids {

core::LookupDefinition userIdLookup(RowKind kind) {
    core::LookupDefinition d;
    d.name = QStringLiteral("useridhelp");
    d.caption = QStringLiteral("Branch UserId List");
    d.label = QStringLiteral("Search");
    d.gridName = QStringLiteral("DataGrid1");
    d.columns = {{QStringLiteral("UserId")},
                 {QStringLiteral("A/c Code"), 700},
                 {QStringLiteral("Type")},
                 {QStringLiteral("ProClient")}};
    d.select = QStringLiteral("SELECT BRANCHCODE, CLIENTID, RECORDTYPE, PROCLIENT FROM sysadm.FOBRANCHFILE");
    // Mapping rows hold NULL in RECORDTYPE, which no equality matches, so they get a condition
    // without a bind; the other kinds bind their letter from recordType(), for example 'V'.
    if (kind == RowKind::Mapping) {
        d.conditions << QStringLiteral("RECORDTYPE IS NULL");
    } else {
        d.conditions << QStringLiteral("RECORDTYPE = :type");
        d.binds << std::pair{QStringLiteral(":type"), QVariant(recordType(kind))};
    }
    d.searchColumn = QStringLiteral("BRANCHCODE");
    d.orderBy = QStringLiteral("ROW_ID");
    return d;
}

}  // namespace positions::userids
