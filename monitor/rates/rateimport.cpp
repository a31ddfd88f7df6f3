#include "monitor/rates/rateimport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/appsettings.h"
#include "core/badlinelog.h"
#include "core/base/chunkedvector.h"
#include "core/base/fieldreader.h"
#include "core/base/hash.h"
#include "core/base/internedkeys.h"
#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/daypricerows.h"
#include "core/db/bulkdeleter.h"
#include "core/db/bulkinserter.h"
#include "core/db/bulkupdater.h"
#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/schema/programtables.h"

namespace monitor {

using namespace ratefile;

RateImportRequest RateImportRequest::fromSettings() {
    RateImportRequest request;
    request.rateFile = functions::gRateFile;
    request.businessDate = dates::fromText(functions::gCurDate);
    return request;
}

namespace {

const QString kDay = QStringLiteral(":day");

// A price row's key: its contract, its strike by value (17500 and 17500.00 are one strike; none
// for a future found by its name alone) and its option type.
struct PriceKey {
    QString contract;
    core::Decimal strike = core::Decimal::null();
    QString type;

    friend bool operator==(const PriceKey& a, const PriceKey& b) {
        return a.strike.sameAs(b.strike) && a.contract == b.contract && a.type == b.type;
    }
};

size_t qHash(const PriceKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.contract, key.strike.hash(), key.type);
}

QString shortened(const QString& text) {
    return core::shownField(text, RateImportResult::kShownLength);
}

// The lines not taken: the first ones kept for the message, the rest in a log file.
class BadLines {
public:
    BadLines(const QString& file, const QString& folder, RateImportResult& result)
        : file_(file),
          result_(result),
          log_(QStringLiteral("rateimport"), folder,
               QStringLiteral("Lines of the rate file %1 that were not imported:").arg(file)) {}
    ~BadLines() {
        log_.finish(file_);
        result_.logFile = log_.fileName();
        result_.logError = log_.error();
    }
    BadLines(const BadLines&) = delete;
    BadLines& operator=(const BadLines&) = delete;

    void add(const QString& text) {
        ++result_.rejectedCount;
        if (result_.rejected.size() < RateImportResult::kListedLines) {
            result_.rejected.append(text);
            return;
        }
        // The log starts with the lines already kept.
        if (!log_.isOpen() && log_.fileName().isEmpty())
            for (const QString& kept : std::as_const(result_.rejected)) log_.write(kept);
        log_.write(text);
    }

private:
    QString file_;
    RateImportResult& result_;
    core::BadLineLog log_;
};

bool missingFile(const QString& path) {
    return path.isEmpty() || !QFileInfo(path).isFile();
}

void noFile(RateImportResult& result) {
    result.outcome = RateImportResult::Outcome::NoFile;
    result.report.addMessage(QStringLiteral("File Name is Missing or Invalid!"), QStringLiteral("Validate"),
                             msg::Icon::Warning);
}

// The end of a run: the status back to "Idle", the counter emptied on success, the messages.
void finish(RateImportResult& result, core::Progress& progress) {
    progress.setStatus(QStringLiteral("Idle"));
    if (!result.error.isEmpty()) {
        result.outcome = RateImportResult::Outcome::Failed;
        result.report.addMessage(result.error, QStringLiteral("Error"), msg::Icon::Information);
        return;
    }
    progress.setValue(-1);
    if (result.outcome == RateImportResult::Outcome::Failed)
        result.outcome = RateImportResult::Outcome::Imported;
    result.report.changed = result.outcome == RateImportResult::Outcome::Imported;
    if (result.rejectedCount > 0)
        result.report.addMessage(RateImporter::rejectedLinesMessage(result), QStringLiteral("Alert"),
                                 msg::Icon::Warning);
}

template <class Work>
void guarded(RateImportResult& result, Work work) {
    try {
        work();
    } catch (const db::DbError& e) {
        result.error = e.message();
    } catch (const std::exception& e) {
        result.error = QString::fromStdString(e.what());
    }
}

// ------------------------------------------------------------------------- line by line

// The key of a price row or line: its contract and option type by their numbers, and its strike
// by value (17500 and 17500.00 are one strike: the coefficient and scale without trailing zeros),
// or none for a future found by its name alone.
struct RowKey {
    int contract = -1;
    int type = -1;
    std::uint64_t strikeLow = 0;
    std::uint64_t strikeHigh = 0;
    std::int16_t strikeScale = 0;
    bool hasStrike = false;

