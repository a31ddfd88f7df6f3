#include "monitor/refresh/crossmarginbenefit.h"

#include <QHash>
#include <QList>
#include <array>
#include <map>
#include <set>
#include <stdexcept>

#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"
#include "margin/span/livemargin.h"
#include "monitor/refresh/leftoutclients.h"

using core::Decimal;

namespace monitor {

namespace {

// Share of the worst-scenario loss and of the exposure margin that the benefit grants: 0.75.
const Decimal kBenefitShare = Decimal::fromParts(75, 2);

QString basketName(Basket basket) {
    return basket == Basket::BankNifty ? QStringLiteral("BANKNIFTY") : QStringLiteral("NIFTY");
}

using Key = std::pair<QString, QDate>;  // symbol or client, expiry

struct Constituent {
    QString symbol;
    Decimal units;
};

struct Future {
    QString symbol;
    Decimal qty;
};

struct BenefitRow {
    QString client;
    Basket basket;
    QString symbol;
    Decimal minQty;
    Decimal spanBen;
    Decimal expoBen;  // NULL without a price or an exposure percentage
    QDate expiry;
    Decimal para;  // NULL for the NIFTY rows
};

// The symbols of both baskets: the risk parameters read are only theirs.
const QString kBasketSymbols =
    QStringLiteral("SELECT SYMBOL FROM sysadm.crossmargin WHERE INDEX1 IN ('BANKNIFTY', 'NIFTY')");

}  // namespace

struct BasketInputs {
    QHash<int, QList<Constituent>> baskets;   // by Basket
    std::map<Key, QList<Decimal>> prices;     // (symbol, expiry) -> PRICE of its price rows
    std::map<Key, Decimal> worst;             // (symbol, expiry) -> worst scenario of the first risk row
    QHash<QString, QList<Decimal>> exposure;  // symbol -> MTMVALPER of its FOMTMPER rows
};

KeptBasketInputs::KeptBasketInputs() = default;
KeptBasketInputs::~KeptBasketInputs() = default;

void KeptBasketInputs::commit() {
    if (replacing_) kept_ = std::move(pending_);
    pending_.reset();
    replacing_ = false;
}

void KeptBasketInputs::clear() {
    kept_.reset();
    pending_.reset();
    replacing_ = false;
}

// What one run reads once and the rows it writes.
struct CrossMarginBenefit::Run {
    std::shared_ptr<const BasketInputs> in;
    std::map<QString, std::set<QDate>> pairs;  // client -> expiries with open positions
    std::map<Key, QList<Future>> futures;      // (client, expiry) -> futures rows
    QList<BenefitRow> rows;
};

CrossMarginBenefit::CrossMarginBenefit(db::Database& db) : db_(db) {}
CrossMarginBenefit::~CrossMarginBenefit() = default;

Decimal CrossMarginBenefit::basketUnits(Basket basket, const Decimal& quantity, const Decimal& units) {
    if (quantity.isNull() || units.isNull() || units.isZero()) return 0;
    const Decimal ratio = quantity / units;
    if (basket == Basket::BankNifty && ratio < 0) return ratio.ceil();
    return ratio.round(0);
}

void CrossMarginBenefit::run(const CrossMarginBenefitParams& params, LeftOutClients* leftOut,
                             const ChangedClients* changed, const std::vector<span::Position>* positions,
                             KeptBasketInputs* kept) {
    db::Transaction tx(db_);
    LeftOutClients ownLeftOut;
    LeftOutClients& out = leftOut != nullptr ? *leftOut : ownLeftOut;
    const bool someClients = changed != nullptr && !changed->everyone();
    if (kept != nullptr) {
        // What a run that never committed left pending is dropped; a whole run replaces what is
        // kept, with nothing when it reads nothing.
        kept->pending_.reset();
        kept->replacing_ = !someClients;
    }
    // The eligible clients computed again: all of them, or those changed.
    QStringList computed;
    for (const QString& code : params.eligibleClients) {
        const QString client = code.trimmed();
        if (!client.isEmpty() && !client.startsWith(QLatin1String("*#")) && !computed.contains(client) &&
            (!someClients || changed->contains(client.toStdString())))
            computed << client;
    }
    if (!someClients) {
        // Rebuilt from nothing: no row of an earlier refresh (a later expiry, a closed hedge, a
        // client no longer eligible) reduces a margin or enters the NIFTY count.
        db_.exec(QStringLiteral("DELETE FROM sysadm.SYMBOLMARGIN_BEN"));
    } else if (!computed.isEmpty()) {
        // Only a client's own rows enter its benefit: the others' stand.
        QStringList placeholders;
        db::Binds binds;
        for (const QString& client : computed) {
            placeholders << QStringLiteral(":c%1").arg(binds.size());
            binds.append({placeholders.last(), client});
        }
        db_.exec(QStringLiteral("DELETE FROM sysadm.SYMBOLMARGIN_BEN WHERE CLIENTCD IN (%1)")
                     .arg(placeholders.join(QStringLiteral(", "))),
                 binds);
    }

    QStringList clients;
    for (const QString& client : computed)
        if (!out.contains(client.toStdString())) clients << client;
    if (!clients.isEmpty()) {
        run_ = std::make_unique<Run>();
        if (someClients && kept != nullptr && kept->kept_) {
            ++kept->reuses_;
            run_->in = kept->kept_;
        } else {
            run_->in = loadBaskets();
            if (kept != nullptr) {
                ++kept->loads_;
                kept->pending_ = run_->in;
                kept->replacing_ = true;
            }
        }
        loadPositions(clients, positions);
        // Client by client, expiry by expiry: the NIFTY count of an expiry takes the client's
        // BANKNIFTY rows granted before it. A client whose figures go beyond 38 digits loses
        // the rows granted to it.
        for (const auto& [client, expiries] : run_->pairs) {
            const qsizetype granted = run_->rows.size();
            try {
                for (const QDate& expiry : expiries) {
                    Margin_Ben_BANK(client, expiry);
                    Margin_Ben_NIFTY(client, expiry);
                }
            } catch (const std::overflow_error&) {
                run_->rows.resize(granted);
                out.add(client.toStdString(),
                        leftout::beyondExactRange(QStringLiteral("the figures of its cross-margin benefit")));
            }
        }
        leaveOutMisfits(out);
        write();
        run_.reset();
    }
    tx.commit();
}

void CrossMarginBenefit::loadPositions(const QStringList& clients,
                                       const std::vector<span::Position>* positions) {
    // Every expiry in which an eligible client holds any open position counts.
    const auto addPosition = [this](const QString& client, const QDate& expiry, const QString& instrumentType,
                                    const QString& symbol, const Decimal& quantity) {
        if (!expiry.isValid()) return;
        run_->pairs[client].insert(expiry);
        if (instrumentType.startsWith(QLatin1String("FUT")))
            run_->futures[{client, expiry}].append({symbol, quantity});
    };
    if (positions != nullptr) {
        std::set<std::string> wanted;
        for (const QString& client : clients) wanted.insert(client.toStdString());
        // A client's positions mostly follow one another: its code is looked up once.
        const std::string* last = nullptr;
        bool named = false;
        for (const span::Position& p : *positions) {
            if (last == nullptr || p.client != *last) {
                last = &p.client;
                named = wanted.count(p.client) != 0;
            }
            if (!named) continue;
            addPosition(QString::fromStdString(p.client),
                        p.expiry == span::kNoDay ? QDate() : QDate::fromJulianDay(p.expiry),
                        QString::fromStdString(p.instrumentType), QString::fromStdString(p.symbol),
                        p.quantity);
        }
    } else {
        QStringList placeholders;
        db::Binds binds;
        for (const QString& client : clients) {
            placeholders << QStringLiteral(":c%1").arg(binds.size());
            binds.append({placeholders.last(), client});
        }
        db::Query q(db_, QStringLiteral("SELECT CLIENTCODE, EXPIRYDATE, INSTRUMENT_TYPE, SYMBOL, TRN_QTY"
                                        " FROM sysadm.MARGIN_TRN WHERE CLIENTCODE IN (%1)")
                             .arg(placeholders.join(QStringLiteral(", "))));
        q.exactNumbers().bind(binds).exec();
        while (q.next()) addPosition(q.text(0), q.date(1), q.text(2), q.text(3), q.decimal(4));
    }
}

std::shared_ptr<const BasketInputs> CrossMarginBenefit::loadBaskets() {
    auto in = std::make_shared<BasketInputs>();
    {
        db::Query q(db_, QStringLiteral("SELECT INDEX1, SYMBOL, UNITS FROM sysadm.crossmargin"
                                        " WHERE INDEX1 IN ('BANKNIFTY', 'NIFTY')"));
        q.exactNumbers().exec();
        while (q.next()) {
            const Basket basket = q.text(0) == QLatin1String("BANKNIFTY") ? Basket::BankNifty : Basket::Nifty;
            in->baskets[static_cast<int>(basket)].append({q.text(1), q.decimal(2)});
        }
    }
    {
        db::Query q(db_,
                    QStringLiteral("SELECT SYMBOL, EXPDATE, PRICE FROM system.repcat$_param_file"
                                   " WHERE INSTRUMENT_TYPE = 'C' AND INDEXTYPE = 'FUT' AND SYMBOL IN (%1)")
                        .arg(kBasketSymbols));
        q.exactNumbers().exec();
        while (q.next()) in->prices[{q.text(0), q.date(1)}].append(q.decimal(2));
    }
    {
        QStringList columns;
        for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
        db::Query q(db_,
                    QStringLiteral("SELECT SYMBOL, EXPDATE, %1 FROM system.repcat$_param_file"
                                   " WHERE INDEXTYPE = 'FUT' AND INSTRUMENT_TYPE IS NULL AND SYMBOL IN (%2)"
                                   " ORDER BY ROW_ID")
                        .arg(columns.join(QStringLiteral(", ")), kBasketSymbols));
        q.exactNumbers().exec();
        while (q.next()) {
            const Key key{q.text(0), q.date(1)};
            if (in->worst.count(key)) continue;  // the first risk row counts
            // From PARA01 on, each greater value replaces the one kept; empty values are passed
            // over, and a row of nothing but empty values gives 0.
            Decimal worst = Decimal::null();
            for (int i = 2; i < 18; ++i) {
                const Decimal v = q.decimal(i);
                if (v.isNull()) continue;
                if (worst.isNull() || v > worst) worst = v;
            }
            in->worst[key] = worst.valueOr(0);
        }
    }
    {
        db::Query q(
            db_, QStringLiteral("SELECT INSTRUMENT, MTMVALPER FROM sysadm.FOMTMPER WHERE INSTRUMENT IN (%1)")
                     .arg(kBasketSymbols));
        q.exactNumbers().exec();
        while (q.next()) in->exposure[q.text(0)].append(q.decimal(1));
    }
    return in;
}

void CrossMarginBenefit::Margin_Ben_BANK(const QString& client, const QDate& expiry) {
    grant(Basket::BankNifty, client, expiry);
}

void CrossMarginBenefit::Margin_Ben_NIFTY(const QString& client, const QDate& expiry) {
    grant(Basket::Nifty, client, expiry);
}

Decimal CrossMarginBenefit::Get_Max_Para(const QString& symbol, const QDate& expiry) const {
    const auto it = run_->in->worst.find({symbol, expiry});
    return it == run_->in->worst.end() ? Decimal(0) : it->second;
}

void CrossMarginBenefit::grant(Basket basket, const QString& client, const QDate& expiry) {
    const QList<Constituent> constituents = run_->in->baskets.value(static_cast<int>(basket));
    const auto held = run_->futures.find({client, expiry});

    // Every constituent with each of the client's futures of it in this expiry (or none), and
    // for NIFTY with each of the client's BANKNIFTY rows of the symbol (any expiry; or none),
    // whose MIN_QTY the position counts net of.
    struct Joined {
        const Constituent* constituent;
        bool held;
        Decimal quantity;
    };
    QList<Joined> joined;
    for (const Constituent& c : constituents) {
        QList<Decimal> used;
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
                // The position net of what BANKNIFTY used (NULL stays NULL).
                for (const Decimal& u : used) joined.append({&c, true, f.qty - u});
            }
        }
        if (!any) joined.append({&c, false, Decimal::null()});
    }
    // An empty basket gives nothing.
    if (joined.isEmpty()) return;

    // Basket units n: the smallest number of whole units over all of them, so every constituent
    // must be held; the directions do not matter.
    Decimal n = basketUnits(basket, joined.first().quantity, joined.first().constituent->units).abs();
    for (const Joined& j : joined)
        n = core::least(n, basketUnits(basket, j.quantity, j.constituent->units).abs());
    if (n.isZero()) return;

    // One row per constituent future held and each of its price rows, and per exposure
    // percentage row of the symbol (none, no row). P and the future's price give the benefits.
    for (const Joined& j : joined) {
        if (!j.held) continue;
        const QString& symbol = j.constituent->symbol;
        const Decimal& units = j.constituent->units;
        const auto prices = run_->in->prices.find({symbol, expiry});
        if (prices == run_->in->prices.end()) continue;
        const Decimal p = Get_Max_Para(symbol, expiry);
        // The quantity used takes the sign of the constituent's own position.
        const Decimal minQty = n * units * Decimal(j.quantity.sign());
        const Decimal spanBen = p * units * n * kBenefitShare;
        for (const Decimal& price : prices->second) {
            // The future's value for the units used, times the exposure percentage, all exact;
            // an empty price or percentage leaves it empty (NULL carries through).
            const Decimal expo = price * units * n * kBenefitShare;
            for (const Decimal& percent : run_->in->exposure.value(symbol))
                run_->rows.append({client, basket, symbol, minQty, spanBen, expo * percent / Decimal(100),
                                   expiry, basket == Basket::BankNifty ? p : Decimal::null()});
        }
    }
}

