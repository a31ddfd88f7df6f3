/*
 * Turns what was typed in the maintenance boxes into reads and writes of one table whose rows fall
 * into kinds told apart by RECORDTYPE. The kind decides the SQL condition, the columns written and
 * whether a repeated save updates a row. A save goes through fixed stages: it refuses a missing
 * user id, checks the values against their columns, writes inside a transaction and, for a mapping
 * row, looks for a clash with another row before the commit. Filling the boxes and deleting share
 * one kind condition. The store holds only a database reference, so its calls need no particular
 * order.
 */
#include "imports/positions/useridstore.h"

#include <QStringList>

#include "core/db/cellcolumns.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "monitor/trades/tradevalidation.h"

namespace positions::userids {

namespace {

// Put into the SQL text with arg(); what the user typed goes in as binds instead.
const QString kTable = QStringLiteral("sysadm.FOBRANCHFILE");

// The result becomes a column name in the SQL text, which cannot be bound, so it comes from this
// fixed set and not from input. NeatId leaves the switch and takes the final return.
QString searchedColumn(SearchField field) {
    switch (field) {
        case SearchField::CtclId:
            return QStringLiteral("CTCLID");
        case SearchField::ProCode:
            return QStringLiteral("PROCLIENT");
        case SearchField::ClientCode:
            return QStringLiteral("CLIENTID");
        case SearchField::NeatId:
            break;
    }
    return QStringLiteral("BRANCHCODE");
}

// RECORDTYPE of the kind, as a condition.
QString ofKind(RowKind kind) {
    // A kind other than Mapping leaves a :type placeholder that the caller must bind. The mapping
    // condition has none, because "=" never matches NULL.
    return kind == RowKind::Mapping ? QStringLiteral("RECORDTYPE IS NULL")
                                    : QStringLiteral("RECORDTYPE = :type");
}

// The entry boxes, in the order they are checked, and the columns a save writes them into.
enum EntryCell {
    // These values index the list made by writtenValues() and key the columns in entryColumns(),
    // so a new box needs an entry in both. kEntryCells must stay last, because it is the size of
    // that list.
    kIdCell,
    kClientCell,
    kNameCell,
    kProCell,
    kBrokerCell,
    kCtclCell,
    kPrefixCell,
    kEntryCells
};

// Built on the first call and kept for the rest of the run. The box names given here are the ones
// a refusal can show to the user.
const db::CellColumns& entryColumns() {
    static const db::CellColumns columns(
        schema::fobranchfileTable(),
        {{kIdCell, QStringLiteral("User Id"), QStringLiteral("BRANCHCODE")},
         {kClientCell, QStringLiteral("Client Code"), QStringLiteral("CLIENTID")},
         {kNameCell, QStringLiteral("NAME"), QStringLiteral("IDNAME")},
         {kProCell, QStringLiteral("PRO CLIENT"), QStringLiteral("PROCLIENT")},
         {kBrokerCell, QStringLiteral("Broker Code"), QStringLiteral("BROKERCODE")},
         {kCtclCell, QStringLiteral("CTCL ID"), QStringLiteral("CTCLID")},
         {kPrefixCell, QStringLiteral("Prefix"), QStringLiteral("PREFIX")}});
    return columns;
}

// The values a save of the entry writes, by EntryCell; those its kind of row leaves out are
// NULL.
QVariantList writtenValues(const Entry& entry) {
    QVariantList values(kEntryCells);
    values[kIdCell] = entry.userId.trimmed();
    // The cells not filled by this point stay NULL, so the check sees only what this kind will
    // store and not text left in its other boxes.
    if (entry.kind == RowKind::ValidBranch || entry.kind == RowKind::ValidCode) return values;
    values[kClientCell] = entry.clientCode.trimmed();
    values[kProCell] = entry.proClient.trimmed();
    if (entry.kind != RowKind::Mapping) return values;
    // These four are taken as typed, untrimmed, just as save() binds them. The two places must
    // agree, or the check would judge a value other than the one stored.
    values[kNameCell] = entry.name;
    values[kBrokerCell] = entry.brokerCode;
    values[kCtclCell] = entry.ctclId;
    values[kPrefixCell] = entry.prefix;
    return values;
}

}  // namespace

QString recordType(RowKind kind) {
    switch (kind) {
        case RowKind::ValidBranch:
            return QStringLiteral("A");
        case RowKind::ValidCode:
            return QStringLiteral("V");
        case RowKind::ClientPrefix:
            return QStringLiteral("P");
        case RowKind::MarginPrefix:
            return QStringLiteral("M");
        case RowKind::Mapping:
            break;
    }
    // Mapping rows are found with IS NULL, so this empty result must not be used in an equality
    // test to look for them.
    return {};
}

BoxStates boxStates(RowKind kind) {
    switch (kind) {
        case RowKind::ValidBranch:
        case RowKind::ValidCode:
            return {false, false, false, true};
        case RowKind::ClientPrefix:
            return {true, true, false, false};
        case RowKind::MarginPrefix:
            return {true, false, false, false};
        case RowKind::Mapping:
            break;
    }
    // The empty braces take the defaults of BoxStates: the three boxes enabled and nothing
    // emptied.
    return {};
}

std::optional<Shown> UserIdStore::show(RowKind kind, const QString& userId) {
    // Rows of these two kinds are saved with a user id and no client data, so there is nothing to
    // put in the boxes and no query is run.
    if (kind == RowKind::ValidBranch || kind == RowKind::ValidCode) return std::nullopt;
    db::Query q(db_, QStringLiteral("SELECT CLIENTID, PROCLIENT, BROKERCODE, PREFIX FROM %1"
                                    " WHERE trim(BRANCHCODE) = :id AND %2 ORDER BY ROW_ID LIMIT 1")
                         .arg(kTable, ofKind(kind)));
    q.bind(QStringLiteral(":id"), userId.trimmed());
    // Bound only when ofKind() has put :type into the statement.
    if (kind != RowKind::Mapping) q.bind(QStringLiteral(":type"), recordType(kind));
    q.exec();
    if (!q.next()) return std::nullopt;
    Shown shown;
    shown.clientCode = q.text(0).trimmed();
    if (kind == RowKind::Mapping) {
        shown.proClient = q.text(1).trimmed();
        shown.brokerCode = q.text(2).trimmed();
        shown.prefix = q.text(3).trimmed();
    } else if (kind == RowKind::ClientPrefix) {
        shown.proClient = q.text(1);  // as stored
    }
    // The name is looked up from the trimmed client code; the row's own IDNAME is not read here.
    shown.name = functions::GetPartyName(db_, shown.clientCode);
    return shown;
}

core::Outcome UserIdStore::save(const Entry& entry, const QString& ctclIdPara) {
    core::Outcome outcome;
    const QString id = entry.userId.trimmed();
    if (id.isEmpty()) {
        outcome.addMessage(QStringLiteral("User Id is Missing!"), QStringLiteral("Validate"),
                           msg::Icon::Information);
        return outcome;
    }
    const QString client = entry.clientCode.trimmed();
    const QString pro = entry.proClient.trimmed();
    const QString type = recordType(entry.kind);
    // Shared by the existence test and the statements of the four kinds that have a RECORDTYPE
    // letter; the mapping branch builds its own binds.
    const db::Binds byId{{QStringLiteral(":id"), id}, {QStringLiteral(":type"), type}};
    // Tests RECORDTYPE by equality, so it works for the lettered kinds only. It queries when
    // called, which is inside the transaction opened below.
    const auto hasRow = [&] {
        return db_
            .scalar(
                QStringLiteral("SELECT 1 FROM %1 WHERE trim(BRANCHCODE) = :id AND RECORDTYPE = :type LIMIT 1")
                    .arg(kTable),
                byId)
            .isValid();
    };

    // Nothing is written that its column does not take: on PostgreSQL the statement would fail,
    // on SQLite the value would be stored past its column's width.
    if (const auto refusal = entryColumns().check(writtenValues(entry))) {
        outcome.addMessage(refusal->message + QStringLiteral("\nNothing has been saved."),
                           QStringLiteral("Validate"), msg::Icon::Warning);
        return outcome;
    }
    db::Transaction tx(db_);
    switch (entry.kind) {
        case RowKind::Mapping: {
            qint64 row = 0;
            bool stored = !entry.rowId.isEmpty();
            // A row picked in the list is updated by its ROW_ID even when its CTCL id or prefix
            // was edited; the search by key serves only entries without one.
            if (stored) {
                row = entry.rowId.toLongLong();
            } else {
                // A new row with the key of a stored one is that row.
                const QVariant same = db_.scalar(
                    QStringLiteral("SELECT MIN(ROW_ID) FROM %1 WHERE RECORDTYPE IS NULL"
                                   " AND ltrim(BRANCHCODE, '0') = ltrim(:id, '0') AND %2 AND %3")
                        .arg(kTable,
                             db_.dialect().notDistinct(QStringLiteral("CTCLID"), QStringLiteral(":ctcl")),
                             db_.dialect().notDistinct(QStringLiteral("PREFIX"), QStringLiteral(":prefix"))),
                    {{QStringLiteral(":id"), id},
                     {QStringLiteral(":ctcl"), entry.ctclId},
                     {QStringLiteral(":prefix"), entry.prefix}});
                // MIN() over no rows still returns one row holding NULL, so a valid result is not
                // enough to mean "found". With user id 0012 stored without CTCL id or prefix,
                // entering 12 without either strips both sides to 12 and picks that row; of
                // several equal rows, the lowest ROW_ID is taken.
                stored = same.isValid() && !same.isNull();
                if (stored) row = same.toLongLong();
            }
            const db::Binds values{
                {QStringLiteral(":client"), client},       {QStringLiteral(":pro"), pro},
                {QStringLiteral(":name"), entry.name},     {QStringLiteral(":ctcl"), entry.ctclId},
                {QStringLiteral(":prefix"), entry.prefix}, {QStringLiteral(":broker"), entry.brokerCode}};
            if (stored) {
                // The user id of a stored row stays; an empty Broker Code box keeps its broker code.
                db::Binds binds = values;
                binds << std::pair{QStringLiteral(":row"), QVariant(row)};
                db_.exec(
                    QStringLiteral("UPDATE %1 SET CLIENTID = :client, PROCLIENT = :pro, IDNAME = :name,"
                                   " CTCLID = :ctcl, PREFIX = :prefix%2 WHERE ROW_ID = :row")
                        .arg(kTable, entry.brokerCode.isEmpty() ? QString()
                                                                : QStringLiteral(", BROKERCODE = :broker")),
                    binds);
            } else {
                // RECORDTYPE is not among the inserted columns, which is what makes the new row a
                // mapping row.
                db::Binds binds = values;
                binds << std::pair{QStringLiteral(":id"), QVariant(id)};
                db::Query q(db_, QStringLiteral(
                                     "INSERT INTO %1 (BRANCHCODE, CLIENTID, STATION, PROCLIENT, BROKERCODE,"
                                     " CTCLID, IDNAME, PREFIX) VALUES (:id, :client, 'N', :pro, :broker,"
                                     " :ctcl, :name, :prefix) RETURNING ROW_ID")
                                     .arg(kTable));
                q.bind(binds).exec();
                // The new key is needed at once, as the clash check below finds the row by it.
                if (q.next()) row = q.integer(0);
            }
            // Runs after the write and before the commit, so the row is judged with its new
            // values, CTCL id and prefix included, while it can still be taken back.
            if (const std::optional<monitor::MappingClash> clash = monitor::TradeValidator::firstMappingClash(
                    db_, ctclIdPara, QStringLiteral("ROW_ID = :row"), {{QStringLiteral(":row"), row}})) {
                const QString other = describe(clash->other);
                // Takes back the insert or update made above. outcome.changed is not set on this
                // path, so the caller gets only the refusal.
                tx.rollback();
                outcome.addMessage(
                    QStringLiteral("The trades this row maps would also match the row of %1, and the trade "
                                   "import could not tell their client.\nChange or delete that row first.")
                        .arg(other),
                    QStringLiteral("Validate"), msg::Icon::Warning);
                return outcome;
            }
            break;
        }
        case RowKind::ValidBranch:
        case RowKind::ValidCode:
            // A row of these kinds carries nothing beyond its user id and letter, so one already
            // listed needs no update and the save still counts as done.
            if (!hasRow())
                db_.exec(QStringLiteral(
                             "INSERT INTO %1 (BRANCHCODE, STATION, RECORDTYPE) VALUES (:id, 'N', :type)")
                             .arg(kTable),
                         byId);
            break;
        case RowKind::ClientPrefix:
        case RowKind::MarginPrefix: {
            // For a user id that already has a row of the kind, ClientPrefix updates client and
            // pro client, while MarginPrefix updates the client alone and keeps the stored
            // PROCLIENT, in line with its disabled PRO CLIENT box.
            const db::Binds binds =
                byId + db::Binds{{QStringLiteral(":client"), client}, {QStringLiteral(":pro"), pro}};
            if (!hasRow())
                db_.exec(
                    QStringLiteral("INSERT INTO %1 (BRANCHCODE, CLIENTID, STATION, PROCLIENT, RECORDTYPE)"
                                   " VALUES (:id, :client, 'N', :pro, :type)")
                        .arg(kTable),
                    binds);
            else if (entry.kind == RowKind::ClientPrefix)
                db_.exec(QStringLiteral("UPDATE %1 SET CLIENTID = :client, PROCLIENT = :pro"
                                        " WHERE BRANCHCODE = :id AND RECORDTYPE = :type")
                             .arg(kTable),
                         binds);
            else
                db_.exec(QStringLiteral("UPDATE %1 SET CLIENTID = :client WHERE trim(BRANCHCODE) = :id"
                                        " AND RECORDTYPE = :type")
                             .arg(kTable),
                         binds);
            break;
        }
    }
    tx.commit();
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("Branch ID Details Saved Successfully"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

core::Outcome UserIdStore::remove(const Entry& entry) {
    db::Binds binds{{QStringLiteral(":id"), entry.userId.trimmed()}};
    // These two conditions apply to every delete, so rows of another user id or kind are out of
    // reach; what is added below can only narrow the match further.
    QStringList where{QStringLiteral("trim(BRANCHCODE) = :id"), ofKind(entry.kind)};
    if (entry.kind != RowKind::Mapping) {
        binds << std::pair{QStringLiteral(":type"), QVariant(recordType(entry.kind))};
    } else {
        // Adds a condition together with its bind, so the statement and its values stay in step; a
        // blank box adds neither. With client A1, the other boxes blank and the CTCL id unticked,
        // all of the user id's mapping rows for A1 are deleted, whatever their pro client or
        // prefix.
        const auto narrow = [&](const QString& condition, const QString& placeholder, const QString& value) {
            if (value.trimmed().isEmpty()) return;
            where << condition;
            binds << std::pair{placeholder, QVariant(value.trimmed())};
        };
        narrow(QStringLiteral("trim(CLIENTID) = :client"), QStringLiteral(":client"), entry.clientCode);
        narrow(QStringLiteral("trim(PROCLIENT) = :pro"), QStringLiteral(":pro"), entry.proClient);
        narrow(QStringLiteral("trim(PREFIX) = :prefix"), QStringLiteral(":prefix"), entry.prefix);
        // Ticked, the row's CTCL id must be the box's as typed: an empty box matches no row.
        if (entry.ctclChecked) {
            where << QStringLiteral("CTCLID = :ctcl");
            binds << std::pair{QStringLiteral(":ctcl"), QVariant(entry.ctclId)};
        }
    }
    db::Transaction tx(db_);
    const int deleted = db_.exec(
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(kTable, where.join(QStringLiteral(" AND "))), binds);
    tx.commit();
    core::Outcome outcome;
    // The message below is the same whatever was matched; changed and records tell the caller
    // whether rows went and how many.
    outcome.changed = deleted > 0;
    outcome.records = deleted;
    outcome.addMessage(QStringLiteral("Branch ID Details Deleted Sucessfully"), QStringLiteral("Messgae"),
                       msg::Icon::Information);
    return outcome;
}

QList<QVariantList> UserIdStore::list(SearchField field, const QString& text) {
    // The selected columns must keep the order of the column:: constants, because cells are read
    // by position: ROW_ID is 5 and PREFIX is 6.
    QString sql = QStringLiteral(
                      "SELECT BRANCHCODE, CTCLID, CLIENTID, PROCLIENT, IDNAME, ROW_ID, PREFIX FROM %1"
                      " WHERE RECORDTYPE IS NULL")
                      .arg(kTable);
    db::Binds binds;
    if (!text.isEmpty()) {
        // The text is a value, whatever it holds: % and _ are plain characters.
        sql +=
            QStringLiteral(" AND substr(upper(%1), 1, :length) = upper(:search)").arg(searchedColumn(field));
        // SQL substr() counts characters, while QString::size() counts UTF-16 units, so the length
        // is taken in code points: a character outside the basic plane is 1 here, not 2. Searching
        // "ab" compares the first 2 characters and finds "ABC1".
        binds << std::pair{QStringLiteral(":length"), QVariant(int(text.toUcs4().size()))}
              << std::pair{QStringLiteral(":search"), QVariant(text)};
    }
    sql += QStringLiteral(" ORDER BY ROW_ID");
    db::Query q(db_, sql);
    q.bind(binds).exec();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(column::kCount);
        // A NULL cell becomes an invalid QVariant, which keeps it apart from empty text. ROW_ID is
        // passed on as text too, the form in which Entry::rowId holds it for save().
        for (int c = 0; c < column::kCount; ++c) row.append(q.isNull(c) ? QVariant() : QVariant(q.text(c)));
        rows.append(std::move(row));
    }
    return rows;
}

QString UserIdStore::describe(qint64 rowId) {
    db::Query q(db_, QStringLiteral(
                         "SELECT BRANCHCODE, CTCLID, PREFIX, CLIENTID, PROCLIENT FROM %1 WHERE ROW_ID = :row")
                         .arg(kTable));
    q.bind(QStringLiteral(":row"), rowId).exec();
    // A ROW_ID without a row gives an empty string, not an error.
    if (!q.next()) return {};
    QStringList parts{QStringLiteral("user id %1").arg(q.text(0))};
    // Indexed by the column's position in the SELECT, so both orders must match. Slot 0 is unused
    // because the user id already opens the list; the other parts appear only when filled, as in
    // "user id 12, prefix X, client A1".
    const char* names[] = {nullptr, "CTCL id", "prefix", "client", "pro client"};
    for (int c = 1; c < 5; ++c)
        if (!q.text(c).isEmpty()) parts << QStringLiteral("%1 %2").arg(QLatin1String(names[c]), q.text(c));
    return parts.join(QStringLiteral(", "));
}

}  // namespace positions::userids
