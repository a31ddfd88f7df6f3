#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {
class Progress;
}  // namespace core

// The exchange position file import ("Position File Import"): the file into sysadm.position for
// its date, then every opening position of the system (the '13' rows of sysadm.fotrnmast)
// rebuilt from what sysadm.position holds, dated with the business date.
//
// Each row carries its line's own position date, which must go with the date box (that date or
// one of the days before it, ps03::kDaysBefore): the rows of those dates are the ones replaced,
// and the ones "already imported" asks about. The file is read once, each line stored as it is
// checked; the load and the rebuild are one transaction. A refused file ("Invalid or Missing
// File!", a faulty line anywhere in it) ends the import with nothing changed.
namespace positions::ps03 {

struct Request {
    // The date box, "dd-mm-yyyy": the date the import runs for; Delete Only deletes its rows.
    QString positionDate;
    QString fileName;
    QString proCode;  // the PRO code box, as typed
    bool deleteOnly = false;
    bool excludePro = false;
    // When the date already has rows: whether the user agreed to import it again. With false
    // the rows stay and only the rebuild runs.
    bool replaceImported = true;

    QString businessDate;      // gCurDate
    QString previousClosDate;  // gPClosDate
    QString memberId;          // gMemberId
};

// What is known before the import asks its question.
struct Precheck {
    // The refusal to show (PRO code missing, no closing prices); nothing when the import may run.
    std::optional<core::Outcome> refusal;
    // sysadm.position already holds rows of the position date the file's first line carries (of
    // the date box's date with Delete Only or where there is no line to read). A faulty first
    // line is refused here, before the question.
    bool alreadyImported = false;
};

class PositionFileImport {
public:
    explicit PositionFileImport(db::Database& db) : db_(db) {}

    Precheck precheck(const Request& request);
    // The load and the rebuild. Throws db::DbError (rolled back by then).
    core::Outcome run(const Request& request, core::Progress& progress);

    static const QString kAlreadyImported;  // the question asked before the import

private:
    db::Database& db_;
};

}  // namespace positions::ps03
