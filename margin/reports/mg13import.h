#pragma once

#include <QByteArray>
#include <QDate>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"
#include "core/base/messagesink.h"
#include "core/db/database.h"

// The exchange's daily margin file (MG13): one line per client code, comma-separated, no
// header, no quoting. The day's rows of SYSADM.FOMARGIN (file type 'MG13') are replaced by the
// file in one transaction, the codes mapped to client codes, the rest booked on the PRO code.
namespace margin {

enum class ImportBasis { Actual, Short };

// One line of the file as it goes into the table.
struct Mg13Line {
    int lineNo = 0;  // 1-based, counting empty lines too
    QDate wdate;
    QString actualcode;
    core::Decimal margin;
    core::Decimal initmargin;
    core::Decimal mtmvalue;
    QString mirror;  // the whole line
};

}  // namespace margin

// Its members move as plain bytes: a growing list of lines moves them without copying each.
Q_DECLARE_TYPEINFO(margin::Mg13Line, Q_RELOCATABLE_TYPE);

namespace margin {

// The file read and checked whole: its lines, or the faults that refuse it.
struct Mg13File {
    QList<Mg13Line> lines;
    QStringList faults;     // "Line 7: ..." in file order, at most kMaxFaults
    qint64 faultCount = 0;  // all of them, listed or not
    bool empty = false;     // no line with content
};

inline constexpr int kMaxFaults = 20;
inline constexpr int kActualCodeWidth = 15;
inline constexpr int kMirrorWidth = 500;

// What a figure of the file (MARGIN, INITMARGIN, MTMVALUE) may be: a plain decimal, signed,
// with at most 14 digits before the point and 6 after it; an empty field is 0.
inline constexpr core::NumberBound kFigureBound{20, 6, true, true, true};

// Reads the file (Windows-1252; LF, CRLF or CR line ends; the file is complete, so a last line
// without its end is read). Blank lines are skipped; every other line needs six fields, no
// control character, at most kMirrorWidth characters, a date in field 0 equal to the trade date
// and fields that fit their columns, the figures read exactly within kFigureBound.
Mg13File parseMg13(QIODevice& device, const QDate& tradeDate);
Mg13File parseMg13(const QByteArray& bytes, const QDate& tradeDate);

// True when the ledger carries the posting of the day's margin ('Daily Margin(MG13)'): the
// day's margin rows may then no longer be replaced.
bool marginPosted(db::Database& db, const QDate& date);

// True when the code is a client code of SYSADM.PARTYMST (taken as typed).
bool partyCodeExists(db::Database& db, const QString& code);

struct Mg13Request {
    QString tradeDate;  // dd-mm-yyyy
    QString filePath;
    ImportBasis basis = ImportBasis::Actual;
    bool deleteOnly = false;
    QString proCode;
};

// Where the window puts the focus after a refused request.
enum class Mg13Field { None, TradeDate, FilePath, ProCode };

struct Mg13Outcome {
    bool ok = false;
    msg::Message message;
    Mg13Field focus = Mg13Field::None;
    qint64 imported = 0;
};

// The stage ("IMPORTING FILE", "UPDATING CLIENT CODE") and the lines inserted so far.
using Mg13Progress = std::function<void(const QString& stage, qint64 imported)>;

// Proceed: the checks, then the delete, insert and mapping in one transaction. Nothing is
// changed unless the whole import succeeds. Throws nothing: a database failure is the outcome's
// message.
Mg13Outcome importMg13(db::Database& db, const Mg13Request& request, const Mg13Progress& progress = {});

}  // namespace margin
