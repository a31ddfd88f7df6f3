#include "monitor/crossmarginbenefit.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/rounding.h"

namespace {

// Share of the worst-scenario loss and of the exposure margin that the benefit grants.
constexpr double kBenefitShare = 0.75;

QString basketName(Basket basket) {
    return basket == Basket::BankNifty ? QStringLiteral("BANKNIFTY") : QStringLiteral("NIFTY");
}

double sign(double x) {
    return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
}

using Key = std::pair<QString, QDate>;  // symbol or client, expiry

struct Constituent {
    QString symbol;
    QVariant units;
};

struct Future {
    QString symbol;
    QVariant qty;
};

struct BenefitRow {
    QString client;
    Basket basket;
    QString symbol;
    double minQty;
    double spanBen;
    QVariant expoBen;
    QDate expiry;
    QVariant para;
};

// The symbols of both baskets: the risk parameters read are only theirs.
const QString kBasketSymbols =
    QStringLiteral("SELECT SYMBOL FROM sysadm.crossmargin WHERE INDEX1 IN ('BANKNIFTY', 'NIFTY')");

}  // namespace

// What one run reads once and the rows it writes.
struct CrossMarginBenefit::Run {
    QHash<int, QList<Constituent>> baskets;    // by Basket
    std::map<QString, std::set<QDate>> pairs;  // client -> expiries with open positions
    std::map<Key, QList<Future>> futures;      // (client, expiry) -> futures rows
    std::map<Key, QList<QVariant>> prices;     // (symbol, expiry) -> PRICE of its price rows
    std::map<Key, double> worst;               // (symbol, expiry) -> worst scenario of the first risk row
    QHash<QString, QList<QVariant>> exposure;  // symbol -> MTMVALPER of its FOMTMPER rows
    QList<BenefitRow> rows;
};

CrossMarginBenefit::CrossMarginBenefit(db::Database& db) : db_(db) {}
CrossMarginBenefit::~CrossMarginBenefit() = default;

double CrossMarginBenefit::basketUnits(Basket basket, const QVariant& quantity, const QVariant& units) {
    if (quantity.isNull() || units.isNull() || units.toDouble() == 0) return 0;
    const double ratio = quantity.toDouble() / units.toDouble();
    if (basket == Basket::BankNifty && ratio < 0) return std::ceil(significant15(ratio));
    return roundHalfAway(ratio, 0);
}

void CrossMarginBenefit::run(const CrossMarginBenefitParams& params) {
    db::Transaction tx(db_);
    // Rebuilt from nothing: no row of an earlier refresh (a later expiry, a closed hedge, a
    // client no longer eligible) reduces a margin or enters the NIFTY count.
    db_.exec(QStringLiteral("DELETE FROM sysadm.SYMBOLMARGIN_BEN"));

    QStringList clients;
    for (const QString& code : params.eligibleClients) {
        const QString client = code.trimmed();
        if (!client.isEmpty() && !client.startsWith(QLatin1String("*#")) && !clients.contains(client))
            clients << client;
    }
    if (!clients.isEmpty()) {
        run_ = std::make_unique<Run>();
        load(clients);
        // Client by client, expiry by expiry: the NIFTY count of an expiry takes the client's
        // BANKNIFTY rows granted before it.
        for (const auto& [client, expiries] : run_->pairs) {
            for (const QDate& expiry : expiries) {
                Margin_Ben_BANK(client, expiry);
                Margin_Ben_NIFTY(client, expiry);
            }
        }
        write();
        run_.reset();
    }
    tx.commit();
}

void CrossMarginBenefit::load(const QStringList& clients) {
    {
        db::Query q(db_, QStringLiteral("SELECT INDEX1, SYMBOL, UNITS FROM sysadm.crossmargin"
                                        " WHERE INDEX1 IN ('BANKNIFTY', 'NIFTY')"));
        q.exec();
        while (q.next()) {
            const Basket basket = q.text(0) == QLatin1String("BANKNIFTY") ? Basket::BankNifty : Basket::Nifty;
            run_->baskets[static_cast<int>(basket)].append({q.text(1), q.value(2)});
        }
    }
    {
        // Every expiry in which an eligible client holds any open position counts.
        QStringList placeholders;
        db::Binds binds;
        for (const QString& client : clients) {
            placeholders << QStringLiteral(":c%1").arg(binds.size());
            binds.append({placeholders.last(), client});
        }
        db::Query q(db_, QStringLiteral("SELECT CLIENTCODE, EXPIRYDATE, INSTRUMENT_TYPE, SYMBOL, TRN_QTY"
                                        " FROM sysadm.MARGIN_TRN WHERE CLIENTCODE IN (%1)")
                             .arg(placeholders.join(QStringLiteral(", "))));
        q.bind(binds).exec();
        while (q.next()) {
            const QString client = q.text(0);
            const QDate expiry = q.date(1);
            if (!expiry.isValid()) continue;
            run_->pairs[client].insert(expiry);
            if (q.text(2).startsWith(QLatin1String("FUT")))
                run_->futures[{client, expiry}].append({q.text(3), q.value(4)});
        }
    }
    {
        db::Query q(db_,
                    QStringLiteral("SELECT SYMBOL, EXPDATE, PRICE FROM system.repcat$_param_file"
                                   " WHERE INSTRUMENT_TYPE = 'C' AND INDEXTYPE = 'FUT' AND SYMBOL IN (%1)")
                        .arg(kBasketSymbols));
        q.exec();
        while (q.next()) run_->prices[{q.text(0), q.date(1)}].append(q.value(2));
    }
    {
        QStringList columns;
        for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
        db::Query q(db_,
                    QStringLiteral("SELECT SYMBOL, EXPDATE, %1 FROM system.repcat$_param_file"
                                   " WHERE INDEXTYPE = 'FUT' AND INSTRUMENT_TYPE IS NULL AND SYMBOL IN (%2)"
                                   " ORDER BY ROW_ID")
                        .arg(columns.join(QStringLiteral(", ")), kBasketSymbols));
        q.exec();
        while (q.next()) {
            const Key key{q.text(0), q.date(1)};
            if (run_->worst.count(key)) continue;  // the first risk row counts
            // From PARA01 on, each greater value replaces the one kept.
            std::optional<double> worst;
            for (int i = 2; i < 18; ++i) {
                if (q.isNull(i)) continue;
                const double v = q.number(i);
                if (!worst || v > *worst) worst = v;
            }
            run_->worst[key] = worst.value_or(0);
        }
    }
    {
        db::Query q(
            db_, QStringLiteral("SELECT INSTRUMENT, MTMVALPER FROM sysadm.FOMTMPER WHERE INSTRUMENT IN (%1)")
                     .arg(kBasketSymbols));
        q.exec();
        while (q.next()) run_->exposure[q.text(0)].append(q.value(1));
    }
}

