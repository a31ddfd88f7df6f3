#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// The exchange's list of securities in the F&O ban period: comma-separated text (Windows-1252,
// lines ending in LF, CRLF or a CR alone), no quoting. Line 1 is a heading, skipped whatever it
// holds (on a day without bans it is the only line, "...: NIL"); blank lines are skipped. Every
// other line holds a serial number in field 0 and the symbol in field 1, trimmed and read in
// upper case; further fields are ignored.
//
// A line without field 1, with an empty one or one over 10 characters refuses the list, named
// with its line.
namespace market::banlist {

inline constexpr int kSymbolWidth = 10;

struct BanListRead {
    QStringList symbols;  // in file order; none when the list is refused
    qint64 lines = 0;
    QString error;  // the problems, one a line; empty when none
};

BanListRead readBanList(QIODevice& file);

}  // namespace market::banlist