    RowKey(int contractNumber, int typeNumber, const core::Decimal& strike)
        : contract(contractNumber), type(typeNumber) {
        if (strike.isNull()) return;
        const core::Decimal n = strike.normalized();
        const core::Decimal::Int128 coefficient = n.coefficient();
        strikeLow = static_cast<std::uint64_t>(coefficient);
        strikeHigh = static_cast<std::uint64_t>(coefficient >> 64);
        strikeScale = static_cast<std::int16_t>(n.scale());
        hasStrike = true;
    }
    friend bool operator==(const RowKey&, const RowKey&) = default;
    std::size_t hash() const {
        return core::hashCombine(contract, type, strikeLow, strikeHigh, strikeScale, hasStrike);
    }
};

// The price row a taken line goes to, and what it gets: the rows of its key are updated (none:
// a new row is inserted with the volume of the first line that made it).
struct Pending {
    int key = -1;    // its key in LineImport::keys_
    int first = -1;  // a new row: its first line in LineImport::firsts_
    core::Decimal strike;
    core::Decimal price;
};

// How a line-by-line import treats the snapshot: the live rate import (the business date's
// prices, FLAG 'O' and the volume, zero prices passed over) or the closing-rate import (a picked
// date's prices, FLAG untouched, no volume, every line taken, its first line a heading).
struct LineRules {
    QDate day;
    QString flag;  // written on insert and update; empty: a new row's FLAG stays null, an old row's kept
    bool writeVolume = true;
    bool takeZeroPrices = false;
    // A price written but no number makes the line a bad one (else it reads as 0, no trade).
    bool priceMustRead = false;
    bool firstLineIsHeading = false;
    RateParser::FuturesMark futures = RateParser::FuturesMark::OptionType;

    static LineRules live(const QDate& businessDate) {
        LineRules rules;
        rules.day = businessDate;
        rules.flag = QStringLiteral("O");
        return rules;
    }
    static LineRules closing(const QDate& day) {
        LineRules rules;
        rules.day = day;
        rules.writeVolume = false;
        rules.takeZeroPrices = true;
        rules.priceMustRead = true;
        rules.firstLineIsHeading = true;
        rules.futures = RateParser::FuturesMark::Strike;
        return rules;
    }
};

class LineImport {
public:
    LineImport(db::Database& db, const RateImportRequest& request, const LineRules& rules,
               core::Progress& progress, RateImportResult& result)
        : db_(db),
          request_(request),
          rules_(rules),
          progress_(progress),
          result_(result),
          bad_(request.rateFile, request.logFolder, result),
          parser_(rules.day, rules.futures) {}

    void run() {
        Reader reader(request_.rateFile);
        if (!reader.open()) throw std::runtime_error(reader.errorString().toStdString());
        const QDate& day = rules_.day;
        db::Transaction tx(db_);
        const QVariant stored = db_.scalar(
            QStringLiteral("SELECT IMP_TIME FROM sysadm.CLOS_IMP WHERE IMP_DATE = :day"), {{kDay, day}});
        const bool hasRow = stored.isValid();
        const QString last = stored.toString();
        progress_.setStatus(QStringLiteral("Importing"));

        QString lastTaken;
        RateLine rate;
        while (reader.next()) {
            const Line& line = reader.line();
            if (isHeader(line) || (rules_.firstLineIsHeading && line.number() == 1)) continue;
            ++result_.lines;
            if ((result_.lines & 1023) == 0) progress_.setValue(result_.lines);
            if (line.isBlank()) continue;
            // A line whose time of logging is no time cannot be placed against the kept time: it
            // is refused whatever its time, and never becomes the kept time.
            if (auto error = RateParser::timeProblem(line)) {
                bad_.add(shortened(error->message()));
                continue;
            }
            // Lines logged up to the kept time were seen by an earlier run.
            // A time of logging that passed the check above is ASCII: its bytes are its text.
            const QByteArrayView time = RateParser::time(line);
            if (!(QLatin1StringView(time.data(), time.size()) > last)) continue;
            if (auto shape = shapeProblem(line)) {
                bad_.add(shortened(shape->message()));
                continue;
            }
            if (rules_.priceMustRead)
                if (auto error = RateParser::priceProblem(line)) {
                    bad_.add(shortened(error->message()));
                    continue;
                }
            const core::Decimal price = RateParser::price(line);
            if (!rules_.takeZeroPrices && price.isZero()) continue;
            if (auto error = parser_.read(line, price, &rate)) {
                bad_.add(shortened(error->message()));
                continue;
            }
            take(rate);
            lastTaken = rate.time;
        }
        if (!reader.errorString().isEmpty()) throw std::runtime_error(reader.errorString().toStdString());
        result_.unfinished = reader.unfinishedLine();
        progress_.setValue(result_.lines);
        write();
        if (result_.taken > 0) {
            const db::Binds binds{{kDay, day}, {QStringLiteral(":time"), lastTaken}};
            db_.exec(
                hasRow
                    ? QStringLiteral("UPDATE sysadm.CLOS_IMP SET IMP_TIME = :time WHERE IMP_DATE = :day")
                    : QStringLiteral("INSERT INTO sysadm.CLOS_IMP (IMP_DATE, IMP_TIME) VALUES (:day, :time)"),
                binds);
            result_.lastTime = lastTaken;
        }
        tx.commit();
    }

private:
    // The number of a contract name or option type by its UTF-8 bytes, as stored.
    static int numberOf(core::Interned<char>& texts, std::string_view bytes) {
        return texts.find(bytes, [] { return char{}; });
    }
    // The numbers of the last few texts (`Text`: a row's bytes as stored, or a line's text): a
    // day's rows or a file's lines of one contract come together, and the calls, puts and future
    // of a strike alternate, so they answer most look-ups.
    template <class Text>
    struct Recent {
        std::array<Text, 4> texts;
        std::array<int, 4> numbers{-1, -1, -1, -1};
        std::size_t next = 0;  // the one replaced next

