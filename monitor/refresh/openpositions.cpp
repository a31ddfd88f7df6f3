#include "monitor/refresh/openpositions.h"

#include <QStringList>
#include <array>
#include <vector>

#include "core/db/bulkinserter.h"
#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/changedclienttable.h"
#include "monitor/refresh/leftoutclients.h"
#include "monitor/refresh/refreshrows.h"
#include "monitor/refresh/tradepass.h"

namespace monitor {

namespace {

const QString kMarginTrn = QStringLiteral("sysadm.MARGIN_TRN");

QString qtext(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

// A code as the table stores it: the empty code is written as NULL.
ClientCode stored(const ClientCode& code) {
    return code && !code->empty() ? code : std::nullopt;
}

// The codes as the table stores them.
ChangedClients storedCodes(const ChangedClients& changed) {
    if (changed.everyone()) return changed;
    std::vector<ClientCode> codes;
    codes.reserve(changed.codes().size());
    for (const ClientCode& code : changed.codes()) codes.push_back(stored(code));
    return ChangedClients::only(std::move(codes));
}

// The positions into SYSADM.MARGIN_TRN through the bulk helper; only the columns of a position
// are written, the others stay empty. Only the rows of the changed codes, when not everyone.
int writePositions(db::Database& db, const OpenPositionRows& positions, const QDate& businessDate,
                   const ChangedClients& changed) {
    // Each contract's and code's texts once, not once per row.
    std::vector<std::array<QString, 5>> contracts;
    contracts.reserve(positions.contracts.size());
    for (const OpenPositionRows::Contract& c : positions.contracts)
        contracts.push_back({qtext(c.instrumentType), qtext(c.symbol), qtext(c.expiryDate),
                             qtext(c.securityName), qtext(c.optionType)});
    std::vector<QString> codes;
    codes.reserve(positions.codes.size());
    for (const ClientCode& code : positions.codes) codes.push_back(qtext(code));
    std::vector<bool> written(positions.codes.size(), true);
    if (!changed.everyone())
        for (std::size_t code = 0; code < written.size(); ++code)
            written[code] = changed.contains(stored(positions.codes[code]));

    db::BulkInserter bulk(
        db, kMarginTrn,
        {QStringLiteral("TRADE_DATE"), QStringLiteral("TRADESTATUS"), QStringLiteral("INSTRUMENT_TYPE"),
         QStringLiteral("CLIENTCODE"), QStringLiteral("SYMBOL"), QStringLiteral("EXPIRYDATE"),
         QStringLiteral("SECURITYNAME"), QStringLiteral("STRIKEPRICE"), QStringLiteral("OPTIONTYPE"),
         QStringLiteral("TRN_QTY")});
    const QString status = QStringLiteral("11");
    for (const OpenPositionRows::Row& row : positions.rows) {
        if (!written[row.code]) continue;
        const std::array<QString, 5>& c = contracts[row.contract];
        const OpenPositionRows::Contract& contract = positions.contracts[row.contract];
        bulk.date(businessDate)
            .text(status)
            .text(c[0])
            .text(codes[row.code])
            .text(c[1])
            .text(c[2])  // the expiry as the trade table gave it
            .text(c[3])
            .decimal(contract.strike)
            .text(c[4])
            .decimal(row.quantity)
            .endRow();
    }
    return static_cast<int>(bulk.finish());
}

// The rows written, as the SPAN stage reads them back from SYSADM.MARGIN_TRN: NULL texts empty,
// the expiry the day of its ISO text.
std::vector<span::Position> spanPositions(const OpenPositionRows& positions) {
    const auto text = [](const std::optional<std::string>& t) { return t ? *t : std::string(); };
    std::vector<span::Position> out;
    out.reserve(positions.rows.size());
    for (const OpenPositionRows::Row& row : positions.rows) {
        const OpenPositionRows::Contract& c = positions.contracts[row.contract];
        span::Position& p = out.emplace_back();
        p.client = text(positions.codes[row.code]);
        p.symbol = text(c.symbol);
        p.instrumentType = text(c.instrumentType);
        p.expiry = c.expiryDate ? dayOfIsoText(*c.expiryDate) : span::kNoDay;
        p.strike = c.strike;
        p.optionType = text(c.optionType);
        p.quantity = row.quantity;
    }
    return out;
}

}  // namespace

int OpenPositions::rebuild(const RefreshRequest& request, const QDate& businessDate,
                           const ClientLiveMarginParams* liveMargin, std::optional<TradeFigures>* figures,
                           std::vector<span::Position>* positions, LeftOutClients* leftOut,
                           KeptTradeSums* kept, ChangedClients* changed, HandOn handOn,
                           ChangedClients* positionsChanged) {
    // Wide enough for a pseudo-client: "*#", a trading code of up to 15 characters, "#*".
    db::SchemaEditor(db_).widenVarchar(QStringLiteral("sysadm"), QStringLiteral("MARGIN_TRN"),
                                       QStringLiteral("CLIENTCODE"), schema::kPseudoClientCode);
    performancelog::write(db_, QStringLiteral("MARGINTRN_START"));

    PositionOptions options;
    options.businessDate = businessDate;
    options.clientCode = request.clientCode;
    options.memberId = request.memberId;
    options.selection = request.selection;
    options.pseudoClients = request.tradingCodeBasis;
    options.allCodesAsPro = request.allCodesAsPro;
    TradePassResult pass = readTrades(db_, &options, figures != nullptr ? liveMargin : nullptr, kept, handOn);
    if (leftOut != nullptr)
        for (const std::string& code : pass.positions.beyondExactRange)
            leftOut->add(code, leftout::beyondExactRange(QStringLiteral("the figures of its trades")));
    // A whole read replaces every row; a read of the added trades only the rows of the codes
    // they reached (every other code's rows are those the sums gave the last committed run).
    const ChangedClients replaced = storedCodes(pass.positionsChanged);
    if (replaced.everyone())
        db_.exec(db_.dialect().truncateSql(kMarginTrn));
    else {
        ChangedClientTable codes(db_, replaced);
        codes.removeRows(kMarginTrn, QStringLiteral("CLIENTCODE"));
        codes.drop();
    }
    const int rows = writePositions(db_, pass.positions, businessDate, replaced);
    if (positions != nullptr) *positions = spanPositions(pass.positions);
    if (figures != nullptr) *figures = std::move(pass.figures);
    if (changed != nullptr) *changed = std::move(pass.changed);
    if (positionsChanged != nullptr) *positionsChanged = std::move(pass.positionsChanged);

    performancelog::write(db_, QStringLiteral("MARGINTRN_END"));
    performancelog::write(db_, QStringLiteral("MARGINTRNUPD_START"));
    return rows;
}

}  // namespace monitor
