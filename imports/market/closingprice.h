#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {
class Progress;
}  // namespace core

// The closing-price import ("Bhav Copy From NSE"): the exchange's end-of-day price files into
// sysadm.fodailyprice (and the cash closes into sysadm.fosymbolclosprice), and the previous
// closing date that the refresh and the reports fall back on.
//
// One import is one transaction: the reader checks the whole file first, then the date's rows
// are deleted, the file is stored and the closing date in sysadm.parameter moves. A file that is
// refused, a load that is aborted or a statement that fails leaves the prices and the closing
// date as they were.
namespace market::closingprice {

// The file types of the window's list, in its order.
enum class FileType { CnFo, CnCash, Ps03, MdFo };

const QList<FileType>& fileTypes();
// "CN File(F&O Mkt)", "CN File(Cash Mkt)", "PS03 File", "MD File(F&O Mkt)".
QString caption(FileType type);
std::optional<FileType> fileTypeOf(const QString& caption);

// What the window asks for.
struct Request {
    FileType type = FileType::CnFo;
    QString tradeDate;             // "dd-mm-yyyy", the date of every row written
    QString fileName;              // the file-name box
    bool usingLoader = true;       // CN F&O file through the bulk loader
    bool deleteForTheDay = false;  // only delete the date's prices
    bool openInterest = false;     // the bhavcopy's traded contracts and open interest
    // The MD file may replace a date already priced: the user answered Yes to the question.
    // Without it such a date keeps its prices.
    bool reimport = false;
};

// The readers, one for each way of reading a file.
enum class ReaderKind { CnFoLines, CnFoLoader, CnCash, Ps03, MdFo, OpenInterest };

// The reader a request runs (the open-interest reader whatever the file type when asked for).
ReaderKind readerKind(const Request& request);

// What a reader works with: the request, its date and the import's connection, inside the
// import's transaction.
struct ReadContext {
    db::Database& db;
    const Request& request;
    QDate day;
    core::Progress& progress;
};

// A reader of one kind of price file. The import calls check(), deletes the date's rows the
// file replaces, then calls store(), all in one transaction.
class PriceFileReader {
public:
    virtual ~PriceFileReader() = default;
    // Reads and checks the whole file before anything of the prices changes (a reader may fill
    // its staging table). The refusal, with the messages to show, when the file is not
    // imported; nothing when it is accepted.
    virtual std::optional<core::Outcome> check(ReadContext& context) = 0;
    // Writes what check() accepted. The outcome carries the count for the window's counter and
    // the messages. Throws db::DbError.
    virtual core::Outcome store(ReadContext& context) = 0;
    // After a refusal of check(): the window puts the focus back into the file-name box.
    virtual bool refusedFileName() const { return false; }
};

// The readers the window can run; a file type or option whose reader is missing is shown
// disabled.
class Readers {
public:
    using Factory = std::function<std::unique_ptr<PriceFileReader>()>;

    // The readers the program has: the CN F&O file line by line and through the loader, the
    // futures settlement prices of the exchange position file, the MD file, the CN cash file and
    // the open interest of the F&O bhavcopy.
    static Readers standard();

    void add(ReaderKind kind, Factory factory);
    bool has(ReaderKind kind) const;
    // Whether a file type can be chosen at all (for the CN F&O file, either way of reading it).
    bool offers(FileType type) const;
    std::unique_ptr<PriceFileReader> make(ReaderKind kind) const;

private:
    std::map<ReaderKind, Factory> factories_;
};

// What an import did, for the window.
struct Result {
    core::Outcome outcome;
    // The previous closing date moved to the import date (the window's gPClosDate follows).
    bool closingDateMoved = false;
    // The reader refused the file name: the focus goes back to the file-name box.
    bool focusFileName = false;
    // A failure, rolled back: the text for the error box. Empty when none.
    QString error;
};

// The dispatcher of the window's Import button.
class ClosingPriceImport {
public:
    ClosingPriceImport(db::Database& db, Readers readers) : db_(db), readers_(std::move(readers)) {}

    Result run(const Request& request, core::Progress& progress);

private:
    Result importFile(const Request& request, const QDate& day, core::Progress& progress);

    db::Database& db_;
    Readers readers_;
};

}  // namespace market::closingprice
