#pragma once

#include <QString>

#include "core/db/database.h"

// Statements of the main window's own buttons.
namespace monitor::mainstore {

// The deposit with the exchange, FO_DEPOSIT of the settings row.
void saveDeposit(db::Database& db, double deposit);

}  // namespace monitor::mainstore

namespace monitor {

// The broadcast receiver program: a path relative to the program's folder is taken from there.
QString receiverProgramPath(const QString& configured, const QString& programFolder);
// Starts the receiver with the service alias as its only argument when its program file exists;
// false (and nothing started) when it does not or cannot start.
bool startReceiver(const QString& programPath, const QString& serviceAlias);

}  // namespace monitor
