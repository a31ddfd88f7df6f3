/*
 * Checks and parses typed dates, draws numbers from one database sequence, answers small look-ups
 * and shows errors. CheckDateString runs NormaliseDateText, then IsDateText, and leaves the
 * accepted text in gCheckedDate. The sequence functions move the same counter and give its values
 * singly, as a list or as an SQL expression. They check the 32-bit range themselves, except where
 * PostgreSQL numbers the rows inside the caller's own statement.
 */
#include "core/functions.h"

#include <QRegularExpression>
#include <limits>

#include "core/base/messagesink.h"
#include "core/base/rounding.h"
#include "core/busycursor.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/query.h"

namespace functions {

QString NormaliseDateText(const QString& text) {
    // The rewrite only places dashes and tests neither digits nor length: "0101" becomes "01-01-".
    // Judging the result is left to IsDateText.
    if (text.isEmpty() || (text.size() >= 3 && text.at(2) == QLatin1Char('-'))) return text;
    QString result = text.mid(0, 2) + QLatin1Char('-') + text.mid(2, 2) + QLatin1Char('-');
    if (text.size() == 6) result += QStringLiteral("20");
    result += text.mid(4);
    return result;
}

bool IsDateText(const QString& text) {
    return dates::fromText(text).isValid();
}

// The caller's text stays rewritten even when the answer is false, but gCheckedDate changes only
// on acceptance. An empty text is accepted and so empties gCheckedDate.
bool CheckDateString(QString& s) {
    s = NormaliseDateText(s);
    if (!s.isEmpty() && !IsDateText(s)) return false;
    gCheckedDate = s;
    return true;
}

QDateTime ToOraDate(const QString& s) {
    // TO_DATE(s, 'dd-mm-yyyy'): one or two digits for day and month, four for the year,
    // any punctuation between them.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2})[-/.,:; ](\\d{1,2})[-/.,:; ](\\d{4})\\s*$"));
    const QRegularExpressionMatch m = form.match(s);
    // The pattern checks only the shape; QDate checks the calendar. "31-02-2022" matches but gives
    // an invalid date, and so throws below.
    const QDate date =
        m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
    if (!date.isValid())
        throw db::DbError(QStringLiteral("The text '%1' is not a date of the form dd-mm-yyyy.").arg(s));
    return QDateTime(date, QTime(0, 0));
}

double OraRound(double x, int n) {
    return core::roundHalfAway(x, n);
}

core::Decimal OraRound(const core::Decimal& x, int n) {
    return x.round(n);
}

qint32 NextSequence(db::Database& db) {
    const QString statement = db.dialect().nextSequenceValueSql();
    const QVariant value = db.scalar(statement);
    bool ok = false;
    const qint64 next = value.toLongLong(&ok);
    if (!ok) throw db::DbError(QStringLiteral("The sequence gave no value."), statement);
    // Tested while still 64 bits wide, since the cast below would silently change a value that
    // does not fit.
    if (next > std::numeric_limits<qint32>::max() || next < std::numeric_limits<qint32>::min())
        throw db::DbError(
            QStringLiteral("Overflow: the sequence value %1 does not fit a 32-bit number.").arg(next),
            statement);
    return static_cast<qint32>(next);
}

std::vector<qint64> NextSequenceValues(db::Database& db, qint64 count) {
    std::vector<qint64> values;
    if (count <= 0) return values;
    values.reserve(static_cast<std::size_t>(count));
    if (db.backend() == db::Backend::Postgres) {
        // The real sequence hands out a block in one round trip.
        db::Query next(db, QStringLiteral("SELECT nextval('sysadm.sysdbsequence') AS v"
                                          " FROM generate_series(1, :count) ORDER BY v"));
        next.bind(QStringLiteral(":count"), count).exec();
        while (next.next()) values.push_back(next.integer(0));
    } else {
        // The counter table moves by the whole block at once; the values are those that as many
        // single steps would have given.
        db::Query next(db, QStringLiteral("UPDATE sysadm.sysdbsequence SET LAST_NUMBER = LAST_NUMBER +"
                                          " INCREMENT_BY * :count RETURNING LAST_NUMBER, INCREMENT_BY"));
        next.bind(QStringLiteral(":count"), count).exec();
        if (!next.next()) throw db::DbError(QStringLiteral("The sequence gave no value."), next.statement());
        // The counter comes back already moved. With LAST_NUMBER at 100, a step of 1 and a count
        // of 3, last is 103 and the loop gives 101, 102, 103.
        const qint64 last = next.integer(0);
        const qint64 step = next.integer(1);
        for (qint64 i = count - 1; i >= 0; --i) values.push_back(last - i * step);
    }
    if (static_cast<qint64>(values.size()) != count)
        throw db::DbError(QStringLiteral("The sequence gave no value."), QString());
    for (const qint64 value : values)
        if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
            throw db::DbError(
                QStringLiteral("Overflow: the sequence value %1 does not fit a 32-bit number.").arg(value),
                QString());
    return values;
}

SequenceColumn NextSequenceColumn(db::Database& db, qint64 rows, const QString& orderBy) {
    if (db.backend() == db::Backend::Postgres) return {QStringLiteral("nextval('sysadm.sysdbsequence')"), {}};
    // No rows means no value is needed, so the counter stays where it is and the expression is a
    // mere placeholder.
    if (rows <= 0) return {QStringLiteral("NULL"), {}};
    db::Query next(db, QStringLiteral("UPDATE sysadm.sysdbsequence SET LAST_NUMBER = LAST_NUMBER +"
                                      " INCREMENT_BY * :count RETURNING LAST_NUMBER, INCREMENT_BY"));
    next.bind(QStringLiteral(":count"), rows).exec();
    if (!next.next()) throw db::DbError(QStringLiteral("The sequence gave no value."), next.statement());
    const qint64 last = next.integer(0);
    const qint64 step = next.integer(1);
    const qint64 first = last - (rows - 1) * step;
    // The two ends are enough, because the values between them move in equal steps from one to the
    // other.
    for (const qint64 value : {first, last})
        if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
            throw db::DbError(
                QStringLiteral("Overflow: the sequence value %1 does not fit a 32-bit number.").arg(value),
                next.statement());
    // ROW_NUMBER starts at 1, hence the minus one: with first 101 and step 1, the third row gets
    // 103. orderBy becomes part of the SQL text, so it must be valid in the caller's select; rows
    // that tie on it are numbered in no fixed order.
    return {QStringLiteral("(:sequence_first + (ROW_NUMBER() OVER (ORDER BY %1) - 1) * :sequence_step)")
                .arg(orderBy),
            {{QStringLiteral(":sequence_first"), first}, {QStringLiteral(":sequence_step"), step}}};
}

QString GetPartyName(db::Database& db, const QString& code) {
    db::Query query(db, QStringLiteral("select par_name from sysadm.partymst where par_code = :code"));
    query.bind(QStringLiteral(":code"), code).exec();
    return query.next() ? query.text(0) : QString();
}

bool PartyExists(db::Database& db, const QString& code) {
    QString stripped = code;
    stripped.remove(QLatin1Char('\''));
    db::Query query(db, QStringLiteral("select par_code from sysadm.partymst where par_code = :code"));
    query.bind(QStringLiteral(":code"), stripped).exec();
    return query.next();
}

QStringList BranchCodes(db::Database& db) {
    db::Query query(db, QStringLiteral("select code from sysadm.branchmst order by code"));
    query.exec();
    QStringList codes;
    while (query.next()) codes << query.text(0);
    return codes;
}

// Plain division rounds towards zero, so negative seconds are rounded up as a positive number and
// negated: -1 gives (1 + 86399) / 86400 = 1, thus day -1, 31 December 1979. Widening comes before
// the negation because the lowest qint32 has no positive counterpart.
QString SecondsToExpiry(qint32 secs) {
    // Whole days, rounded down also before 1980 (the time of day is dropped).
    const qint64 days = secs >= 0 ? secs / 86400 : -((-static_cast<qint64>(secs) + 86399) / 86400);
    const QDate date = QDate(1980, 1, 1).addDays(days);
    return dates::expiryText(date);
}

double MaxOf(double a, double b) {
    return a <= b ? b : a;
}

void ShowError(const QString& message) {
    core::BusyCursor::resetAll();
    msg::show(message, QStringLiteral("Error"), msg::Icon::Information, msg::Buttons::Ok);
}

void ShowError(const std::exception& error) {
    // A database error shows its own message() rather than what(); the text of other exceptions is
    // read as UTF-8.
    if (const auto* dbError = dynamic_cast<const db::DbError*>(&error))
        ShowError(dbError->message());
    else
        ShowError(QString::fromUtf8(error.what()));
}

}  // namespace functions
