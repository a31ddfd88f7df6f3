#pragma once

#include <QDate>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/linesource.h"
#include "imports/positions/positionstore.h"

namespace core {
class Progress;
}  // namespace core

// The position files of the other sources, each line one opening position as it stands:
// comma-separated, no heading, no quoting. Three layouts (fields counted from 0):
//
//  - Talwen: 0 client, 1 instrument type, 2 symbol, 3 contract name, 4 expiry (dd-mm-yy),
//    5 option type, 6 strike, 7 price, 8 signed quantity, 9 client (the client code with
//    "Append Only", else ORGCLIENTID), 10 ORGCLIENTID (with "Include OrgClientId" only).
//  - Other: as Talwen up to field 9, whatever "Include OrgClientId" says (ORGCLIENTID is field 9),
//    and NETPRICE from field 10 while TRADEPRICE stays field 7.
//  - Norvath: 3 client (also ORGCLIENTID), 6 instrument type, 7 symbol, 9 expiry (dd-Mon-yyyy),
//    10 strike, 11 option type (trimmed, empty is "FX"), 12 buy quantity, 13 buy value, 14 sell
//    quantity, 15 sell value; the other fields are not read. A buy quantity other than 0 makes a
//    long position of that quantity at buy value / buy quantity (fields 14 and 15 may then be
//    missing), else a short one of minus the sell quantity at sell value / sell quantity, the
//    price rounded half away from zero to 4 decimals as the other prices are bounded. The
//    contract name is fields 6 and 7 as written and the expiry as DDMONYYYY.
//
// Texts are stored as written (only Norvath's option type is trimmed) and must fit their columns;
// numbers are plain decimals, an empty field being 0; expiries are read by the program's file
// date reader (dd-mm-yy as 20yy, dd-Mon-yyyy and the other forms it knows), none later than
// core::lastExpiry() of the date the positions are imported for. A line that breaks a rule is
// refused with its line and field named.
namespace positions::opening {

enum class Layout { Talwen, Norvath, Other };

struct LayoutOptions {
    Layout layout = Layout::Talwen;
    bool appendOnly = false;          // Talwen, Other: the client code is field 9
    bool includeOrgClientId = false;  // Talwen: ORGCLIENTID is field 10
};

// The layout's name in messages ("Talwen").
QString layoutName(Layout layout);

// How the line source reads these files.
core::LineFormat lineFormat();
// The longest line read.
constexpr qsizetype kMaxLineLength = 4096;

// Reads the lines of one file of the positions of `day`, each on its own.
class LineReader {
public:
    LineReader(const LayoutOptions& options, const QDate& day);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The line into `out`. The error names the line and the field; empty when the line was read.
    QString read(const core::TextLine& line, ps03::OpeningRow& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Calls `each` for every line (blank lines are passed over) until a line is faulty or `each`
// returns false. The error of the faulty line or of the file; empty when every line was read.
// `chunk` (0: the format's) is the most bytes read at once.
QString forEachLine(QIODevice& file, const LayoutOptions& options, const QDate& day,
                    const std::function<bool(const ps03::OpeningRow&)>& each, qsizetype chunk = 0);

// A whole file, read and checked before anything is stored.
struct FileRead {
    std::vector<ps03::OpeningRow> rows;
    QString error;  // the first faulty line and field; empty when every line is good
    bool cancelled = false;
};

// Reads every line, reporting the lines read to the progress.
FileRead readFile(QIODevice& file, const LayoutOptions& options, const QDate& day, core::Progress& progress);

}  // namespace positions::opening