        // The text's number, -1 when it is none of the last few.
        template <class Probe>
        int find(const Probe& text) const {
            for (std::size_t i = 0; i < texts.size(); ++i)
                if (numbers[i] >= 0 && texts[i] == text) return numbers[i];
            return -1;
        }
        template <class Probe>
        void keep(const Probe& text, int number) {
            texts[next] = text;
            numbers[next] = number;
            next = (next + 1) % texts.size();
        }
    };
    static int numberOf(core::Interned<char>& texts, Recent<std::string>& recent, std::string_view bytes) {
        if (const int known = recent.find(bytes); known >= 0) return known;
        const int number = numberOf(texts, bytes);
        recent.keep(bytes, number);
        return number;
    }
    static int numberOf(core::Interned<char>& texts, Recent<QString>& recent, const QString& text) {
        if (const int known = recent.find(text); known >= 0) return known;
        const QByteArray bytes = text.toUtf8();
        const int number = numberOf(texts, std::string_view(bytes.constData(), std::size_t(bytes.size())));
        recent.keep(text, number);
        return number;
    }
    // A key's rows: its row (a place in stored_) and the next of the same key.
    void addRow(int key, int row) {
        Slot& slot = keys_[key];
        const int link = static_cast<int>(links_.size());
        links_.push_back({row, -1});
        if (slot.tail < 0)
            slot.head = link;
        else
            links_[static_cast<std::size_t>(slot.tail)].next = link;
        slot.tail = link;
    }

    void loadKeys() {
        keysRead_ = true;
        const QByteArray flag = rules_.flag.toUtf8();
        const std::string_view flagBytes(flag.constData(), std::size_t(flag.size()));
        const int futures = numberOf(types_, "FX");
        // The rows' keys are gathered first and found in the table together (core::InternedKeys::
        // findEach), its size known: the key of each row and its place in stored_.
        core::ChunkedVector<RowKey> rowKeys;
        core::ChunkedVector<int> rowOf;
        Recent<std::string> storedContracts;
        Recent<std::string> storedTypes;
        core::forEachDayPriceRowBytes(
            db_, rules_.day,
            [&](const core::DayPriceRowBytes& row) {
                if (row.contractName.empty() || row.optionType.empty()) return;
                // A row is known by its place in stored_, with what it holds.
                const int at = static_cast<int>(stored_.size());
                stored_.push_back({row.rowId, row.heldStrike, row.heldPrice,
                                   !flagBytes.empty() && row.flag == flagBytes, false});
                const int contract = numberOf(contracts_, storedContracts, row.contractName);
                const int type = numberOf(types_, storedTypes, row.optionType);
                // A future is found by its name alone, whatever its strike; an option by its strike.
                const bool future = type == futures;
                if (future) {
                    rowKeys.emplace_back(contract, type, core::Decimal::null());
                    rowOf.push_back(at);
                }
                if (!row.strike.isNull()) {
                    rowKeys.emplace_back(contract, type, row.strike);
                    rowOf.push_back(at);
                    if (future) {
                        stored_.back().twoKeys = true;
                        twoKeys_ = true;
                    }
                }
            },
            core::DayPriceValues::Held);
        links_.reserve(rowKeys.size());
        keys_.findEach(rowKeys, newSlot, [&](std::size_t place, int key) { addRow(key, rowOf[place]); });
        pending_.reserve(stored_.size());
    }

