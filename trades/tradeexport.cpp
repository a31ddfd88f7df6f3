/*
 * Writes the trades of one date to a text file. exportTradeFile() takes the statement and its
 * binds from tradeExportQuery(), reads the rows inside a transaction, has TradeExportLine format
 * each one into a reused buffer and hands the bytes to TradeFile. TradeFile writes to a temporary
 * file until commit(), which runs once all rows are read and the transaction's block is left. An
 * exception before that leaves the target as it was.
 */
#include "trades/tradeexport.h"

#include <QDir>
#include <QSaveFile>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "trades/tradeexportline.h"

namespace trades {

namespace {

[[noreturn]] void failWriting(const QString& path, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("The file %1 cannot be written: %2").arg(path, reason).toStdString());
}

// The export file, made at the first line: lines gather in a buffer written out a part at a time
// into the temporary file, which commit() puts in place of the target.
class TradeFile {
public:
    explicit TradeFile(QString path) : path_(std::move(path)) {}

    // A line's bytes (Windows-1252, no line end).
    void add(std::string_view line) {
        if (!file_) {
            file_.emplace(path_);
            // The temporary file lies beside the target, so a missing folder fails here.
            if (!file_->open(QIODevice::WriteOnly)) failWriting(path_, file_->errorString());
            // flush() runs only after the line that reaches kPart is added, so the buffer overruns
            // kPart by up to that line; the extra 4096 bytes hold the overrun without a
            // reallocation.
            buffer_.reserve(kPart + 4096);
        }
        buffer_ += line;
        buffer_ += "\r\n";
        if (buffer_.size() >= kPart) flush();
    }
    void commit() {
        // Without a line there is no file_ to flush into or commit; flush() dereferences it
        // unchecked.
        if (!file_) return;
        flush();
        if (!file_->commit()) failWriting(path_, file_->errorString());
    }
    bool made() const { return file_.has_value(); }

private:
    static constexpr std::size_t kPart = 1 << 20;
    void flush() {
        const auto size = static_cast<qint64>(buffer_.size());
        // A short write is a failure just as -1 is: the missing bytes would leave a cut file for
        // commit() to put in place.
        if (file_->write(buffer_.data(), size) != size) failWriting(path_, file_->errorString());
        buffer_.clear();
    }

    QString path_;
    std::optional<QSaveFile> file_;  // an uncommitted file is removed when it goes
    std::string buffer_;             // Windows-1252 lines, CR LF after each
};

}  // namespace

TradeExportQuery tradeExportQuery(const TradeExportRequest& request) {
    TradeExportQuery query;
    // The subselect skips NULL codes because one NULL in a "not in" list keeps the test from ever
    // being true, and no trade would be selected.
    query.sql = QStringLiteral(
        "select TRADENO, TRADESTATUS, SYMBOL, INSTRUMENT_TYPE, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, USERID, "
        "TRN_QTY, TRADEPRICE, CLIENTCODE, TMID, TRADE_DATE, TRADE_TIME, ORDERNO, ORDER_TIME "
        "from sysadm.fotrnmast where TRADE_DATE = :day and TRADESTATUS not in ('BF', 'CF', 'CL') "
        "and CLIENTCODE is not null and CLIENTCODE not in (select FOCMID from sysadm.para where FOCMID is "
        "not "
        "null)");
    query.binds = {{QStringLiteral(":day"), request.tradeDate}};
    if (request.manualOnly)
        query.sql += QStringLiteral(" and TRADENO = '0' and ORDERNO = '0' and TRADESTATUS = '11'");
    // Column and parameter names are literals from the calls below; the request's value goes in
    // only as a bind. Client code "C1" adds " and CLIENTCODE = :client" and binds "C1" to
    // ":client".
    const auto filter = [&](const char* column, const char* name, const QString& value) {
        if (value.isEmpty()) return;
        query.sql += QStringLiteral(" and %1 = :%2").arg(QLatin1String(column), QLatin1String(name));
        query.binds.append({QLatin1Char(':') + QLatin1String(name), value});
    };
    filter("CLIENTCODE", "client", request.clientCode);
    filter("ORGCLIENTID", "org", request.orgCode);
    filter("USERID", "userid", request.userId);
    return query;
}

QString tradeExportFileName(const QString& folder, const QDate& tradeDate) {
    return QDir(folder).filePath(QStringLiteral("Trade_") + tradeDate.toString(QStringLiteral("ddMMyyyy")) +
                                 QStringLiteral(".txt"));
}

core::Outcome exportTradeFile(db::Database& db, const TradeExportRequest& request, core::Progress& progress) {
    const TradeExportQuery query = tradeExportQuery(request);
    TradeFile file(request.path);
    qint64 lines = 0;
    {
        db::Transaction read(db);  // the reader's bound values live in it on PostgreSQL
        // Declared after the transaction, so the reader is destroyed before it.
        db::RowReader rows(db, query.sql, query.binds);
        TradeExportRow trade;
        std::string line;
        while (rows.next()) {
            // The numbers are positions in tradeExportQuery()'s select list, so both change
            // together. The texts are views of the current row, which is why the line is built
            // before the next call of next().
            trade.tradeNo = rows.text(0);
            trade.tradeStatus = rows.text(1);
            trade.symbol = rows.text(2);
            trade.instrumentType = rows.text(3);
            trade.expiryDate = rows.date(4);
            trade.strikePrice = rows.decimal(5);
            trade.optionType = rows.text(6);
            trade.userId = rows.text(7);
            trade.quantity = rows.decimal(8);
            trade.tradePrice = rows.decimal(9);
            trade.clientCode = rows.text(10);
            trade.tmid = rows.text(11);
            trade.tradeDate = rows.date(12);
            trade.tradeTime = rows.text(13);
            trade.orderNo = rows.text(14);
            trade.orderTime = rows.text(15);
            // append() only adds, so without this each line would start with the earlier ones.
            line.clear();
            TradeExportLine::append(trade, request.manualOnly, line);
            file.add(line);
            ++lines;
            if (lines % 1000 == 0) progress.setValue(lines);
        }
    }
    file.commit();
    core::Outcome outcome;
    // Without a trade, records and changed keep their defaults, but the message below is added all
    // the same.
    if (lines > 0) {
        progress.setValue(lines);
        outcome.records = lines;
        outcome.changed = true;
    }
    outcome.addMessage(QStringLiteral("Trade File Exported Successfully"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace trades
