#include "trades/tradeeditstore.h"

#include <QHash>

#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/indexuse.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/functions.h"

namespace trades {

namespace {

QString decimalText(const core::Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

QString orderClause(TradeOrder order) {
    // ROW_ID last: trades of one symbol and time keep the order they were stored in, on both
    // backends.
    switch (order) {
        case TradeOrder::SymbolTime:
            return QStringLiteral(" order by c1.symbol, c1.trade_time, c1.ROW_ID");
        case TradeOrder::SymbolExpiry:
            return QStringLiteral(" order by c1.symbol, c1.expirydate, c1.ROW_ID");
        case TradeOrder::TradeTime:
            return QStringLiteral(" order by c1.trade_time, c1.ROW_ID");
    }
    return {};
}

// The search condition and its value.
void addSearch(const TradeFilter& filter, QString& sql, db::Binds& binds) {
    const QString placeholder = QStringLiteral(":search");
    switch (filter.search) {
        case TradeSearch::None:
            return;
        case TradeSearch::TradeNo:
            sql += QStringLiteral(" and c1.tradeno = :search");
            binds.append({placeholder, filter.searchText});
            return;
        case TradeSearch::OrderNo:
            sql += QStringLiteral(" and c1.orderno = :search");
            binds.append({placeholder, filter.searchText});
            return;
        case TradeSearch::UserId:
            sql += QStringLiteral(" and c1.userid = :search");
            binds.append({placeholder, filter.searchText});
            return;
        case TradeSearch::OrgClientId:
            sql += QStringLiteral(" and c1.orgclientid = :search");
            binds.append({placeholder, filter.searchText});
            return;
        case TradeSearch::Qty:
            sql += QStringLiteral(" and c1.trn_qty = :search");
            break;
        case TradeSearch::TradePrice:
            sql += QStringLiteral(" and c1.tradeprice = :search");
            break;
        case TradeSearch::StrikePrice:
            sql += QStringLiteral(" and c1.strikeprice = :search");
            break;
    }
    binds.append({placeholder, QVariant::fromValue(filter.searchNumber)});
}

QString memberId(db::Database& db, TradeTable table) {
    if (table == TradeTable::Custodian) return QStringLiteral("BANK");
    db::Query para(db, QStringLiteral("select NSETRDID from sysadm.para"));
    para.exec();
    const QString id = para.next() ? para.text(0) : QString();
    if (id.isEmpty())
        throw db::DbError(QStringLiteral("The trading member id (NSETRDID of sysadm.para) is not set."),
                          para.statement());
    return id;
}

// The correction of a listed trade, prepared once per table and run for each line.
QString updateStatement(TradeTable table) {
    return QStringLiteral(
               "update %1 set clientcode = :client, securityname = :contract, symbol = "
               ":symbol, optiontype = :otype, strikeprice = :strike, trn_qty = :qty, "
               "openclosflag = 'OPEN', tradestatus = :status, tradeprice = :price, "
               "buysellind = :side, netprice = :net, trn_brok = :brok, tradeno = :tradeno, "
               "trade_time = :ttime, orderno = :orderno, order_time = :otime, brokrecal = "
               ":recal, brokround = :round, trn_brokold = :old, orgclientid = :org, "
               "expirydate = :expiry where ROW_ID = :id")
        .arg(qualifiedName(table));
}

void updateTrade(db::Query& update, const TradeWrite& line) {
    update
        .bind({{QStringLiteral(":client"), line.client},
               {QStringLiteral(":contract"), line.contract},
               {QStringLiteral(":symbol"), line.symbol},
               {QStringLiteral(":otype"), line.optionType},
               {QStringLiteral(":strike"), QVariant::fromValue(line.strikePrice)},
               {QStringLiteral(":qty"), QVariant::fromValue(line.qty)},
               {QStringLiteral(":status"), line.status},
               {QStringLiteral(":price"), QVariant::fromValue(line.tradePrice)},
               {QStringLiteral(":side"), line.buySell},
               {QStringLiteral(":net"), QVariant::fromValue(line.netPrice)},
               {QStringLiteral(":brok"), QVariant::fromValue(line.brokerage)},
               {QStringLiteral(":tradeno"), line.tradeNo},
               {QStringLiteral(":ttime"), line.tradeTime},
               {QStringLiteral(":orderno"), line.orderNo},
               {QStringLiteral(":otime"), line.orderTime},
               {QStringLiteral(":recal"), QVariant::fromValue(line.brokRecal)},
               {QStringLiteral(":round"), QVariant::fromValue(line.brokRound)},
               {QStringLiteral(":old"), QVariant::fromValue(line.brokOld)},
               {QStringLiteral(":org"), line.orgClient},
               {QStringLiteral(":expiry"), line.expiry},
               {QStringLiteral(":id"), line.rowId.toLongLong()}})
        .exec();
}

// The new trades of one table in one load.
qint64 insertTrades(db::Database& db, TradeTable table, const TradeSave& save,
                    const QList<const TradeWrite*>& lines) {
    if (lines.isEmpty()) return 0;
    const QString tmid = memberId(db, table);
    const std::vector<qint64> serials = functions::NextSequenceValues(db, lines.size());
    db::BulkInserter insert(
        db, qualifiedName(table),
        {QStringLiteral("trade_date"),      QStringLiteral("clientcode"),  QStringLiteral("securityname"),
         QStringLiteral("optiontype"),      QStringLiteral("strikeprice"), QStringLiteral("trn_qty"),
         QStringLiteral("openclosflag"),    QStringLiteral("tradestatus"), QStringLiteral("tradeprice"),
         QStringLiteral("trn_brok"),        QStringLiteral("netprice"),    QStringLiteral("tradeno"),
         QStringLiteral("trade_time"),      QStringLiteral("orderno"),     QStringLiteral("order_time"),
         QStringLiteral("instrument_type"), QStringLiteral("symbol"),      QStringLiteral("expirydate"),
         QStringLiteral("booktype"),        QStringLiteral("mkt_type"),    QStringLiteral("buysellind"),
         QStringLiteral("trn_slno"),        QStringLiteral("TMID"),        QStringLiteral("brokrecal"),
         QStringLiteral("brokround"),       QStringLiteral("trn_brokold"), QStringLiteral("orgclientid")});
    std::size_t serial = 0;
    for (const TradeWrite* line : lines) {
        insert.date(save.tradeDate)
            .text(line->client)
            .text(line->contract)
            .text(line->optionType)
            .decimal(line->strikePrice)
            .decimal(line->qty)
            .text(u"OPEN")
            .text(line->status)
            .decimal(line->tradePrice)
            .decimal(line->brokerage)
            .decimal(line->netPrice)
            .text(line->tradeNo)
            .text(line->tradeTime)
            .text(line->orderNo)
            .text(line->orderTime)
            .text(save.instrumentType)
            .text(line->symbol)
            .date(line->expiry)
            .text(u"RL")
            .text(u"01")
            .text(line->buySell)
            .integer(serials[serial++])
            .text(tmid)
            .decimal(line->brokRecal)
            .decimal(line->brokRound)
            .decimal(line->brokOld)
            .text(line->orgClient)
            .endRow();
    }
    return insert.finish();
}

// A filter that leaves few of a day's trades. Such a read goes by a scan of the table, or by the
// filter's own index, and sorts what it found; walking the order's index over the day's trades of
// the instrument type and stopping at the limit pays only while most rows it meets pass.
bool leavesFewTrades(const TradeFilter& filter) {
    return !filter.contract.isEmpty() || filter.manualOnly || filter.nullClients ||
           !filter.client.isEmpty() || filter.exerciseAssignment || !filter.userId.isEmpty() ||
           filter.tradePrice.has_value() || filter.search != TradeSearch::None;
}

// The columns of the trade table a list reads, with those it is ordered by.
const QString kListedColumns = QStringLiteral(
    "c1.clientcode, c1.securityname, c1.optiontype, c1.strikeprice, c1.trn_qty, c1.openclosflag, "
    "c1.tradestatus, c1.tradeprice, c1.trn_brok, c1.netprice, c1.tradeno, c1.trade_time, c1.orderno, "
    "c1.order_time, c1.ROW_ID, c1.brokrecal, c1.brokround, c1.trn_brokold, c1.orgclientid, c1.symbol, "
    "c1.expirydate");

// The instrument types of the trade table (every day's), each found by one step along the order
// index that leads with them; false, with none given, when there are so many that reading the
// day's trades of each would cost more than reading the day once, or when one is an empty text
// (a bound empty text is NULL: its trades could not be asked for by it).
bool tradedInstrumentTypes(db::Database& db, QStringList* types) {
    constexpr int kMostTypes = 16;
    db::Query query(
        db,
        QStringLiteral("with recursive t(itype, n) as (select min(instrument_type), 1 from sysadm.fotrnmast "
                       "union all select (select min(instrument_type) from sysadm.fotrnmast where "
                       "instrument_type > t.itype), n + 1 from t where t.itype is not null and n <= :most) "
                       "select itype from t where itype is not null"));
    query.bind(QStringLiteral(":most"), kMostTypes).exec();
    QStringList found;
    while (query.next()) found << query.text(0);
    if (found.size() > kMostTypes || found.contains(QString())) return false;
    *types = found;
    return true;
}

// The client master's name of each code, the greatest where it holds a code twice. Read whole
// and matched here rather than joined to the listed trades: SQLite plans without statistics on
// the day the desk builds (it never analyses), and there it matched every listed trade against
// every client, some ten thousand each.
QHash<QString, QString> clientNames(db::Database& db) {
    db::Query query(db, QStringLiteral("select par_code, max(par_name) from sysadm.partymst "
                                       "where par_code is not null group by par_code"));
    query.exec();
    QHash<QString, QString> names;
    while (query.next()) names.insert(query.text(0), query.text(1));
    return names;
}

}  // namespace

QString qualifiedName(TradeTable table) {
    return table == TradeTable::Custodian ? QStringLiteral("sysadm.foctrnmast")
                                          : QStringLiteral("sysadm.fotrnmast");
}

TradeList readTrades(db::Database& db, const TradeFilter& filter) {
    // The order's index holds the instrument type, day and order: walked only for a broad filter.
    // With one instrument type it is walked for that type. With none, on the trade table, it is
    // walked for each instrument type the table holds and for trades without one, the first
    // `limit` + 1 trades of each, and what they give is ordered together: the first trades of the
    // day are among them. Otherwise neither column is offered to an index (SQLite would walk one
    // row by row over the whole table), and the read goes as without them.
    const bool broad = !leavesFewTrades(filter);
    QStringList types;
    const bool byEachType = broad && filter.instrumentType.isEmpty() && filter.table == TradeTable::Trades &&
                            tradedInstrumentTypes(db, &types);
    const bool walkOrder = broad && (!filter.instrumentType.isEmpty() || byEachType);
    const auto term = [&](const QString& column) {
        return walkOrder ? column : db::withoutIndex(db, column);
    };
    QString where =
        QStringLiteral(" where %1 = :date and c1.postingflag is null and c1.tradestatus not in ('BF', 'CF')")
            .arg(term(QStringLiteral("c1.trade_date")));
    db::Binds binds{{QStringLiteral(":date"), filter.tradeDate}};
    const auto condition = [&](const QString& piece, const QString& placeholder, const QVariant& value) {
        where += piece;
        binds.append({placeholder, value});
    };
    if (!filter.contract.isEmpty())
        condition(QStringLiteral(" and c1.securityname = :contract"), QStringLiteral(":contract"),
                  filter.contract);
    if (!filter.instrumentType.isEmpty())
        condition(QStringLiteral(" and %1 = :itype").arg(term(QStringLiteral("c1.instrument_type"))),
                  QStringLiteral(":itype"), filter.instrumentType);
    if (filter.manualOnly)
        where += QStringLiteral(" and c1.tradeno = '0' and c1.orderno = '0' and c1.tradestatus = '11'");
    if (filter.nullClients) {
        where += QStringLiteral(" and c1.clientcode is null");
    } else {
        // Written so that no index of client codes is walked for it: nearly every trade has one.
        where += QStringLiteral(" and coalesce(c1.clientcode, '') <> ''");
        if (!filter.client.isEmpty())
            condition(QStringLiteral(" and c1.clientcode = :client"), QStringLiteral(":client"),
                      filter.client);
        // The firm's own clearing-member code is left out unless asked for; a para row without
        // one leaves nothing out.
        if (!filter.clearingMember)
            where += QStringLiteral(
                " and c1.clientcode not in (select focmid from sysadm.para where focmid is not null)");
    }
    where += filter.exerciseAssignment ? QStringLiteral(" and c1.tradestatus in ('EX', 'AS')")
                                       : QStringLiteral(" and c1.tradestatus not in ('EX', 'AS')");
    if (filter.side == TradeSide::Buy) where += QStringLiteral(" and c1.trn_qty > 0");
    if (filter.side == TradeSide::Sale) where += QStringLiteral(" and c1.trn_qty < 0");
    if (!filter.userId.isEmpty())
        condition(QStringLiteral(" and c1.userid = :user"), QStringLiteral(":user"), filter.userId);
    if (filter.tradePrice)
        condition(QStringLiteral(" and c1.tradeprice = :price"), QStringLiteral(":price"),
                  QVariant::fromValue(*filter.tradePrice));
    addSearch(filter, where, binds);
    if (!filter.symbol.isEmpty())
        condition(QStringLiteral(" and c1.symbol = :symbol"), QStringLiteral(":symbol"), filter.symbol);
    const QString order = orderClause(filter.order) + QStringLiteral(" limit :limit");
    binds.append({QStringLiteral(":limit"), filter.limit + 1});

    // The trades: the table itself, or the first trades of each instrument type together.
    QString trades = qualifiedName(filter.table) + QStringLiteral(" c1");
    if (byEachType) {
        QStringList firstOfEach;
        const auto firstOf = [&](const QString& type) {
            return QStringLiteral("select * from (select %1 from %2 c1%3%4%5) t%6")
                .arg(kListedColumns, qualifiedName(filter.table), where, type, order)
                .arg(firstOfEach.size());
        };
        for (int i = 0; i < types.size(); ++i) {
            const QString placeholder = QStringLiteral(":itype%1").arg(i);
            firstOfEach << firstOf(QStringLiteral(" and c1.instrument_type = ") + placeholder);
            binds.append({placeholder, types[i]});
        }
        firstOfEach << firstOf(QStringLiteral(" and c1.instrument_type is null"));
        trades = QLatin1Char('(') + firstOfEach.join(QStringLiteral(" union all ")) + QStringLiteral(") c1");
        where.clear();
    }
    // The clients' names are put in afterwards (clientNames), not joined here.
    const QString sql =
        QStringLiteral(
            "select c1.clientcode, c1.securityname, c1.optiontype, c1.strikeprice, c1.trn_qty, "
            "c1.openclosflag, c1.tradestatus, c1.tradeprice, coalesce(c1.trn_brok, 0), c1.netprice, "
            "c1.tradeno, c1.trade_time, c1.orderno, c1.order_time, c1.ROW_ID, c1.brokrecal, "
            "c1.brokround, c1.trn_brokold, c1.orgclientid from %1")
            .arg(trades) +
        where + order;

    TradeList list;
    {
        db::Query query(db, sql);
        query.exactNumbers().bind(binds).exec();
        // Columns of the result by grid column (every column but the client's name).
        static constexpr int kRead = kTradeColumnCount - 1;
        static constexpr std::array<TradeColumn, kRead> kColumns = {
            kClient,     kContract,  kOptionType, kStrikePrice, kQty,       kTradeType, kStatus,
            kTradePrice, kBrokerage, kNetPrice,   kTradeNo,     kTradeTime, kOrderNo,   kOrderTime,
            kRowId,      kBrokRecal, kBrokRound,  kBrokOld,     kOrgClient};
        static constexpr std::array<bool, kRead> kNumeric = {false, false, false, true,  true,  false, false,
                                                             true,  true,  true,  false, false, false, false,
                                                             false, true,  true,  true,  false};
        while (query.next()) {
            if (list.trades.size() >= filter.limit) {
                list.more = true;
                break;
            }
            TradeCells cells;
            for (int i = 0; i < kRead; ++i) {
                if (kNumeric[i])
                    cells[kColumns[i]] = decimalText(query.decimal(i));
                else if (kColumns[i] == kRowId)
                    cells[kRowId] = QString::number(query.integer(i));
                else
                    cells[kColumns[i]] = query.text(i);
            }
            list.trades.append(cells);
        }
    }
    if (!list.trades.isEmpty()) {
        const QHash<QString, QString> names = clientNames(db);
        for (TradeCells& cells : list.trades) cells[kClientName] = names.value(cells[kClient]);
    }
    return list;
}

SaveCounts saveTrades(db::Database& db, const TradeSave& save) {
    SaveCounts counts;
    db::Transaction transaction(db);
    QList<const TradeWrite*> newTrades;
    QList<const TradeWrite*> newCustodianTrades;
    std::optional<db::Query> updates[2];
    for (const TradeWrite& line : save.lines) {
        if (line.rowId.isEmpty()) {
            (line.table == TradeTable::Custodian ? newCustodianTrades : newTrades).append(&line);
            continue;
        }
        std::optional<db::Query>& update = updates[line.table == TradeTable::Custodian ? 1 : 0];
        if (!update) update.emplace(db, updateStatement(line.table));
        updateTrade(*update, line);
        ++counts.updated;
    }
    counts.inserted += insertTrades(db, TradeTable::Trades, save, newTrades);
    counts.inserted += insertTrades(db, TradeTable::Custodian, save, newCustodianTrades);
    for (const TradeRef& marked : save.deletes) {
        counts.deleted +=
            db.exec(QStringLiteral("delete from %1 where ROW_ID = :id").arg(qualifiedName(marked.table)),
                    {{QStringLiteral(":id"), marked.rowId.toLongLong()}});
    }
    transaction.commit();
    return counts;
}

std::optional<qint64> recodeTrades(db::Database& db, const QString& clientCode,
                                   const QList<TradeRef>& trades) {
    qint64 changed = 0;
    db::Transaction transaction(db);
    // The code exactly as it is written into the trades.
    db::Query client(db, QStringLiteral("select par_code from sysadm.partymst where par_code = :code"));
    client.bind(QStringLiteral(":code"), clientCode).exec();
    if (!client.next()) return std::nullopt;
    for (const TradeRef& trade : trades) {
        changed += db.exec(
            QStringLiteral("update %1 set clientcode = :client where ROW_ID = :id")
                .arg(qualifiedName(trade.table)),
            {{QStringLiteral(":client"), clientCode}, {QStringLiteral(":id"), trade.rowId.toLongLong()}});
    }
    transaction.commit();
    return changed;
}

std::optional<TradeOrigin> readTradeOrigin(db::Database& db, const TradeRef& trade) {
    db::Query query(db, QStringLiteral("select userid, orgclientid from %1 where ROW_ID = :id")
                            .arg(qualifiedName(trade.table)));
    query.bind(QStringLiteral(":id"), trade.rowId.toLongLong()).exec();
    if (!query.next()) return std::nullopt;
    TradeOrigin origin;
    if (!query.isNull(0)) origin.userId = query.text(0);
    if (!query.isNull(1)) origin.orgClient = query.text(1);
    return origin;
}

QStringList instrumentTypes(db::Database& db) {
    db::Query query(
        db, QStringLiteral("select instrument_type from sysadm.instruments where instrument_type is not "
                           "null order by instrument_type"));
    query.exec();
    QStringList types;
    while (query.next()) types << query.text(0);
    return types;
}

}  // namespace trades
