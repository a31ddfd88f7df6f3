#pragma once

#include <QString>
#include <optional>

#include "core/base/decimal.h"
#include "core/db/database.h"

// Statements of the main window's own buttons.
namespace monitor::mainstore {

// The deposit as typed into its box, exactly: plain decimal text with an optional sign, blanks
// around it ignored, the whole part written plainly or grouped with commas in the Indian
// ("1,00,000", "12,50,000.50") or the western ("100,000", "1,250,000") style. Nothing for any
// other text: letters, an exponent, two points, groups of the wrong length, an empty box.
std::optional<core::Decimal> parseDeposit(const QString& text);

// The deposit with the exchange, FO_DEPOSIT of the settings row, stored exactly.
void saveDeposit(db::Database& db, const core::Decimal& deposit);

}  // namespace monitor::mainstore

namespace monitor {

// The broadcast receiver program: a path relative to the program's folder is taken from there.
QString receiverProgramPath(const QString& configured, const QString& programFolder);
// Starts the receiver with the service alias as its only argument when its program file exists;
// false (and nothing started) when it does not or cannot start.
bool startReceiver(const QString& programPath, const QString& serviceAlias);

}  // namespace monitor
