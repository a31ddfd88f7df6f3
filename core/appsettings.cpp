/*
 * Reads and writes the site's connections, paths and codes through one QSettings object over an
 * INI file. The main connection sits under database/ and a link profile under links/ plus its
 * name. Both go through the same pair, readConnection and writeConnection, which must therefore
 * agree on keys and units. Environment overrides are laid only over what connection() returns. The
 * setters change the QSettings object; sync() brings the changes to disk and sets the file's
 * permissions.
 */
#include "core/appsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace core {

namespace {
const QString kDefaultPassword = QStringLiteral("tulipxo");
}

// An empty standard location falls back to .config in the home folder. Only the path is worked out
// here; sync() makes the folder.
QString AppSettings::defaultFilePath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config");
    return QDir(folder).filePath(QStringLiteral("brenit/brenit.ini"));
}

QString AppSettings::defaultDataDir() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(folder).filePath(QStringLiteral("brenit"));
}

AppSettings::AppSettings(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

AppSettings::~AppSettings() = default;

QString AppSettings::filePath() const {
    return settings_->fileName();
}

// The settings are const here, so the keys are built with a prefix: beginGroup() would change the
// object. The group "links/x" gives links/x/dataDir, for example.
db::ConnectionSettings AppSettings::readConnection(const QSettings& s, const QString& group) {
    db::ConnectionSettings c;
    const QString prefix = group + QLatin1Char('/');
    const QString backend =
        s.value(prefix + QStringLiteral("backend"), QStringLiteral("sqlite")).toString().toLower();
    // Case does not matter and both spellings select PostgreSQL; other text, a mistyped name
    // included, gives SQLite.
    c.backend = backend == QLatin1String("postgres") || backend == QLatin1String("postgresql")
                    ? db::Backend::Postgres
                    : db::Backend::Sqlite;
    c.dataDir = s.value(prefix + QStringLiteral("dataDir"), defaultDataDir()).toString();
    c.host = s.value(prefix + QStringLiteral("host"), c.host).toString();
    c.port = s.value(prefix + QStringLiteral("port"), c.port).toInt();
    c.database = s.value(prefix + QStringLiteral("database"), c.database).toString();
    c.user = s.value(prefix + QStringLiteral("user"), c.user).toString();
    c.password = s.value(prefix + QStringLiteral("password"), kDefaultPassword).toString();
    c.options = s.value(prefix + QStringLiteral("options"), c.options).toString();
    c.serviceAlias = s.value(prefix + QStringLiteral("serviceAlias"), c.serviceAlias).toString();
    bool ok = false;
    // The file holds seconds and the struct milliseconds: 30 becomes 30000. A missing key, text
    // that is no number, zero or a negative number leaves the struct's own default.
    const int lockSeconds = s.value(prefix + QStringLiteral("schemaLockTimeout")).toInt(&ok);
    if (ok && lockSeconds > 0) c.schemaLockTimeoutMs = lockSeconds * 1000;
    return c;
}

// beginGroup() and endGroup() must stay paired: the QSettings object lives on, and a group left
// open would be put before the keys of later calls.
void AppSettings::writeConnection(QSettings& s, const QString& group, const db::ConnectionSettings& c) {
    s.beginGroup(group);
    s.setValue(QStringLiteral("backend"),
               c.backend == db::Backend::Postgres ? QStringLiteral("postgres") : QStringLiteral("sqlite"));
    s.setValue(QStringLiteral("dataDir"), c.dataDir);
    s.setValue(QStringLiteral("host"), c.host);
    s.setValue(QStringLiteral("port"), c.port);
    s.setValue(QStringLiteral("database"), c.database);
    s.setValue(QStringLiteral("user"), c.user);
    // The default password is not written out; another one is kept in this user-only file.
    if (c.password == kDefaultPassword)
        s.remove(QStringLiteral("password"));
    else
        s.setValue(QStringLiteral("password"), c.password);
    s.setValue(QStringLiteral("options"), c.options);
    s.setValue(QStringLiteral("serviceAlias"), c.serviceAlias);
    // A timeout equal to the default is removed, not just skipped, or an older value would stay in
    // the file and come back on the next read. Others are cut to whole seconds: 2500 ms is stored
    // as 2, and 400 ms as 1, since readConnection ignores a 0.
    if (c.schemaLockTimeoutMs == db::ConnectionSettings().schemaLockTimeoutMs)
        s.remove(QStringLiteral("schemaLockTimeout"));
    else
        s.setValue(QStringLiteral("schemaLockTimeout"), std::max(1, c.schemaLockTimeoutMs / 1000));
    s.endGroup();
}

db::ConnectionSettings AppSettings::connection() const {
    db::ConnectionSettings c = readConnection(*settings_, QStringLiteral("database"));
    const QString dataDir = qEnvironmentVariable("BRENIT_DATA_DIR");
    // A data folder also switches the backend to SQLite, whatever the file says.
    if (!dataDir.isEmpty()) {
        c.backend = db::Backend::Sqlite;
        c.dataDir = dataDir;
    }
    // Applied last, so the URL is laid over the data folder when both variables are set.
    const QString url = qEnvironmentVariable("BRENIT_DB_URL");
    if (!url.isEmpty()) db::ConnectionSettings::fromUrl(url, &c);
    return c;
}

// Stores what it is given. A value from connection() may carry environment overrides, and passing
// it back here would put them into the file.
void AppSettings::setConnection(const db::ConnectionSettings& settings) {
    writeConnection(*settings_, QStringLiteral("database"), settings);
}

// The backend key marks a profile as configured; writeConnection always writes it. Names are
// trimmed and lowercased here as in setLinkProfile, so " Abc " finds links/abc. When the result is
// false, `out` is left untouched.
bool AppSettings::linkProfile(const QString& name, db::ConnectionSettings* out,
                              const QString& defaultUser) const {
    if (name.trimmed().isEmpty()) return false;
    const QString group = QStringLiteral("links/") + name.trimmed().toLower();
    if (!settings_->contains(group + QStringLiteral("/backend"))) return false;
    *out = readConnection(*settings_, group);
    // The file is asked, not out->user, because readConnection has already filled in a default
    // there. A user key that is present but empty counts as named.
    if (!defaultUser.isEmpty() && !settings_->contains(group + QStringLiteral("/user")))
        out->user = defaultUser;
    return true;
}

void AppSettings::setLinkProfile(const QString& name, const db::ConnectionSettings& settings) {
    writeConnection(*settings_, QStringLiteral("links/") + name.trimmed().toLower(), settings);
}

QString AppSettings::currencyLinkProfile() const {
    return settings_->value(QStringLiteral("links/currencyProfile"), QStringLiteral("DORNAVEL")).toString();
}

QString AppSettings::clearingSite() const {
    QString site =
        settings_->value(QStringLiteral("web/clearingSite"), QStringLiteral("https://www.nseindia.com"))
            .toString();
    while (site.endsWith(QLatin1Char('/'))) site.chop(1);
    return site;
}

// Reading the folder also creates it, on each call. A failure of mkpath() is not reported here; it
// shows when a file is opened in the folder.
QString AppSettings::outputFolder() const {
    const QString folder = settings_
                               ->value(QStringLiteral("paths/outputFolder"),
                                       QDir(defaultDataDir()).filePath(QStringLiteral("output")))
                               .toString();
    QDir().mkpath(folder);
    return folder;
}

QString AppSettings::receiverProgram() const {
    return settings_->value(QStringLiteral("paths/receiverProgram"), QStringLiteral("Tickwell.exe"))
        .toString();
}

QString AppSettings::pgDumpProgram() const {
    return settings_->value(QStringLiteral("paths/pgDump"), QStringLiteral("pg_dump")).toString();
}

QString AppSettings::systemInfoProgram() const {
    return settings_->value(QStringLiteral("paths/systemInfoProgram")).toString();
}

QString AppSettings::printCommand() const {
    return settings_->value(QStringLiteral("paths/printCommand")).toString();
}

// Reaches any key of the file, those of the connections and profiles included.
QVariant AppSettings::value(const QString& key, const QVariant& defaultValue) const {
    return settings_->value(key, defaultValue);
}

void AppSettings::setValue(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
}

// QSettings also removes the keys below the given one, so "links/abc" drops that whole profile.
void AppSettings::remove(const QString& key) {
    settings_->remove(key);
}

// The folder has to exist before QFile can create the file in it.
void AppSettings::sync() {
    const QString path = settings_->fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::exists(path)) {
        // Made user-only before anything is written into it; later writes keep the permissions.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    settings_->sync();
    // Repeated after the write, which also narrows a file that existed before with wider
    // permissions.
    QFile::setPermissions(settings_->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace core
