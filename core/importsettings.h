#pragma once

#include <QString>
#include <optional>

#include "core/db/database.h"

// The file settings of the online import windows, one row per file type in sysadm.impfiles:
// "TRADE" (the file to import and how often, in minutes) and "NETPOS" (how often the net
// position shows, in minutes). The minutes column holds one digit.
namespace core::importsettings {

inline const QString kTrade = QStringLiteral("TRADE");
inline const QString kNetPos = QStringLiteral("NETPOS");
inline constexpr int kPathLength = 100;

struct Setting {
    QString path;     // empty when NULL
    QString minutes;  // the whole number as text, empty when NULL
};

// The row of that file type; none when the table has no such row.
std::optional<Setting> read(db::Database& db, const QString& fileType);

// Why the minutes or the path cannot be saved, naming the field by its caption (`field`); empty
// when they can: minutes a whole number from 0 to 9, a path of at most 100 characters.
QString checkMinutes(const QString& minutes, const QString& field);
QString checkPath(const QString& path, const QString& field);

// Writes the row of the file type in one transaction: the existing row's minutes (and path, when
// `path` is given) are updated, else a row is inserted. The values are checked first
// (checkMinutes, checkPath); throws std::invalid_argument with the message when they fail.
void save(db::Database& db, const QString& fileType, const std::optional<QString>& path,
          const QString& minutes);

}  // namespace core::importsettings
