/*
 * Turns one filter value into the SQL text that stands for it; only the name enters that text,
 * while the value travels through the transaction setting or the appended bind.
 */
#include "positions/greeks/filtervalue.h"

#include "core/db/rowreader.h"

namespace positions::greeks {

QString filterValue(db::Database& db, const QString& name, const QString& value, db::Binds& binds) {
    if (db.backend() == db::Backend::Postgres) {
        const QString setting = QStringLiteral("brenit.greeks_") + name;
        db::setTransactionSetting(db, setting, value);
        return QStringLiteral("current_setting('") + setting + QStringLiteral("')");
    }
    const QString placeholder = QLatin1Char(':') + name;
    binds.append({placeholder, value});
    return placeholder;
}

}  // namespace positions::greeks