    void take(const RateLine& rate) {
        if (!keysRead_) loadKeys();
        ++result_.taken;
        const int key = keys_.find(RowKey(numberOf(contracts_, lastContracts_, rate.contractName),
                                          numberOf(types_, lastTypes_, rate.optionType),
                                          rate.future ? core::Decimal::null() : rate.strike),
                                   newSlot);
        Slot& slot = keys_[key];
        if (slot.pending < 0) {
            // A key of one row that already holds the line's values is left as it is, with no
            // entry of its own, until a later line of the key gives other values: a snapshot
            // repeats most prices of the one before it.
            if (slot.head >= 0 && slot.head == slot.tail) {
                const Stored& row =
                    stored_[static_cast<std::size_t>(links_[static_cast<std::size_t>(slot.head)].row)];
                if (!row.twoKeys && (rules_.flag.isEmpty() || row.flagHeld) &&
                    row.strike.holds(rate.strike) && row.price.holds(rate.price)) {
                    if (slot.pending == kNoLine) {
                        slot.pending = kHeld;
                        ++heldRows_;
                    }
                    return;
                }
            }
            if (slot.pending == kHeld) --heldRows_;
            slot.pending = static_cast<int>(pending_.size());
            Pending made{key, -1, rate.strike, rate.price};
            // Only a new row needs the rest of its first line.
            if (slot.head < 0) {
                made.first = static_cast<int>(firsts_.size());
                firsts_.push_back(rate);
            }
            pending_.push_back(std::move(made));
            return;
        }
        Pending& p = pending_[static_cast<std::size_t>(slot.pending)];
        p.strike = rate.strike;
        p.price = rate.price;
    }

    void write() {
        {
            // A row found under two keys (a future's row by its name and by its strike) takes
            // the values of the last of them, as row-by-row updates in this order would leave it.
            std::vector<int> latest;
            if (twoKeys_) latest.assign(stored_.size(), -1);
            for (std::size_t at = 0; at < pending_.size(); ++at)
                for (int link = keys_[pending_[at].key].head; link >= 0;
                     link = links_[static_cast<std::size_t>(link)].next) {
                    const auto row = static_cast<std::size_t>(links_[static_cast<std::size_t>(link)].row);
                    if (twoKeys_ && stored_[row].twoKeys) latest[row] = static_cast<int>(at);
                    ++result_.updated;
                }
            result_.updated += heldRows_;
            const bool flagged = !rules_.flag.isEmpty();
            QStringList columns{QStringLiteral("STRIKEPRICE"), QStringLiteral("CLOSPRICE")};
            if (flagged) columns << QStringLiteral("FLAG");
            // A row that already holds the line's values is not written again: a snapshot
            // repeats most prices of the one before it.
            std::optional<db::BulkUpdater> update;
            for (std::size_t at = 0; at < pending_.size(); ++at) {
                const Pending& p = pending_[at];
                for (int link = keys_[p.key].head; link >= 0;
                     link = links_[static_cast<std::size_t>(link)].next) {
                    const auto place = static_cast<std::size_t>(links_[static_cast<std::size_t>(link)].row);
                    const Stored& row = stored_[place];
                    if (row.twoKeys && latest[place] != static_cast<int>(at)) continue;
                    if ((!flagged || row.flagHeld) && row.strike.holds(p.strike) && row.price.holds(p.price))
                        continue;
                    if (!update)
                        update.emplace(db_, QStringLiteral("sysadm.fodailyprice"), QStringLiteral("ROW_ID"),
                                       columns);
                    update->rows().integer(row.rowId).decimal(p.strike).decimal(p.price);
                    if (flagged) update->rows().text(rules_.flag);
                    update->rows().endRow();
                }
            }
            if (update) update->finish();
        }
        QStringList columns{QStringLiteral("WDATE"),       QStringLiteral("CONTNAME"),
                            QStringLiteral("STRIKEPRICE"), QStringLiteral("CLOSPRICE"),
                            QStringLiteral("EXPIRYDATE"),  QStringLiteral("OPTIONTYPE"),
                            QStringLiteral("FLAG")};
        if (rules_.writeVolume) columns.prepend(QStringLiteral("VOLTRADEDTODAY"));
        db::BulkInserter rows(db_, QStringLiteral("sysadm.fodailyprice"), columns);
        for (const Pending& p : pending_) {
            if (p.first < 0) continue;
            const RateLine& first = firsts_[static_cast<std::size_t>(p.first)];
            if (rules_.writeVolume) rows.decimal(first.volume);
            rows.date(rules_.day)
                .text(first.contractName)
                .decimal(p.strike)
                .decimal(p.price)
                .date(first.expiry)
                .text(first.optionType)
                .text(rules_.flag)
                .endRow();
        }
        result_.inserted = rows.finish();
    }

