/*
 * Carries the settings between the single row of sysadm.parameter and a set of plain texts that a
 * window can edit. load turns the row into texts, check judges those texts alone, checkColumns
 * compares the intervals with the column sizes the database declares, and save writes everything
 * back in one update. The order matters: save reads numbers leniently and would store 0 for an
 * interval such as "abc", which check refuses. Both checks walk the same interval table and stop
 * at the first problem.
 */
#include "core/parameterform.h"

#include <algorithm>
#include <optional>

#include "core/dates.h"
#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/functions.h"
#include "core/numbers.h"
#include "core/programsettings.h"

namespace parameterform {

namespace {

// Entries run in ascending order, which withStoredInterval relies on to find the place of an extra
// value. Their spelling matches what intervalText gives for the same number.
QStringList intervals(bool withThousand) {
    QStringList list = {QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("0.5")};
    for (int minutes = 1; minutes <= 10; ++minutes) list << QString::number(minutes);
    if (withThousand) list << QStringLiteral("1000");
    return list;
}

// A number column as its list shows it: 0.5 -> "0.5", 1 -> "1"; empty for NULL.
QString numberText(const db::Query& row, const QString& column) {
    if (row.value(column).isNull()) return {};
    // Fifteen significant digits hide binary noise. From 1e15 on the 'g' format switches to an
    // exponent, "1e+15", which LeadingNumber reads back when save stores the limit.
    return QString::number(row.number(column), 'g', 15);
}

// An interval column as plain text without trailing zeros: 0.5 -> "0.5", 99.9 -> "99.9",
// 1000 -> "1000"; empty for NULL.
QString intervalText(const db::Query& row, const QString& column) {
    if (row.value(column).isNull()) return {};
    return QString::fromStdString(core::Decimal::fromDouble(row.number(column)).toShortString());
}

// Nothing for an empty text or one that is not a plain amount; blanks around the number are
// accepted. Exact decimals keep the comparisons with 0, list entries and column limits free of
// binary rounding.
std::optional<core::Decimal> minutesOf(const QString& text) {
    return functions::ParseAmountDecimal(text);
}

// The three intervals of Save: the field, its name in the messages, its list and its column.
struct Interval {
    // A pointer to the member of Values, so one loop can read all three fields.
    QString Values::*minutes;
    const char* name;
    const char* list;
    const char* column;
};
// The order here is the order in which check and checkColumns report problems.
const Interval kIntervals[] = {
    {&Values::tradeTime, "Trade Import Interval", "Combo1", "TRADETIME"},
    {&Values::rateTime, "Rate Import Interval", "Combo2", "RATETIME"},
    {&Values::refTime, "Data Refresh Interval", "Combo3", "REFTIME"},
};

Problem intervalProblem(const Interval& interval, const QString& what) {
    return {QString::fromLatin1(interval.name) + what, QString::fromLatin1(interval.list)};
}

// The largest value a NUMBER(precision, scale) column holds: 99.9 for NUMBER(3,1).
core::Decimal largestOf(const db::ColumnInfo& column) {
    // For NUMBER(3,1) the loop makes 1000, less one is 999, and one decimal place turns it into
    // 99.9. The 128-bit integer has room for 38 digits.
    core::Decimal::Int128 nines = 1;
    for (int digit = 0; digit < column.precision(); ++digit) nines *= 10;
    return core::Decimal::fromParts(nines - 1, std::max(column.scale(), 0));
}

QVariant numberValue(const QString& text) {
    // A null of type double makes the column NULL; LeadingNumber would turn the empty text into 0.
    if (text.isEmpty()) return QVariant(QMetaType::fromType<double>());
    return functions::LeadingNumber(text);
}

}  // namespace

QStringList tradeIntervals() {
    return intervals(false);
}
QStringList rateIntervals() {
    return intervals(true);
}
QStringList refreshIntervals() {
    return intervals(false);
}

QStringList withStoredInterval(const QStringList& entries, const QString& minutes) {
    // The comparison is by text, so "0.50" would be added beside "0.5". Values from load have no
    // trailing zeros and therefore match their entry.
    if (minutes.isEmpty() || entries.contains(minutes)) return entries;
    const std::optional<core::Decimal> stored = minutesOf(minutes);
    QStringList list = entries;
    // Finds the first entry larger than the stored value: "0.25" goes before "0.5", and "99.9"
    // goes before "1000" in the rate list but last in the others. A text that is not a number
    // finds none and is also put last.
    auto larger = std::find_if(list.begin(), list.end(), [&stored](const QString& entry) {
        const std::optional<core::Decimal> value = minutesOf(entry);
        return stored && value && *value > *stored;
    });
    list.insert(larger, minutes);
    return list;
}

QStringList yesNo() {
    return {QStringLiteral("Y"), QStringLiteral("N")};
}
QStringList figureUnits() {
    return {QStringLiteral("A"), QStringLiteral("L")};
}
QStringList optionPlBases() {
    return {QStringLiteral("SAMEDAY"), QStringLiteral("DAILYMTM")};
}
QStringList ctclIdModes() {
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
}

QStringList gatewayNames(db::Database& db) {
    QStringList names;
    // Asked first because the select would fail on a database without the table.
    if (!db::sysadmTableExists(db, QStringLiteral("MSGSETTING"))) return names;
    db::Query q(db, QStringLiteral("select msggateway from sysadm.msgsetting order by msggateway"));
    q.exec();
    while (q.next()) names << q.text(0);
    return names;
}

Values load(db::Database& db) {
    const db::Query row = functions::ReadSettingsRow(db);
    auto text = [&row](const char* column) { return row.text(QString::fromLatin1(column)); };
    Values v;
    v.tradeFile = text("TRADEFILE");
    v.tradeTime = intervalText(row, QStringLiteral("TRADETIME"));
    v.proCode = text("PROCODE");
    v.rateFile = text("RATEFILE");
    v.rateTime = intervalText(row, QStringLiteral("RATETIME"));
    v.refTime = intervalText(row, QStringLiteral("REFTIME"));
    v.memberId = text("MEMBERID");
    v.userIdImp = text("USERIDIMP");
    // The default becomes part of the values, so a later save writes "N" where the row had none.
    // BR_RATE below works the same way.
    if (v.userIdImp.isEmpty()) v.userIdImp = QStringLiteral("N");
    v.pclosDate = dates::toText(row.date(row.record().indexOf(QStringLiteral("PCLOSDATE"))));
    v.rateLoaderImp = text("RATELOADERIMP");
    v.tradeLoaderImp = text("TRADELOADERIMP");
    // A NULL limit shows as an empty box, but save stores an empty box as 0, so the NULL does not
    // survive a load and save.
    v.limit = numberText(row, QStringLiteral("LIMIT"));
    v.optPrem = text("OPT_PREM");
    v.figureIn = text("FIGUREIN");
    v.optPl = text("OPT_PL");
    v.detFigureIn = text("DETFIGUREIN");
    v.optPlClient = text("OPT_PL_CLIENT");
    v.ctclIdPara = text("CTCLID_PARA");
    v.brRate = text("BR_RATE");
    if (v.brRate.isEmpty()) v.brRate = QStringLiteral("N");
    v.defaultGateway = text("DEFAULT_GATEWAY");
    v.prefix = text("PREFIX");
    v.suffix = text("SUFFIX");
    v.nseLink = text("NSE_LINK");
    return v;
}

Problem check(const Values& values) {
    if (values.tradeFile.isEmpty())
        return {QStringLiteral("Trade File Path is Missing!"), QStringLiteral("Text1")};
    if (values.rateFile.isEmpty())
        return {QStringLiteral("Rate File Path is Missing!"), QStringLiteral("Text2")};
    if (values.proCode.isEmpty()) return {QStringLiteral("PRO Code is Missing!"), QStringLiteral("Text3")};
    for (const Interval& interval : kIntervals) {
        const QString& text = values.*interval.minutes;
        if (text.isEmpty()) return intervalProblem(interval, QStringLiteral(" is Missing!"));
        // Blanks around a number pass, as in " 5 ", and LeadingNumber ignores them again in save.
        // "abc", "0" and "-1" are all refused.
        const std::optional<core::Decimal> minutes = minutesOf(text);
        if (!minutes || minutes->sign() <= 0)
            return intervalProblem(interval, QStringLiteral(" is Invalid!"));
    }
    // An empty closing date is allowed and is stored as NULL.
    if (!values.pclosDate.isEmpty() && !functions::IsDateText(values.pclosDate))
        return {QStringLiteral("Invalid Date"), QStringLiteral("Text5")};
    return {};
}

Problem checkColumns(db::Database& db, const Values& values) {
    const QList<db::ColumnInfo> columns =
        db::Catalogue(db).columns(QStringLiteral("sysadm"), QStringLiteral("parameter"));
    for (const Interval& interval : kIntervals) {
        const auto column =
            std::find_if(columns.begin(), columns.end(), [&interval](const db::ColumnInfo& c) {
                // Case is ignored because the catalogue may report names in lower case while the
                // table above has capitals.
                return c.name.compare(QLatin1String(interval.column), Qt::CaseInsensitive) == 0;
            });
        // A column that is not found or declares no precision gives nothing to compare with, so
        // the value goes on to the database.
        if (column == columns.end() || column->precision() <= 0) continue;  // no declared limit
        const std::optional<core::Decimal> minutes = minutesOf(values.*interval.minutes);
        // Text that is no number is passed over here; check has the message for it.
        if (!minutes) continue;
        // The column stores the value rounded to its scale, half away from zero.
        const core::Decimal largest = largestOf(*column);
        // Rounding comes before the comparison, as it decides what has to fit. In NUMBER(3,1),
        // 99.94 becomes 99.9 and passes, while 99.95 becomes 100.0 and is refused with 99.9 named
        // as the limit.
        if (minutes->round(std::max(column->scale(), 0)).abs() > largest)
            return intervalProblem(interval, QStringLiteral(" can be at most %1 Mins!")
                                                 .arg(QString::fromStdString(largest.toShortString())));
    }
    return {};
}

void save(db::Database& db, const Values& v) {
    // Text that is no date gives an invalid QDate, which is bound as NULL below without a message;
    // check is what reports it.
    const QDate closing = dates::fromText(v.pclosDate);
    // There is no WHERE clause, so the update reaches every row and counts on the table holding
    // just one. The column limit is quoted because LIMIT is a keyword in some SQL dialects.
    db.exec(QStringLiteral(
                "update sysadm.parameter set TRADEFILE = :tradefile, RATEFILE = :ratefile, TRADETIME = "
                ":tradetime,"
                " RATETIME = :ratetime, REFTIME = :reftime, PROCODE = :procode, MEMBERID = :memberid,"
                " USERIDIMP = :useridimp, PCLOSDATE = :pclosdate, RATELOADERIMP = :rateloaderimp,"
                " TRADELOADERIMP = :tradeloaderimp, OPT_PREM = :optprem, \"limit\" = :limit, FIGUREIN = "
                ":figurein,"
                " DETFIGUREIN = :detfigurein, OPT_PL = :optpl, OPT_PL_CLIENT = :optplclient,"
                " CTCLID_PARA = :ctclidpara, DEFAULT_GATEWAY = :gateway, PREFIX = :prefix, SUFFIX = :suffix,"
                " BR_RATE = :brrate, NSE_LINK = :nselink"),
            {{QStringLiteral(":tradefile"), v.tradeFile},
             {QStringLiteral(":ratefile"), v.rateFile},
             {QStringLiteral(":tradetime"), numberValue(v.tradeTime)},
             {QStringLiteral(":ratetime"), numberValue(v.rateTime)},
             {QStringLiteral(":reftime"), numberValue(v.refTime)},
             {QStringLiteral(":procode"), v.proCode},
             {QStringLiteral(":memberid"), v.memberId},
             {QStringLiteral(":useridimp"), v.userIdImp},
             {QStringLiteral(":pclosdate"),
              closing.isValid() ? QVariant(closing) : QVariant(QMetaType::fromType<QString>())},
             {QStringLiteral(":rateloaderimp"), v.rateLoaderImp},
             {QStringLiteral(":tradeloaderimp"), v.tradeLoaderImp},
             {QStringLiteral(":optprem"), v.optPrem},
             {QStringLiteral(":limit"), functions::LeadingNumber(v.limit)},
             {QStringLiteral(":figurein"), v.figureIn},
             {QStringLiteral(":detfigurein"), v.detFigureIn},
             {QStringLiteral(":optpl"), v.optPl},
             {QStringLiteral(":optplclient"), v.optPlClient},
             {QStringLiteral(":ctclidpara"), v.ctclIdPara},
             {QStringLiteral(":gateway"), v.defaultGateway},
             {QStringLiteral(":prefix"), v.prefix},
             {QStringLiteral(":suffix"), v.suffix},
             {QStringLiteral(":brrate"), v.brRate},
             {QStringLiteral(":nselink"), v.nseLink}});
}

}  // namespace parameterform
