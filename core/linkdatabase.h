#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

#include "core/appsettings.h"
#include "core/db/database.h"

// Another database reached "over a link" (the back office, the currency database, a branch's
// database): a named link profile of the settings file, never a name spliced into a statement.
namespace core {

// A link cannot be used: no profile of that name is configured, or its database does not open.
// The text names the profile and the reason, never the password.
class LinkUnavailable : public std::runtime_error {
public:
    explicit LinkUnavailable(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Opens the database of the named link profile. `what` names the database in the messages
// ("The back-office database"). An empty or unknown name, or a database that does not open,
// throws LinkUnavailable. Schemas::Prepare makes the sysadm and system schemas readable (on
// SQLite it attaches their files). `defaultUser`, when given, is the login of a profile that
// names none.
std::unique_ptr<db::Database> openLinkDatabase(const AppSettings& settings, const QString& profile,
                                               const QString& what = QStringLiteral("The linked database"),
                                               db::Database::Schemas schemas = db::Database::Schemas::Prepare,
                                               const QString& defaultUser = {});

}  // namespace core
