#include "monitor/startup.h"

#include <exception>

#include "core/clock.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/globals.h"
#include "core/schema/schemaupgrade.h"

namespace monitor::startup {

Result prepare(db::Database& db) {
    Result result;
    try {
        functions::gCurDate = dates::toText(core::Clock::current().today());
        // The tables are made ready first: on a new database the company row's table is one of
        // those the preparation creates.
        schema::PrepareDatabase(db);
        if (const std::optional<QString> company = functions::ReadCompanyName(db)) {
            result.caption = QStringLiteral("BRENIT ver 05.03.18 ( ") + *company + QStringLiteral(" )");
            functions::gCompanyName = *company;
        }
        result.controls = functions::LoadProgramSettings(db);
        result.outcome.changed = true;
    } catch (const std::exception& e) {
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        result.outcome.addMessage(dbError != nullptr ? dbError->message() : QString::fromUtf8(e.what()),
                                  QStringLiteral("Error"), msg::Icon::Information);
    }
    return result;
}

}  // namespace monitor::startup
