#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "core/db/connectionsettings.h"

namespace core {

// The local settings file (INI, in the user's configuration folder, readable by the user
// only): how to reach the database, the named link profiles, and the site's paths and codes,
// which differ from one site to the next and so are not built into the program. The program's
// own settings live in the database row sysadm.parameter, not here.
//
// BRENIT_DATA_DIR (an embedded database folder) and BRENIT_DB_URL ("postgresql://..." or
// "sqlite:/folder") in the environment take precedence over the file's connection.
class AppSettings {
public:
    static QString defaultFilePath();
    static QString defaultDataDir();

    explicit AppSettings(const QString& filePath = defaultFilePath());
    ~AppSettings();

    QString filePath() const;

    // The program's connection: the file's, then the environment's overrides.
    db::ConnectionSettings connection() const;
    void setConnection(const db::ConnectionSettings& settings);

    // A named connection profile for another database reached "over a link" (the back-office
    // link, the currency database). False when no profile of that name is configured; the name
    // only selects among configured profiles.
    // `defaultUser`, when given, is the login of a profile that names none.
    bool linkProfile(const QString& name, db::ConnectionSettings* out, const QString& defaultUser = {}) const;
    void setLinkProfile(const QString& name, const db::ConnectionSettings& settings);
    // The name of the currency segment's link profile: links/currencyProfile (default
    // DORNAVEL).
    QString currencyLinkProfile() const;
    // The clearing corporation's public web site whose published lists the desk opens in the
    // browser: web/clearingSite (default https://www.nseindia.com), without a trailing slash.
    QString clearingSite() const;

    // Folder for the files the program writes (exports, report text); created on demand.
    QString outputFolder() const;
    // Program file of the broadcast receiver started by "B Start".
    QString receiverProgram() const;
    // The PostgreSQL dump program the database backup runs (default: pg_dump on the PATH).
    QString pgDumpProgram() const;
    // The system-information program the About window starts; empty when none is configured.
    QString systemInfoProgram() const;
    // The site's print command the report windows' "Dos Print" starts with the report text
    // file as its only argument; empty when none is configured.
    QString printCommand() const;

    QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Writes the file and keeps it readable by the user only.
    void sync();

private:
    static db::ConnectionSettings readConnection(const QSettings& settings, const QString& group);
    static void writeConnection(QSettings& settings, const QString& group,
                                const db::ConnectionSettings& connection);

    std::unique_ptr<QSettings> settings_;
};

}  // namespace core