    db::Database& db_;
    const RateImportRequest& request_;
    const LineRules& rules_;
    core::Progress& progress_;
    RateImportResult& result_;
    BadLines bad_;
    RateParser parser_;
    bool keysRead_ = false;
    // The contract names and option types by their numbers, and the last lines'.
    core::Interned<char> contracts_;
    core::Interned<char> types_;
    Recent<QString> lastContracts_;
    Recent<QString> lastTypes_;
    // A key of the day's rows or of the lines taken: its rows (the first and last of its links
    // in links_, -1: none) and its line's place in pending_ (kNoLine: no line yet; kHeld: none needed).
    struct Slot {
        int head = -1;
        int tail = -1;
        int pending = kNoLine;
    };
    static constexpr int kNoLine = -1;
    static constexpr int kHeld = -2;  // the key's one row holds its last line's values
    qint64 heldRows_ = 0;             // the keys so held
    static Slot newSlot() { return Slot{}; }
    core::InternedKeys<RowKey, Slot> keys_;
    struct Link {
        int row;   // a place in stored_
        int next;  // the key's next link, -1: none
    };
    std::vector<Link> links_;
    // A row of the day's prices: its id and what it holds of the columns a line writes.
    struct Stored {
        qint64 rowId;
        db::HeldNumber strike;
        db::HeldNumber price;
        bool flagHeld;  // its FLAG is the one written
        bool twoKeys;   // found under two keys
    };
    core::ChunkedVector<Stored> stored_;  // grows without moving the rows read
    bool twoKeys_ = false;                // some row is found under two keys
    std::vector<Pending> pending_;
    std::vector<RateLine> firsts_;
};

// ------------------------------------------------------------------------- latest snapshot

// A row of the latest snapshot, ready for the price table.
struct SnapshotRow {
    QString contract;
    core::Decimal strike;  // null when the file gives none
    QString type;
    core::Decimal price;
    core::Decimal volume;
    QDate expiry;
};

// The refusal of a file the loader rejected lines of: the file, then each line with its number
// and field (the first of them, as an import lists its problems).
QString abortedMessage(const QString& file, const db::LoaderReport& load) {
    QStringList listed;
    for (const db::LoaderReject& reject : load.rejects)
        listed << QStringLiteral("Line %1: %2").arg(reject.line).arg(reject.reason);
    QStringList text{QStringLiteral("import Aborted"),
                     QStringLiteral("The rate file %1 was not imported; the prices are as they were:")
                         .arg(QDir::toNativeSeparators(file))};
    text << core::ProblemList::lines(listed, load.rejected);
    return text.join(QLatin1Char('\n'));
}

QString describe(const QString& instrument, const QString& symbol, const QString& expiry,
                 const QString& strike, const QString& type) {
    return QStringLiteral("%1 %2 %3 %4 %5").arg(instrument, symbol, expiry, strike, type).simplified();
}

}  // namespace

// ------------------------------------------------------------------------- RateImporter

db::LoaderControl RateImporter::loaderControl() {
    db::LoaderControl control;
    control.table = schema::loaderForateTable();
    QStringList names{
        QStringLiteral("TIMEOFLOGGING"),   QStringLiteral("INSTRUMENT"),   QStringLiteral("SYMBOL"),
        QStringLiteral("EXPIRYDATE"),      QStringLiteral("STRIKEPRICE"),  QStringLiteral("OPTIONTYPE"),
        QStringLiteral("CALEVEL"),         QStringLiteral("BOOKTYPE"),     QStringLiteral("VOLTRADEDTODAY"),
        QStringLiteral("LASTTRADEDQTY"),   QStringLiteral("HIGHPRICE"),    QStringLiteral("LOWPRICE"),
        QStringLiteral("LASTTRADEDPRICE"), QStringLiteral("CLOSINGPRICE"), QStringLiteral("OPENPRICE")};
    for (const char* side : {"BUY", "SELL"})
        for (int i = 1; i <= 5; ++i)
            names << QStringLiteral("%1PRICE%2").arg(QLatin1String(side)).arg(i)
                  << QStringLiteral("%1QTY%2").arg(QLatin1String(side)).arg(i);
    names << QStringLiteral("CORPORATEACTION") << QStringLiteral("CURRENTOI");
    for (const QString& name : std::as_const(names)) control.fields << db::LoaderField{name, true};
    control.when = [](const QByteArray& line) { return !line.startsWith(kHeader.toByteArray()); };
    // A line without the last traded price holds no price (the line-by-line import's rule).
    control.minFields = ratefile::kMinimumFields;
    // The terminal appends to the file during the day: a last line without its end may have
    // its last figure cut short, and waits for the next import.
    control.lastLine = core::LineFormat::LastLine::Waits;
    // A price is what the line-by-line import takes for one: never below zero, at most four
    // decimals (the loader's column check alone would round them away).
    const auto price = static_cast<std::size_t>(names.indexOf(QStringLiteral("LASTTRADEDPRICE")));
    control.check = [price](const db::LoaderRow& row) {
        const QByteArrayView written = core::trimBlanks(row.fields[price]);
        if (written.isEmpty()) return QString();
        const std::optional<core::FieldError> error =
            core::readDecimal(written, QStringLiteral("LASTTRADEDPRICE"), ratefile::kPriceBound, nullptr);
        return error ? error->message() : QString();
    };
    return control;
}

