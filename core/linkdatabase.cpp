/*
 * Finds a link profile's connection settings and opens its database, turning a missing name, an
 * unknown profile and a database error into LinkUnavailable.
 */
#include "core/linkdatabase.h"

#include "core/db/dberror.h"

namespace core {

std::unique_ptr<db::Database> openLinkDatabase(const AppSettings& settings, const QString& profile,
                                               const QString& what, db::Database::Schemas schemas,
                                               const QString& defaultUser) {
    db::ConnectionSettings connection;
    // The trimming serves this test only: the profile is looked up with its spaces as given.
    if (profile.trimmed().isEmpty())
        throw LinkUnavailable(QStringLiteral("%1: no link profile is named.").arg(what));
    if (!settings.linkProfile(profile, &connection, defaultUser))
        throw LinkUnavailable(QStringLiteral("%1 (link profile %2) is not configured.").arg(what, profile));
    // Only a DbError becomes LinkUnavailable; another exception passes through unchanged.
    try {
        return db::Database::open(connection, {}, schemas);
    } catch (const db::DbError& e) {
        // The driver's text never holds the password (Database::open's promise).
        throw LinkUnavailable(
            QStringLiteral("%1 (link profile %2) cannot be opened: %3").arg(what, profile, e.driverText()));
    }
}

}  // namespace core
