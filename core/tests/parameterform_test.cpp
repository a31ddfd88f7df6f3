/*
 * Exercises the form's rules on plain values, with neither window nor database. The first tests
 * feed check() a set of typed values and compare the message and field name of the one fault it
 * returns; the last one passes a pick-list and a stored interval to withStoredInterval() and
 * compares the list that comes back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/parameterform.h"

namespace {

// A set that check() accepts as a whole, so that a test can spoil one field and know the fault is
// that field's. The closing date stays empty, which is no fault.
parameterform::Values validValues() {
    parameterform::Values v;
    v.tradeFile = QStringLiteral("c:\\trade.txt");
    v.rateFile = QStringLiteral("c:\\rate.txt");
    v.proCode = QStringLiteral("PRO");
    v.tradeTime = QStringLiteral("1");
    v.rateTime = QStringLiteral("1");
    v.refTime = QStringLiteral("2");
    return v;
}

TEST(ParameterFormCheck, ReportsOneFaultAtATimeInTheOrderOfSave) {
    // Every checked field starts out wrong: the two paths, the code and the trade interval are
    // missing, the other two intervals and the date are invalid. Each call of check() before the
    // last step thus has several faults to choose from.
    parameterform::Values v;
    v.rateTime = QStringLiteral("ABC");
    v.refTime = QStringLiteral("0");
    v.pclosDate = QStringLiteral("31-02-2022");
    struct Step {
        const char* message;
        const char* field;
        std::function<void(parameterform::Values&)> fix;
    };
    // Each step names the fault expected next and the change that removes only that one, so the
    // order of the entries is the order under test. The changes also serve as accepted values:
    // 99.9, 1000 and 0.25 minutes and an empty date.
    const Step steps[] = {
        {"Trade File Path is Missing!", "Text1", [](auto& x) { x.tradeFile = QStringLiteral("c:\\t.txt"); }},
        {"Rate File Path is Missing!", "Text2", [](auto& x) { x.rateFile = QStringLiteral("c:\\r.txt"); }},
        {"PRO Code is Missing!", "Text3", [](auto& x) { x.proCode = QStringLiteral("PRO"); }},
        {"Trade Import Interval is Missing!", "Combo1",
         [](auto& x) { x.tradeTime = QStringLiteral("99.9"); }},
        {"Rate Import Interval is Invalid!", "Combo2", [](auto& x) { x.rateTime = QStringLiteral("1000"); }},
        {"Data Refresh Interval is Invalid!", "Combo3", [](auto& x) { x.refTime = QStringLiteral("0.25"); }},
        {"Invalid Date", "Text5", [](auto& x) { x.pclosDate.clear(); }},
    };
    // The fixes add up in v. After the third step both paths and the code are set, and the missing
    // trade interval is the first fault left.
    for (const Step& step : steps) {
        const parameterform::Problem problem = parameterform::check(v);
        EXPECT_EQ(problem.message, QString::fromLatin1(step.message));
        EXPECT_EQ(problem.field, QString::fromLatin1(step.field)) << step.message;
        step.fix(v);
    }
    EXPECT_FALSE(parameterform::check(v).isProblem()) << parameterform::check(v).message.toStdString();
}

TEST(ParameterFormCheck, IntervalsMustBePositiveNumbers) {
    struct Interval {
        // A pointer to member lets the same cases run over all three interval fields.
        QString parameterform::Values::*minutes;
        const char* name;
        const char* list;
    };
    const Interval intervals[] = {
        {&parameterform::Values::tradeTime, "Trade Import Interval", "Combo1"},
        {&parameterform::Values::rateTime, "Rate Import Interval", "Combo2"},
        {&parameterform::Values::refTime, "Data Refresh Interval", "Combo3"},
    };
    struct Case {
        const char* minutes;
        const char* fault;  // nullptr: accepted
    };
    // Only an empty text counts as missing; a decimal comma, zero in either spelling and a
    // negative number are invalid. 1000 passes for each of the three intervals, whether or not its
    // list offers it.
    const Case cases[] = {
        {"", " is Missing!"},    {"ABC", " is Invalid!"}, {"1,5", " is Invalid!"}, {"0", " is Invalid!"},
        {"0.0", " is Invalid!"}, {"-1", " is Invalid!"},  {"0.1", nullptr},        {"0.25", nullptr},
        {"99.9", nullptr},       {"1000", nullptr},
    };
    for (const Interval& interval : intervals) {
        for (const Case& c : cases) {
            parameterform::Values v = validValues();
            v.*interval.minutes = QString::fromLatin1(c.minutes);
            const parameterform::Problem problem = parameterform::check(v);
            SCOPED_TRACE(std::string(interval.name) + " = '" + c.minutes + "'");
            if (c.fault == nullptr) {
                EXPECT_FALSE(problem.isProblem()) << problem.message.toStdString();
            } else {
                EXPECT_EQ(problem.message, QString::fromLatin1(interval.name) + QString::fromLatin1(c.fault));
                EXPECT_EQ(problem.field, QString::fromLatin1(interval.list));
            }
        }
    }
}

TEST(ParameterFormLists, StoredIntervalJoinsItsListInItsPlace) {
    const QStringList trade = parameterform::tradeIntervals();
    const QStringList rate = parameterform::rateIntervals();
    struct Case {
        const char* name;
        QStringList entries;
        QString stored;
        // The index is also the number of entries below the stored interval: 0.25 at 2 has two
        // smaller entries before it. The order goes by number and not by text, since as text 99.9
        // would come after 1000 and not before it.
        qsizetype at;  // where the stored interval stands; -1: the list is unchanged
    };
    const Case cases[] = {
        {"none stored", trade, QString(), -1},
        {"one of the entries", trade, QStringLiteral("0.5"), -1},
        {"the rate list's thousand", rate, QStringLiteral("1000"), -1},
        {"below every entry", trade, QStringLiteral("0.05"), 0},
        {"between tenths", trade, QStringLiteral("0.25"), 2},
        {"between whole minutes", trade, QStringLiteral("2.5"), 5},
        {"above every entry", trade, QStringLiteral("99.9"), trade.size()},
        {"before the rate list's thousand", rate, QStringLiteral("99.9"), rate.size() - 1},
    };
    for (const Case& c : cases) {
        const QStringList list = parameterform::withStoredInterval(c.entries, c.stored);
        // Nothing stored and an interval already listed both leave the list alone; a duplicate
        // would show here as a longer list.
        if (c.at < 0) {
            EXPECT_EQ(list, c.entries) << c.name;
            continue;
        }
        // Comparing with a copy of the whole list also proves that the other entries keep their
        // order and spelling.
        QStringList expected = c.entries;
        expected.insert(c.at, c.stored);
        EXPECT_EQ(list, expected) << c.name;
    }
}

}  // namespace