QString RateImporter::rejectedLinesMessage(const RateImportResult& result) {
    QStringList lines;
    lines << (result.rejectedCount == 1
                  ? QStringLiteral("1 line of the rate file was not imported:")
                  : QStringLiteral("%1 lines of the rate file were not imported:").arg(result.rejectedCount));
    lines << core::ProblemList::lines(result.rejected, result.rejectedCount);
    if (!result.logFile.isEmpty())
        lines
            << QStringLiteral("All of them are listed in %1.").arg(QDir::toNativeSeparators(result.logFile));
    if (!result.logError.isEmpty())
        lines << QStringLiteral("The full list could not be written (%1).").arg(result.logError);
    // Only a run that took a line imported "the other lines".
    lines << (result.taken > 0 ? QStringLiteral("The other lines were imported.")
                               : QStringLiteral("No line was imported: the prices are as they were."));
    return lines.join(QLatin1Char('\n'));
}

RateImportResult RateImporter::RateImport(const RateImportRequest& request, core::Progress& progress) {
    RateImportResult result;
    progress.setValue(-1);
    if (missingFile(request.rateFile)) {
        noFile(result);
        return result;
    }
    const LineRules rules = LineRules::live(request.businessDate);
    guarded(result, [&] { LineImport(db_, request, rules, progress, result).run(); });
    finish(result, progress);
    return result;
}

RateImportResult RateImporter::ClosingRateImport(const QDate& day, const QString& file,
                                                 const QString& logFolder, core::Progress& progress) {
    RateImportResult result;
    progress.setValue(-1);
    if (missingFile(file)) {
        noFile(result);
        return result;
    }
    RateImportRequest request;
    request.rateFile = file;
    request.businessDate = day;
    request.logFolder = logFolder;
    const LineRules rules = LineRules::closing(day);
    guarded(result, [&] { LineImport(db_, request, rules, progress, result).run(); });
    const bool failed = !result.error.isEmpty();
    // The success message comes first, also when no line was newer; the lines not taken after it.
    // A run whose newer lines were all bad imported nothing: the bad lines alone are reported.
    const bool nothingTaken = result.taken == 0 && result.rejectedCount > 0;
    if (!failed && !nothingTaken)
        result.report.addMessage(QStringLiteral("Closing Price Successfully Imported"),
                                 QStringLiteral("Message"), msg::Icon::Information);
    finish(result, progress);
    // The window's counter keeps the lines read.
    progress.setValue(result.lines);
    result.report.records = result.lines;
    return result;
}

