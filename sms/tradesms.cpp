#include "sms/tradesms.h"

#include <QElapsedTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "sms/gatewaystore.h"
#include "sms/smsdialects.h"

namespace sms {

namespace {

// The line counter's step and the point past which the held lines go out first.
constexpr qint16 kLineWeight = 35;
constexpr qint16 kMessageLimit = 160;
// Marks of sent clients are written at least this often (and at the end, and before a failure
// ends the run), so a run over many clients does not commit once per client.
constexpr qint64 kMarkEveryMs = 200;

// "0.00": at least one digit before the point and exactly two after it.
QString twoDecimals(const core::Decimal& value) {
    std::string text = value.round(2).toString();
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        text += ".00";
    else
        text.append(2 - std::min<std::size_t>(2, text.size() - point - 1), '0');
    return QString::fromStdString(text);
}

// ddMMMyyyy with the English month whatever the locale ("28Jul2022").
QString expiryText(const QDate& day) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[16];
    std::snprintf(text, sizeof text, "%02d%s%04d", day.day(), kMonths[day.month() - 1], day.year());
    return QString::fromLatin1(text);
}

QString plain(const core::Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

// One row of the pending trades as read.
struct Contract {
    ContractSummary summary;
    QString securityName;
    QString mobile;
};

// The grouping key of a row as read: its columns' texts, a NULL apart from an empty text.
void readKey(const db::RowReader& rows, std::string& key) {
    key.clear();
    for (int column = 0; column < 7; ++column) {
        if (rows.isNull(column)) {
            key += '\x01';
        } else {
            key += rows.text(column);
        }
        key += '\x1f';
    }
}

// The pending trades of the SMS-enabled clients with a mobile number, up to `lastRow`, summed per
// client and contract, in client order.
std::vector<Contract> readContracts(db::Database& db, qint64 lastRow) {
    std::vector<Contract> contracts;
    db::Transaction tx(db);  // the reader's bound values live in the transaction on PostgreSQL
    db::RowReader rows(
        db,
        QStringLiteral(
            "SELECT F.CLIENTCODE, F.SYMBOL, F.EXPIRYDATE, F.OPTIONTYPE, F.STRIKEPRICE, F.SECURITYNAME,"
            " P.MOBILENOS, F.TRN_QTY, F.TRADEPRICE"
            " FROM SYSADM.FOTRNMAST F JOIN SYSADM.PARTYMST P ON F.CLIENTCODE = P.PAR_CODE"
            " WHERE F.TRADESTATUS <> '13' AND P.SMS_ENABLE = 'Y' AND F.SMS_SEND IS NULL"
            " AND P.MOBILENOS IS NOT NULL AND F.ROW_ID <= :lastrow"
            " ORDER BY F.CLIENTCODE, F.SYMBOL, F.EXPIRYDATE, F.OPTIONTYPE, F.STRIKEPRICE,"
            " F.SECURITYNAME, P.MOBILENOS"),
        {{QStringLiteral(":lastrow"), lastRow}});
    std::string key;
    std::string lastKey;
    while (rows.next()) {
        // Rows come grouped by contract: a contract's values are read once, at its first row.
        readKey(rows, key);
        if (contracts.empty() || key != lastKey) {
            std::swap(key, lastKey);
            Contract& c = contracts.emplace_back();
            c.summary.client = db::textOf(rows.text(0));
            c.summary.symbol = db::textOf(rows.text(1));
            c.summary.expiry = rows.date(2);
            c.summary.optionType = db::textOf(rows.text(3));
            c.summary.strike = rows.decimal(4);
            c.securityName = db::textOf(rows.text(5));
            c.mobile = db::textOf(rows.text(6));
        }
        // Each side sums its trades' quantity and quantity x price exactly; a trade of quantity 0
        // counts in neither, and a missing price adds no value.
        const core::Decimal qty = rows.decimal(7);
        const core::Decimal price = rows.decimal(8);
        if (qty.isNull() || qty.isZero()) continue;
        ContractSummary& s = contracts.back().summary;
        const core::Decimal value = qty.abs() * price;
        if (qty.sign() > 0) {
            s.buyQty = s.buyQty + qty;
            if (!value.isNull()) s.buyValue = s.buyValue + value;
        } else {
            s.saleQty = s.saleQty + qty.abs();
            if (!value.isNull()) s.saleValue = s.saleValue + value;
        }
    }
    tx.commit();
    return contracts;
}

// Writes the marks of the clients whose SMS have all gone, in one short transaction.
class Marker {
public:
    Marker(db::Database& db, qint64 lastRow) : db_(db), lastRow_(lastRow) { sinceFlush_.start(); }

    void clientSent(const QString& client) {
        pending_ << client;
        if (sinceFlush_.elapsed() >= kMarkEveryMs) flush();
    }
    void flush() {
        sinceFlush_.restart();
        if (pending_.isEmpty()) return;
        db::Transaction tx(db_);
        db::Query mark(
            db_, QStringLiteral("UPDATE SYSADM.FOTRNMAST SET SMS_SEND = 'Y' WHERE CLIENTCODE = :client"
                                " AND TRADESTATUS <> '13' AND SMS_SEND IS NULL AND ROW_ID <= :lastrow"));
        for (const QString& client : pending_)
            mark.bind(QStringLiteral(":client"), client).bind(QStringLiteral(":lastrow"), lastRow_).exec();
        tx.commit();
        pending_.clear();
    }

private:
    db::Database& db_;
    qint64 lastRow_;
    QStringList pending_;
    QElapsedTimer sinceFlush_;
};

}  // namespace

QString summaryLine(const ContractSummary& c) {
    QString line = QStringLiteral("  ClientCode- ") + c.client + QLatin1Char('-') + c.symbol;
    if (c.expiry.isValid()) line += expiryText(c.expiry);
    line += c.optionType;
    if (!c.strike.isNull()) line += plain(c.strike);
    if (!c.buyValue.isNull() && !c.buyValue.isZero())
        line +=
            QStringLiteral(" +") + plain(c.buyQty) + QLatin1Char('@') + twoDecimals(c.buyValue / c.buyQty);
    if (!c.saleValue.isNull() && !c.saleValue.isZero())
        line +=
            QStringLiteral(" -") + plain(c.saleQty) + QLatin1Char('@') + twoDecimals(c.saleValue / c.saleQty);
    return line;
}

core::Outcome sendTradeSms(db::Database& db, core::HttpGetter& getter, core::Progress& progress,
                           core::SecretStore passwords) {
    core::Outcome outcome;
    const QString gateway =
        db.scalar(QStringLiteral("SELECT DEFAULT_GATEWAY FROM SYSADM.PARAMETER")).toString();
    if (gateway.isEmpty()) {
        outcome.addMessage(QStringLiteral("Default Gateway Not Defined in Parameters"),
                           QStringLiteral("Error"), msg::Icon::Critical);
        return outcome;
    }
    const GatewayAccount account = accountOf(GatewayStore(db, std::move(passwords)).load(gateway));
    // The password lives in the settings file of the desk that saved it: a desk without it would
    // send every request with an empty password, and mark the trades sent whatever came back.
    if (sendsPassword(gateway) && account.password.isEmpty()) {
        outcome.addMessage(
            QStringLiteral("The SMS gateway %1 needs its password, and this desk holds none for it."
                           " Type the password in \"SMS Gateway Setting\" (Master, SMS Gateway"
                           " Settings) and save it. No SMS was sent and no trade was marked.")
                .arg(gateway),
            QStringLiteral("Error"), msg::Icon::Critical);
        return outcome;
    }

    // The trades the run covers: those in the table now. A trade added while the SMS go out
    // waits for the next run.
    const qint64 lastRow = db.scalar(QStringLiteral("SELECT MAX(ROW_ID) FROM SYSADM.FOTRNMAST")).toLongLong();
    // SMS-enabled clients without a mobile number get no SMS; their trades count as confirmed.
    db.exec(QStringLiteral("UPDATE SYSADM.FOTRNMAST SET SMS_SEND = 'Y' WHERE TRADESTATUS <> '13'"
                           " AND SMS_SEND IS NULL AND ROW_ID <= :lastrow AND CLIENTCODE IN"
                           " (SELECT PAR_CODE FROM SYSADM.PARTYMST WHERE COALESCE(SMS_ENABLE, 'N') = 'Y'"
                           " AND MOBILENOS IS NULL)"),
            {{QStringLiteral(":lastrow"), lastRow}});
    const std::vector<Contract> contracts = readContracts(db, lastRow);

    Marker marker(db, lastRow);
    auto send = [&](const QString& message, const QString& mobile) {
        const QString url = buildSmsUrl(gateway, account, mobile, urlEncode(message));
        try {
            return smsStatus(gateway, getter.get(url));
        } catch (const core::HttpError& e) {
            marker.flush();
            throw core::HttpError(QStringLiteral("SMS gateway %1: %2").arg(gateway, e.reason()));
        }
    };

    try {
        qint16 counter = 0;
        QString held;
        QString mobile;
        qint64 clients = 0;
        for (std::size_t i = 0; i < contracts.size(); ++i) {
            const Contract& row = contracts[i];
            if (i > 0 && row.summary.client != contracts[i - 1].summary.client) {
                const QString status = send(held, mobile);
                if (status != kMessageSent)
                    outcome.addMessage(status, QStringLiteral("Validate"), msg::Icon::Information);
                marker.clientSent(contracts[i - 1].summary.client);
                progress.setValue(++clients);
                counter = 0;
                held.clear();
                if (progress.isCancelled()) break;
            }
            mobile = row.mobile;
            const QString line = summaryLine(row.summary);
            counter = static_cast<qint16>(counter + kLineWeight);
            if (counter > kMessageLimit) {
                send(held, mobile);
                counter = 0;
                held = line;
            } else {
                held += line;
            }
            if (i + 1 == contracts.size()) {
                send(held, mobile);
                marker.clientSent(row.summary.client);
                progress.setValue(++clients);
            }
        }
    } catch (const core::HttpError& e) {
        outcome.addMessage(e.reason(), QStringLiteral("Error"), msg::Icon::Critical);
        return outcome;
    }
    marker.flush();
    outcome.changed = true;
    return outcome;
}

}  // namespace sms