void CrossMarginBenefit::Margin_Ben_BANK(const QString& client, const QDate& expiry) {
    grant(Basket::BankNifty, client, expiry);
}

void CrossMarginBenefit::Margin_Ben_NIFTY(const QString& client, const QDate& expiry) {
    grant(Basket::Nifty, client, expiry);
}

double CrossMarginBenefit::Get_Max_Para(const QString& symbol, const QDate& expiry) const {
    const auto it = run_->worst.find({symbol, expiry});
    return it == run_->worst.end() ? 0 : it->second;
}

void CrossMarginBenefit::grant(Basket basket, const QString& client, const QDate& expiry) {
    const QList<Constituent> constituents = run_->baskets.value(static_cast<int>(basket));
    const auto held = run_->futures.find({client, expiry});

    // Every constituent with each of the client's futures of it in this expiry (or none), and
    // for NIFTY with each of the client's BANKNIFTY rows of the symbol (any expiry; or none),
    // whose MIN_QTY the position counts net of.
    struct Joined {
        const Constituent* constituent;
        bool held;
        QVariant quantity;
    };
    QList<Joined> joined;
    for (const Constituent& c : constituents) {
        QList<double> used;
        if (basket == Basket::Nifty) {
            for (const BenefitRow& row : run_->rows)
                if (row.basket == Basket::BankNifty && row.client == client && row.symbol == c.symbol)
                    used << row.minQty;
        }
        bool any = false;
        if (held != run_->futures.end()) {
            for (const Future& f : held->second) {
                if (f.symbol != c.symbol) continue;
                any = true;
                if (used.isEmpty()) {
                    joined.append({&c, true, f.qty});
                    continue;
                }
                for (double u : used)
                    joined.append({&c, true, f.qty.isNull() ? QVariant() : QVariant(f.qty.toDouble() - u)});
            }
        }
        if (!any) joined.append({&c, false, QVariant()});
    }
    // An empty basket gives nothing.
    if (joined.isEmpty()) return;

    // Basket units n: the smallest number of whole units over all of them, so every constituent
    // must be held; the directions do not matter.
    double n = std::abs(basketUnits(basket, joined.first().quantity, joined.first().constituent->units));
    for (const Joined& j : joined)
        n = std::min(n, std::abs(basketUnits(basket, j.quantity, j.constituent->units)));
    if (n == 0) return;

    // One row per constituent future held and each of its price rows, and per exposure
    // percentage row of the symbol (none, no row). P and the future's price give the benefits.
    for (const Joined& j : joined) {
        if (!j.held) continue;
        const QString& symbol = j.constituent->symbol;
        const double units = j.constituent->units.toDouble();
        const auto prices = run_->prices.find({symbol, expiry});
        if (prices == run_->prices.end()) continue;
        const double p = Get_Max_Para(symbol, expiry);
        for (const QVariant& price : prices->second) {
            // The exposure part is the program's product as a 15-digit decimal number, times
            // the exposure percentage; an empty price or percentage leaves it empty.
            const double expo = significant15(price.toDouble() * units * n * kBenefitShare);
            for (const QVariant& percent : run_->exposure.value(symbol)) {
                QVariant expoBen;
                if (!price.isNull() && !percent.isNull()) expoBen = expo * percent.toDouble() / 100;
                run_->rows.append({client, basket, symbol, n * units * sign(j.quantity.toDouble()),
                                   p * units * n * kBenefitShare, expoBen, expiry,
                                   basket == Basket::BankNifty ? QVariant(p) : QVariant()});
            }
        }
    }
}

void CrossMarginBenefit::write() {
    if (run_->rows.isEmpty()) return;
    db::BulkInserter bulk(db_, QStringLiteral("sysadm.SYMBOLMARGIN_BEN"),
                          {QStringLiteral("CLIENTCD"), QStringLiteral("INDEX1"), QStringLiteral("SYMBOL"),
                           QStringLiteral("MIN_QTY"), QStringLiteral("SPAN_BEN"), QStringLiteral("EXPO_BEN"),
                           QStringLiteral("EXPIRYDATE"), QStringLiteral("PARA")});
    for (const BenefitRow& row : run_->rows)
        bulk.add({row.client, basketName(row.basket), row.symbol, row.minQty, row.spanBen, row.expoBen,
                  row.expiry, row.para});
    bulk.finish();
}