RateImportResult RateImporter::RateImport_New(const RateImportRequest& request, core::Progress& progress) {
    RateImportResult result;
    progress.setValue(-1);
    if (missingFile(request.rateFile)) {
        noFile(result);
        return result;
    }
    guarded(result, [&] {
        const QDate& day = request.businessDate;
        db::Transaction tx(db_);
        // The latest snapshot: the rows of the greatest time of logging (as text), in file order,
        // taken as the loader writes them to the staging table (which then holds the same rows).
        struct Raw {
            QString instrument, symbol, expiry, strike, type, volume;
            core::Decimal price;
        };
        // A deque: a day's file holds many snapshots, and their rows are never moved as they grow.
        std::deque<Raw> raws;
        db::LoaderControl control = loaderControl();
        const auto field = [&control](const QString& column) {
            for (qsizetype i = 0; i < control.fields.size(); ++i)
                if (control.fields[i].column == column) return static_cast<std::size_t>(i);
            throw std::logic_error("the rate load has no field " + column.toStdString());
        };
        const std::size_t timeAt = field(QStringLiteral("TIMEOFLOGGING"));
        const std::size_t instrumentAt = field(QStringLiteral("INSTRUMENT"));
        const std::size_t symbolAt = field(QStringLiteral("SYMBOL"));
        const std::size_t expiryAt = field(QStringLiteral("EXPIRYDATE"));
        const std::size_t strikeAt = field(QStringLiteral("STRIKEPRICE"));
        const std::size_t typeAt = field(QStringLiteral("OPTIONTYPE"));
        const std::size_t volumeAt = field(QStringLiteral("VOLTRADEDTODAY"));
        const std::size_t priceAt = field(QStringLiteral("LASTTRADEDPRICE"));
        QString latest;
        bool any = false;
        // The few instruments, symbols, expiries and option types are kept once each (a copy of
        // their own: the loader reuses its texts from line to line).
        QHash<QString, QString> texts;
        const auto shared = [&texts](const QString& text) {
            auto at = texts.constFind(text);
            if (at == texts.cend()) at = texts.insert(text, QString(text.constData(), text.size()));
            return at.value();
        };
        control.written = [&](const db::LoaderRow& row) {
            const QString& time = row.texts[timeAt];
            if (!any || time != latest) {
                if (any && !(time > latest)) return;
                latest = QString(time.constData(), time.size());
                raws.clear();
                any = true;
            }
            const QString& strike = row.texts[strikeAt];
            const QString& volume = row.texts[volumeAt];
            raws.push_back({shared(row.texts[instrumentAt]), shared(row.texts[symbolAt]),
                            shared(row.texts[expiryAt]), QString(strike.constData(), strike.size()),
                            shared(row.texts[typeAt]), QString(volume.constData(), volume.size()),
                            row.numbers[priceAt]});
        };
        result.loader = db::loadFile(db_, control, request.rateFile, progress);
        result.lines = result.loader.read;
        result.unfinished = result.loader.unfinished;
        if (result.loader.rejected > 0) {
            // The staging table keeps what was accepted; the prices stay as they were.
            tx.commit();
            result.outcome = RateImportResult::Outcome::Aborted;
            return;
        }
        BadLines bad(request.rateFile, request.logFolder, result);
        dates::FileDateMemo expiries;
        struct {
            bool made = false;
            QString instrument, symbol;
            QDate expiry;
            QString name;
        } named;
        QHash<PriceKey, qsizetype> byKey;
        byKey.reserve(static_cast<qsizetype>(raws.size()));
        std::vector<SnapshotRow> rows;
        rows.reserve(raws.size());
        for (const Raw& r : raws) {
            const std::optional<QDate> expiry = expiries.date(r.expiry);
            const auto what = [&r] { return describe(r.instrument, r.symbol, r.expiry, r.strike, r.type); };
            if (!expiry) {
                bad.add(
                    shortened(QStringLiteral("%1: EXPIRYDATE \"%2\" is not a date").arg(what(), r.expiry)));
                continue;
            }
            // No contract is listed so far ahead (core::lastExpiry()).
            if (const std::optional<core::FieldError> late =
                    core::checkExpiry(*expiry, r.expiry.toLatin1(), QStringLiteral("EXPIRYDATE"), day)) {
                bad.add(shortened(what() + QStringLiteral(": ") + late->message()));
                continue;
            }
            const bool future = r.type.isEmpty() || r.type == QLatin1String("XX");
            SnapshotRow row;
            // Rows of one underlying and expiry mostly come together: the name is built once for them.
            if (!named.made || r.instrument != named.instrument || r.symbol != named.symbol ||
                *expiry != named.expiry)
                named = {true, r.instrument, r.symbol, *expiry,
                         dates::contractName(r.instrument, r.symbol, *expiry)};
            row.contract = named.name;
            row.type = future ? QStringLiteral("FX") : r.type;
            row.expiry = *expiry;
            row.price = r.price;
            if (future || r.strike == QLatin1String("XX")) {
                row.strike = core::Decimal(0);
            } else if (!r.strike.isEmpty()) {
                const auto strike = plainNumber(r.strike.toLatin1());
                if (!strike) {
                    bad.add(shortened(
                        QStringLiteral("%1: STRIKEPRICE \"%2\" is not a number").arg(what(), r.strike)));
                    continue;
                }
                row.strike = *strike;
            } else {
                row.strike = core::Decimal::null();
            }
            row.volume = core::Decimal::null();
            if (!r.volume.isEmpty()) {
                const auto volume = plainNumber(r.volume.toLatin1());
                if (!volume || volume->round(0).abs() >= core::Decimal(100000000000000LL)) {
                    bad.add(shortened(
                        QStringLiteral("%1: VOLTRADEDTODAY \"%2\" is not a number of at most %3 digits")
                            .arg(what(), r.volume)
                            .arg(kVolumeDigits)));
                    continue;
                }
                row.volume = volume->round(0);
            }
            if (row.contract.size() > kContractNameWidth || row.type.size() > kOptionTypeWidth) {
                bad.add(shortened(QStringLiteral("%1: longer than the price table holds").arg(what())));
                continue;
            }
            // Of two rows alike in the snapshot the later one stands.
            const PriceKey key{row.contract, row.strike, row.type};
            if (auto at = byKey.constFind(key); at != byKey.cend() && !row.strike.isNull()) {
                rows[static_cast<std::size_t>(at.value())] = row;
                continue;
            }
            byKey.insert(key, static_cast<qsizetype>(rows.size()));
            rows.push_back(row);
        }
        // The date's rows of the snapshot's contracts go, and of the others alike in contract,
        // strike and option type all but the newest (rows with an empty key part are never alike).
        QList<qint64> gone;
        QHash<PriceKey, qint64> newest;
        core::forEachDayPriceRow(db_, day, [&](const core::DayPriceRow& row) {
            const PriceKey key{row.contractName, row.strike, row.optionType};
            if (byKey.contains(key)) {
                gone << row.rowId;
                return;
            }
            if (row.contractName.isEmpty() || row.strike.isNull() || row.optionType.isEmpty()) return;
            auto at = newest.find(key);
            if (at == newest.end()) {
                newest.insert(key, row.rowId);
            } else {
                gone << qMin(at.value(), row.rowId);
                at.value() = qMax(at.value(), row.rowId);
            }
        });
        db::BulkDeleter remove(db_, QStringLiteral("sysadm.fodailyprice"), QStringLiteral("ROW_ID"));
        for (const qint64 id : std::as_const(gone)) remove.add(id);
        remove.finish();
        result.deleted = gone.size();
        db::BulkInserter insert(
            db_, QStringLiteral("sysadm.fodailyprice"),
            {QStringLiteral("VOLTRADEDTODAY"), QStringLiteral("WDATE"), QStringLiteral("CONTNAME"),
             QStringLiteral("STRIKEPRICE"), QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE"),
             QStringLiteral("OPTIONTYPE")});
        for (const SnapshotRow& row : rows)
            insert.decimal(row.volume)
                .date(day)
                .text(row.contract)
                .decimal(row.strike)
                .decimal(row.price)
                .date(row.expiry)
                .text(row.type)
                .endRow();
        result.inserted = insert.finish();
        result.taken = static_cast<qint64>(rows.size());
        tx.commit();
    });
    if (result.outcome == RateImportResult::Outcome::Aborted && result.error.isEmpty()) {
        progress.setStatus(QStringLiteral("Idle"));
        result.report.addMessage(abortedMessage(request.rateFile, result.loader), QStringLiteral("validate"),
                                 msg::Icon::Information);
        return result;
    }
    finish(result, progress);
    return result;
}

