/*
 * Lists the indexes on offer, reads the stored basket of one as grid rows and replaces it with the
 * rows typed. One column description serves the grid and the save, so a cell is checked against
 * the column it is written to. A save first turns the typed rows into a list of checked
 * constituents, and a refusal ends it there. Only a complete list reaches the transaction, which
 * deletes the old basket and inserts the new one.
 */
#include "imports/market/indexbaskets.h"

#include <QHash>

#include "core/base/fieldreader.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"

namespace market::baskets {

namespace {

// Callers return this before any statement has run, which keeps the added second line true.
core::Outcome refused(const QString& text) {
    core::Outcome outcome;
    outcome.addMessage(text + QStringLiteral("\nNothing has been saved."), QStringLiteral("Validate"),
                       msg::Icon::Information);
    return outcome;
}

struct Constituent {
    QString symbol;
    qint64 units = 0;
};

}  // namespace

// NFTYMCAP50 is exactly 10 characters and fills kIndexWidth; a longer name added here would be
// refused by saveBasket().
QStringList indexNames() {
    return {QStringLiteral("NIFTY"), QStringLiteral("BANKNIFTY"), QStringLiteral("CNXIT"),
            QStringLiteral("NFTYMCAP50")};
}

// BANKNIFTY is second in indexNames(), so the start is given by name and a renaming there has to
// be made here too.
QString firstIndex() {
    return QStringLiteral("BANKNIFTY");
}

QList<QVariantList> readBasket(db::Database& db, const QString& index) {
    db::Query q(db, QStringLiteral("SELECT SYMBOL, UNITS FROM sysadm.crossmargin WHERE INDEX1 = :index"
                                   " ORDER BY SYMBOL, UNITS"));
    q.exactNumbers();
    q.bind(QStringLiteral(":index"), index).exec();
    QList<QVariantList> rows;
    while (q.next()) {
        // Null units become an empty cell and not a 0: a save passes over an empty cell but
        // refuses a 0.
        const core::Decimal units = q.decimal(1);
        rows << QVariantList{
            q.text(0), units.isNull() ? QVariant() : QVariant(QString::fromStdString(units.toShortString()))};
    }
    return rows;
}

const db::CellColumns& cellColumns() {
    // Built on the first call and shared from then on. Positions 0 and 1 are the order of the
    // cells in readBasket() and in the list saveBasket() hands to check().
    static const db::CellColumns columns(schema::crossmarginTable(),
                                         {{0, QStringLiteral("Symbol"), QStringLiteral("SYMBOL")},
                                          {1, QStringLiteral("Units"), QStringLiteral("UNITS")}});
    return columns;
}

core::Outcome saveBasket(db::Database& db, const QString& index, const QList<BasketRow>& rows) {
    if (index.trimmed().isEmpty()) return refused(QStringLiteral("Choose the index whose basket is saved."));
    if (index.size() > kIndexWidth)
        return refused(QStringLiteral("The index \"%1\" is longer than %2 characters.")
                           .arg(core::shownField(index))
                           .arg(kIndexWidth));
    QList<Constituent> basket;
    // Symbol to the grid row it first came in, counted from 0: a symbol at grid rows 2 and 5 is
    // reported as in rows 3 and 6.
    QHash<QString, int> firstRow;
    for (const BasketRow& row : rows) {
        // The refresh matches the symbol with the positions' symbols, which are codes in capitals.
        const QString symbol = core::codeText(row.symbol);
        const QString units = row.units.trimmed();
        // A passed-over row does not keep its stored values: the DELETE below clears the whole
        // basket, so emptying a symbol's units removes the symbol.
        if (symbol.isEmpty() || units.isEmpty()) continue;
        if (const auto refusal = cellColumns().check({symbol, units}, row.gridRow + 1))
            return refused(refusal->message);
        const QString where = QStringLiteral("Row %1: ").arg(row.gridRow + 1);
        Constituent constituent{symbol, 0};
        if (const auto error = core::readWhole(units.toLatin1(), QStringLiteral("Units"), kUnitDigits, 1,
                                               &constituent.units))
            return refused(where + error->message() + QLatin1Char('.'));
        const auto seen = firstRow.constFind(symbol);
        if (seen != firstRow.constEnd())
            return refused(QStringLiteral("%1 is in rows %2 and %3: a symbol has one row in a basket.")
                               .arg(symbol)
                               .arg(*seen + 1)
                               .arg(row.gridRow + 1));
        firstRow.insert(symbol, row.gridRow);
        basket << constituent;
    }
    // The DELETE and the inserts are committed together, so a failing insert does not cost the
    // index its old basket.
    db::Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM sysadm.crossmargin WHERE INDEX1 = :index"),
            {{QStringLiteral(":index"), index}});
    db::Query insert(db, QStringLiteral("INSERT INTO sysadm.crossmargin (INDEX1, SYMBOL, UNITS)"
                                        " VALUES (:index, :symbol, :units)"));
    for (const Constituent& c : basket)
        insert.bind(QStringLiteral(":index"), index)
            .bind(QStringLiteral(":symbol"), c.symbol)
            .bind(QStringLiteral(":units"), c.units)
            .exec();
    tx.commit();
    core::Outcome outcome;
    // An emptied basket is a success too, with changed set and records 0.
    outcome.changed = true;
    outcome.records = basket.size();
    outcome.addMessage(QStringLiteral("Index List Saved Successfully"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace market::baskets
