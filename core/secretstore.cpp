/*
 * Reads, writes and removes named secrets as entries of one section of a settings file. Each call
 * works out the path anew and opens its own AppSettings on it, so a default path set later also
 * reaches stores already made without a path.
 */
#include "core/secretstore.h"

#include <QUrl>
#include <utility>

#include "core/appsettings.h"

namespace core {

namespace {
QString& defaultFilePath() {
    static QString path;
    return path;
}
}  // namespace

SecretStore::SecretStore(QString section, QString filePath)
    : section_(std::move(section)), filePath_(std::move(filePath)) {}

void SecretStore::setDefaultFilePath(const QString& filePath) {
    defaultFilePath() = filePath;
}

QString SecretStore::filePath() const {
    if (!filePath_.isEmpty()) return filePath_;
    if (!defaultFilePath().isEmpty()) return defaultFilePath();
    return AppSettings::defaultFilePath();
}

// A name of any characters as one key of the section.
QString SecretStore::key(const QString& name) const {
    // Encoding keeps a slash in a name from opening a further level: "a/b" in section S becomes
    // S/a%2Fb.
    return section_ + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString SecretStore::value(const QString& name) const {
    return AppSettings(filePath()).value(key(name)).toString();
}

void SecretStore::setValue(const QString& name, const QString& secret) {
    AppSettings settings(filePath());
    settings.setValue(key(name), secret);
    settings.sync();
}

void SecretStore::remove(const QString& name) {
    AppSettings settings(filePath());
    settings.remove(key(name));
    settings.sync();
}

}  // namespace core
