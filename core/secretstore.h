#pragma once

#include <QString>

namespace core {

// Secrets the program keeps out of the database (a gateway's password): in the local settings
// file, which only the user may read, one section per kind of secret and one entry per name. A
// secret is never logged or shown; what reads one hands it only to where it is used.
class SecretStore {
public:
    // The secrets of `section` in the settings file at `filePath` (empty: the program's file).
    explicit SecretStore(QString section, QString filePath = {});

    // The secret of that name; empty when none is kept.
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& secret);
    void remove(const QString& name);

    // The file every store made without a path uses (tests point it at a file of their own);
    // empty: the program's settings file.
    static void setDefaultFilePath(const QString& filePath);

private:
    QString key(const QString& name) const;
    QString filePath() const;

    QString section_;
    QString filePath_;
};

}  // namespace core
