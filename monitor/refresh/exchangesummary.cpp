#include "monitor/refresh/exchangesummary.h"

#include "monitor/mainstore.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "core/base/decimalvariant.h"
#include "core/companypattern.h"
#include "core/dates.h"
#include "core/db/catalogue.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/numbers.h"
#include "monitor/refresh/changedclienttable.h"
#include "monitor/refresh/leftoutclients.h"
#include "monitor/refresh/livegrid.h"
#include "monitor/tablestate.h"

using core::Decimal;
using core::DecimalSum;
using core::nvl;

namespace monitor::exchangesummary {

namespace {

const Decimal kLakh(100000);
const Decimal kHundred(100);

using livegrid::plainNumber;
using livegrid::twoDecimals;

// A divisor: none when it is missing (a box that holds no number) or 0.
std::optional<Decimal> divisor(const Decimal& value) {
    if (value.isNull() || value.isZero()) return std::nullopt;
    return value;
}

// A percentage of the limit as the statement's ROUND(..., 2) gives it: the exact quotient
// rounded half away from zero, written without a format; empty without a divisor.
QString limitPercent(const Decimal& lakhs, const Decimal& base) {
    const std::optional<Decimal> d = divisor(base);
    return d ? plainNumber((lakhs / *d * kHundred).round(2)) : QString();
}

// A typed box as a number (an amount as the boxes take it: no exponent, no separators); NULL for
// text that is no number.
Decimal boxNumber(const QString& text) {
    return functions::ParseAmountDecimal(text).value_or(Decimal::null());
}

// The window's own rounding to two decimals: a half to the even digit.
Decimal round2(const Decimal& x) {
    return x.roundHalfEven(2);
}

}  // namespace

std::optional<FirmMargins> ReadFirmMargins(db::Database& db, bool tradingCodeBasis) {
    KeptFirmMargins once;
    return once.read(db, tradingCodeBasis);
}

void KeptFirmMargins::expect(const ChangedClients* changed, const ChangedClients* rewritten,
                             const LeftOutClients* leftOut) {
    if (!kept_) return;
    if (changed == nullptr || changed->everyone()) {
        clear();
        return;
    }
    // The codes whose margin rows may differ: those the SPAN stage wrote and those left out, or
    // without the first every changed code.
    const bool narrow = rewritten != nullptr && !rewritten->everyone();
    std::vector<std::string> codes;
    bool empty = false;
    for (const ClientCode& code : (narrow ? rewritten : changed)->codes()) {
        empty = empty || !code || code->empty();
        if (code) codes.push_back(*code);
    }
    if (narrow && leftOut != nullptr)
        for (const QString& code : leftOut->codes()) {
            empty = empty || code.isEmpty();
            codes.push_back(code.toStdString());
        }
    // The empty code (NULL in the tables): every row again.
    if (empty) {
        clear();
        return;
    }
    changed_.insert(changed_.end(), codes.begin(), codes.end());
}

void KeptFirmMargins::clear() {
    kept_.reset();
    changed_.clear();
}

void KeptFirmMargins::readMargins(db::Database& db, State& state, const ChangedClientTable* only,
                                  const std::vector<std::string>* among) {
    // Every row, or the listed clients' rows alone: through the table of their codes, or (`among`)
    // every row read and the others passed over.
    const auto where = [only](const QString& column) {
        return only ? QStringLiteral(" WHERE ") + only->condition(column) : QString();
    };
    // The sums of a row's code, found once for a run of rows of that code (the margin table holds
    // a client's rows together); none for a code passed over.
    const auto sumsOf = [among](auto& byCode, std::string& lastCode, auto*& last, std::string_view code) {
        if (last != nullptr && code == lastCode) return last;
        lastCode.assign(code);
        if (among && !std::binary_search(among->begin(), among->end(), code, std::less<>()))
            last = nullptr;
        else
            last = &byCode[lastCode];
        return last;
    };
    std::string lastCode;
    {
        db::RowReader rows(db, QStringLiteral("SELECT CLIENTCODE, SPAN_NEW, EXPO_MGN, TODAY_PREM_VALUE"
                                              " FROM sysadm.FOMARG1") +
                                   where(QStringLiteral("CLIENTCODE")));
        CodeSums* last = nullptr;
        while (rows.next()) {
            // A row without a code is neither a client's nor a trading code's.
            const std::optional<std::string_view> code = rows.nullableText(0);
            if (!code) continue;
            CodeSums* sums = sumsOf(state.margins, lastCode, last, *code);
            if (sums == nullptr) continue;
            sums->span.add(rows.decimal(1));
            sums->expo.add(rows.decimal(2));
            sums->premium.add(rows.decimal(3));
        }
    }
}

std::optional<FirmMargins> KeptFirmMargins::firmOf(db::Database& db, const State& state,
                                                   bool tradingCodeBasis) {
    // The codes of the basis: the trading codes ("*#...#*") or every other code. Summed over
    // them: a code's SPAN counts 0 when its sum is negative; its premium margin is its premium
    // when that is negative, else 0.
    DecimalSum span, expo, premiumMargin, todayPremium;
    bool any = false;
    for (const auto& [code, sums] : state.margins) {
        if (code.starts_with("*#") != tradingCodeBasis) continue;
        any = true;
        const Decimal codeSpan = sums.span.value();
        span.add(codeSpan < 0 ? Decimal(0) : codeSpan);
        expo.add(sums.expo.value());
        const Decimal premium = sums.premium.value();
        premiumMargin.add(premium < 0 ? premium : Decimal(0));
        todayPremium.add(premium);
    }
    // None when the table has no row of the basis.
    if (!any) return std::nullopt;
    FirmMargins firm;
    firm.span = span.value();
    firm.expoMargin = expo.value().valueOr(0);
    firm.premiumMargin = premiumMargin.value().valueOr(0).abs();
    firm.todayPremium = todayPremium.value().valueOr(0);
    // The firm's P/L: every client's, an empty one counting 0.
    DecimalSum profitLoss;
    db::RowReader rows(db, QStringLiteral("SELECT PL FROM sysadm.livemargin"));
    while (rows.next()) profitLoss.add(nvl(rows.decimal(0), 0));
    firm.profitLoss = profitLoss.value().valueOr(0);
    return firm;
}

std::optional<FirmMargins> KeptFirmMargins::read(db::Database& db, bool tradingCodeBasis) {
    // Taken out: a read that fails keeps nothing.
    std::optional<State> state = std::move(kept_);
    std::vector<std::string> changed = std::move(changed_);
    clear();
    // The margin table is made by the first refresh that computes margins.
    if (!db::sysadmTableExists(db, QStringLiteral("FOMARG1"))) return std::nullopt;
    // One transaction: one snapshot of both tables on SQLite.
    db::Transaction tx(db);
    const QString connection =
        tableOutline(db, QStringLiteral("sysadm"), QStringLiteral("FOMARG1")).connection;
    if (state && state->connection == connection) {
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        const std::size_t codes = state->margins.size();
        for (const std::string& code : changed) state->margins.erase(code);
        // When they are most of the codes, every row is read and the others passed over: a
        // table of their codes would cost more than the rows it spares.
        if (changed.size() * 2 >= codes) {
            readMargins(db, *state, nullptr, &changed);
        } else if (!changed.empty()) {
            ChangedClientTable table(db, ChangedClients::only({changed.begin(), changed.end()}));
            readMargins(db, *state, &table, nullptr);
            table.drop();
        }
        ++partialReads_;
    } else {
        state.emplace();
        state->connection = connection;
        readMargins(db, *state, nullptr, nullptr);
        ++wholeReads_;
    }
    std::optional<FirmMargins> firm = firmOf(db, *state, tradingCodeBasis);
    tx.commit();
    kept_ = std::move(state);
    return firm;
}

Decimal ReadPreviousShortfall(db::Database& db, const QDate& previousClose) {
    if (!previousClose.isValid()) return Decimal::null();
    // A client's row each: read through the fast reader, in a transaction for its bound day on
    // PostgreSQL.
    db::Transaction tx(db);
    DecimalSum shortfall;
    {
        db::RowReader rows(
            db, QStringLiteral("SELECT INITMARGIN, MARGIN FROM sysadm.FOMARGIN WHERE WDATE = :day"),
            {{QStringLiteral(":day"), previousClose}});
        while (rows.next()) shortfall.add(nvl(rows.decimal(0), 0) - nvl(rows.decimal(1), 0));
    }
    tx.commit();
    return shortfall.value();
}

QString caption(const FirmMargins& firm) {
    // Lakhs to two decimals, a half to the even digit (the window's own rounding).
    auto lakhs = [](const Decimal& amount) { return plainNumber(round2(amount / kLakh)); };
    return QStringLiteral("Talwen Live Margin     [Span Mgn]:  ") + lakhs(nvl(firm.span, 0)) +
           QStringLiteral("    [Prem Mgn]:  ") + lakhs(firm.premiumMargin) +
           QStringLiteral("    [Expo Mgn]:  ") + lakhs(firm.expoMargin) +
           QStringLiteral("    [Total Mgn]:  ") + lakhs(firm.totalMargin()) +
           QStringLiteral("    [Opt Obli]:  ") + lakhs(firm.todayPremium) + QStringLiteral("    [PL]:  ") +
           lakhs(firm.profitLoss) + QStringLiteral("  (All Figures in Lacs) ");
}

Result Compute(const Request& request, const std::optional<FirmMargins>& firm,
               const Decimal& previousShortfall) {
    Result result;
    const GridTotals& totals = request.totals;
    result.text24 = plainNumber(totals.profitLoss + totals.optPrem);

    // A limit of exactly "0" becomes 1 lakh before anything divides by it.
    QString limitText = request.limitText;
    if (limitText == QLatin1String("0")) {
        limitText = QStringLiteral("1");
        result.text7 = limitText;
    }
    // The boxes as typed numbers; NULL (and every figure made from it) for one that is none.
    const Decimal limit = boxNumber(limitText);
    const Decimal expoBod = boxNumber(request.expoBodText);
    if (limit.isNull()) result.invalidBoxes << QStringLiteral("Enter the total margin as a number.");
    if (expoBod.isNull()) result.invalidBoxes << QStringLiteral("Enter the expo BOD as a number.");
    // The deposit is checked when it is saved, not here: the summary runs on every refresh, also
    // while the deposit is being typed. A text that is no number is no deposit, as an empty box
    // is: the figures made from it stay empty.
    const Decimal deposit = mainstore::parseDeposit(request.depositText).value_or(Decimal::null());

    // The initial margin with the previous day's shortfall, against the limit.
    if (!previousShortfall.isNull()) {
        const Decimal& f = previousShortfall;
        const Decimal lakhs =
            request.figureIn == QLatin1String("L")
                ? f / kLakh + totals.span + totals.premiumMargin  // the totals row holds lakhs
                : (totals.span + totals.premiumMargin + f) / kLakh;
        if (const std::optional<Decimal> d = divisor(limit))
            result.text11 = twoDecimals(lakhs / *d * kHundred);
    }

    if (!firm) return result;
    if (firm->span.isNull()) {
        result.caption = QStringLiteral("Talwen Live Margin");
        return result;
    }
    result.caption = caption(*firm);

    const Decimal& span = firm->span;
    const Decimal initial = span + firm->premiumMargin;  // SPAN plus premium margin
    const Decimal& expo = firm->expoMargin;
    Boxes b;
    b.text9 = limitPercent(initial / kLakh, limit - expo / kLakh);
    b.text10 = limitPercent(initial / kLakh, limit);
    b.text16 = limitPercent(span / kLakh, limit);
    b.text12 = limitPercent(expo / kLakh, limit);
    b.text13 = limitPercent(initial / kLakh, limit - expoBod);

    // Against the deposit (amounts): the boxes' figures as they show them, to two decimals.
    const Decimal usedInit = round2(initial);
    const Decimal usedExpo = round2(expo);
    b.text19 = twoDecimals(usedInit);
    b.text21 = twoDecimals(usedExpo);
    b.text20 = twoDecimals(deposit - usedInit);  // empty without a deposit

    const bool marselo =
        !request.tradingCodeBasis && functions::CompanyLike(request.companyName, functions::kMarselo);
    if (!marselo) {
        if (const std::optional<Decimal> d = divisor(deposit - usedExpo))
            b.text22 = twoDecimals(usedInit / *d * kHundred);
        if (const std::optional<Decimal> d = divisor(deposit - usedInit))
            b.text23 = twoDecimals(usedExpo / *d * kHundred);
    } else {
        // This firm sets its margins against the whole deposit, and its limit box shows the
        // firm's total margin in lakhs from now on. Each percentage is rounded as the box shows
        // it (half to even) before the next one is made from it.
        if (const std::optional<Decimal> d = divisor(deposit)) {
            const Decimal usedInitPercent = round2(usedInit / *d * kHundred);
            const Decimal usedExpoPercent = round2(usedExpo / *d * kHundred);
            const Decimal spanPercent = round2(span / *d * kHundred);
            b.text22 = twoDecimals(usedInitPercent);
            b.text23 = twoDecimals(usedExpoPercent);
            b.text16 = plainNumber(spanPercent);
            b.text9 = twoDecimals(spanPercent + usedExpoPercent);
        } else {
            b.text22.clear();
            b.text23.clear();
            b.text16.clear();
            b.text9.clear();
        }
        result.text7 = plainNumber(round2(firm->totalMargin() / kLakh));
        b.text10 = b.text22;
        b.text12 = b.text23;
        result.hideUsedNew = true;
    }
    result.boxes = b;
    return result;
}

Result Show(db::Database& db, const Request& request, KeptFirmMargins* kept) {
    const Decimal shortfall = ReadPreviousShortfall(db, dates::fromText(request.previousCloseDate));
    const std::optional<FirmMargins> firm =
        kept ? kept->read(db, request.tradingCodeBasis) : ReadFirmMargins(db, request.tradingCodeBasis);
    return Compute(request, firm, shortfall);
}

}  // namespace monitor::exchangesummary