RateImportResult RateImporter::RateImport_BR(const QDate& businessDate, core::Progress& progress) {
    RateImportResult result;
    progress.setValue(-1);
    guarded(result, [&] {
        if (!db::sysadmTableExists(db_, QStringLiteral("SECUFNO"))) {
            result.error = QStringLiteral(
                "The live-rate table SYSADM.SECUFNO does not exist (Process > Analyze Tables > Proceed "
                "creates it).");
            return;
        }
        db::Transaction tx(db_);
        result.deleted = db_.exec(QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE WDATE = :day"),
                                  {{kDay, businessDate}});
        db::Query q(
            db_, QStringLiteral("SELECT INSTRUMENT, SYMBF, EXPDATE, STRIKE, RATE, CALLPUT FROM sysadm.SECUFNO"
                                " WHERE RATE IS NOT NULL AND RATE <> 0"));
        q.exactNumbers().exec();
        struct Live {
            QString contract;
            QDate expiry;
            core::Decimal strike;
            core::Decimal rate;
            QString type;
        };
        // Read to the end before the insert: the connection takes one statement at a time.
        std::vector<Live> live;
        QHash<QString, QString> texts;
        QHash<QString, QString> names;  // each contract's name built once
        auto shared = [&texts](const QString& text) {
            auto at = texts.constFind(text);
            if (at == texts.cend()) at = texts.insert(text, text);
            return at.value();
        };
        while (q.next()) {
            const QDate expiry = q.date(2);
            QString type = q.text(5).trimmed();
            if (type == QLatin1String("XX")) type = QStringLiteral("FX");
            const QString instrument = q.text(0);
            const QString symbol = q.text(1);
            const QString key = instrument + QLatin1Char('|') + symbol + QLatin1Char('|') +
                                QString::number(expiry.isValid() ? expiry.toJulianDay() : 0);
            auto name = names.constFind(key);
            if (name == names.cend())
                name = names.insert(key, dates::contractName(instrument, symbol, expiry));
            live.push_back({name.value(), expiry, q.decimal(3), q.decimal(4), shared(type)});
        }
        db::BulkInserter insert(
            db_, QStringLiteral("sysadm.fodailyprice"),
            {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"), QStringLiteral("STRIKEPRICE"),
             QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE"), QStringLiteral("OPTIONTYPE")});
        for (const Live& l : live)
            insert.date(businessDate)
                .text(l.contract)
                .decimal(l.strike)
                .decimal(l.rate)
                .date(l.expiry)
                .text(l.type)
                .endRow();
        result.inserted = insert.finish();
        result.taken = result.inserted;
        tx.commit();
    });
    finish(result, progress);
    return result;
}

}  // namespace monitor