void CrossMarginBenefit::leaveOutMisfits(LeftOutClients& leftOut) {
    const FigureBounds bounds(schema::symbolmarginBenTable(),
                              {QStringLiteral("MIN_QTY"), QStringLiteral("SPAN_BEN"),
                               QStringLiteral("EXPO_BEN"), QStringLiteral("PARA")});
    for (const BenefitRow& row : run_->rows) {
        const std::array<Decimal, 4> figures = {row.minQty, row.spanBen, row.expoBen, row.para};
        const int misfit = bounds.firstMisfit(figures);
        if (misfit >= 0)
            leftOut.add(row.client.toStdString(),
                        bounds.misfit(misfit, figures[static_cast<std::size_t>(misfit)]));
    }
    if (!leftOut.empty())
        run_->rows.removeIf(
            [&leftOut](const BenefitRow& row) { return leftOut.contains(row.client.toStdString()); });
}

void CrossMarginBenefit::write() {
    if (run_->rows.isEmpty()) return;
    db::BulkInserter bulk(db_, QStringLiteral("sysadm.SYMBOLMARGIN_BEN"),
                          {QStringLiteral("CLIENTCD"), QStringLiteral("INDEX1"), QStringLiteral("SYMBOL"),
                           QStringLiteral("MIN_QTY"), QStringLiteral("SPAN_BEN"), QStringLiteral("EXPO_BEN"),
                           QStringLiteral("EXPIRYDATE"), QStringLiteral("PARA")});
    // The figures go exactly; the columns' scale rounds them half away from zero.
    for (const BenefitRow& row : run_->rows) {
        bulk.text(row.client)
            .text(basketName(row.basket))
            .text(row.symbol)
            .decimal(row.minQty)
            .decimal(row.spanBen)
            .decimal(row.expoBen)
            .date(row.expiry)
            .decimal(row.para)
            .endRow();
    }
    bulk.finish();
}

}  // namespace monitor
