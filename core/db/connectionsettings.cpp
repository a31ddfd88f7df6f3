#include "core/db/connectionsettings.h"

#include <QUrl>
#include <QUrlQuery>
#include <ostream>

namespace db {

QString backendName(Backend backend) {
    return backend == Backend::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

void PrintTo(Backend backend, std::ostream* out) {
    *out << backendName(backend).toStdString();
}

bool ConnectionSettings::fromUrl(const QString& url, ConnectionSettings* out) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    ConnectionSettings result = *out;
    if (scheme == QLatin1String("sqlite")) {
        if (parsed.path().isEmpty()) return false;
        result.backend = Backend::Sqlite;
        result.dataDir = parsed.path();
        *out = result;
        return true;
    }
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) return false;
    result.backend = Backend::Postgres;
    if (!parsed.host().isEmpty()) result.host = parsed.host();
    if (parsed.port() > 0) result.port = parsed.port();
    const QString path = parsed.path();
    if (path.size() > 1) result.database = path.mid(1);
    if (!parsed.userName().isEmpty()) result.user = parsed.userName();
    if (!parsed.password().isEmpty()) result.password = parsed.password();
    const QUrlQuery query(parsed);
    if (query.hasQueryItem(QStringLiteral("host")))
        result.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("port"))) {
        bool ok = false;
        const int port = query.queryItemValue(QStringLiteral("port")).toInt(&ok);
        if (!ok) return false;
        result.port = port;
    }
    *out = result;
    return true;
}

QString ConnectionSettings::describe() const {
    if (backend == Backend::Sqlite) return QStringLiteral("SQLite database in %1").arg(dataDir);
    return QStringLiteral("PostgreSQL database %1 on %2:%3 as %4").arg(database, host).arg(port).arg(user);
}

}  // namespace db
