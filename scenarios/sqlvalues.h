#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "core/db/rowreader.h"

// Helpers of the bulk reads of this subsystem: values the reads take, and keys they group on.
namespace scenarios {

// Appends a text and a separator no column holds; NULL has a mark of its own.
inline void keyText(std::string& key, std::string_view text, bool null) {
    key += null ? std::string_view("\x02") : text;
    key += '\x1f';
}

// A number by its value (5200 and 5200.00 are one key): the coefficient and scale without
// trailing zeros, as bytes.
inline void keyNumber(std::string& key, const core::Decimal& value) {
    if (value.isNull()) {
        keyText(key, {}, true);
        return;
    }
    const core::Decimal n = value.normalized();
    const core::Decimal::Int128 coefficient = n.coefficient();
    const int scale = n.scale();
    key.append(reinterpret_cast<const char*>(&coefficient), sizeof coefficient);
    key.append(reinterpret_cast<const char*>(&scale), sizeof scale);
    key += '\x1f';
}

// A value of a filter: bound on SQLite, a setting of the transaction on PostgreSQL (the rows
// stream by COPY, which takes no bound values). Either way the typed text never becomes SQL.
class Filters {
public:
    explicit Filters(db::Database& db) : db_(db), sqlite_(db.backend() == db::Backend::Sqlite) {}

    // The SQL that stands for the value.
    QString value(const QString& name, const QVariant& v, const char* cast = nullptr) {
        if (sqlite_) {
            binds_.append({QLatin1Char(':') + name, v});
            return QLatin1Char(':') + name;
        }
        const QString setting = QStringLiteral("brenit.") + name;
        const QString text = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
        db::setTransactionSetting(db_, setting, text);
        const QString read = QStringLiteral("current_setting('%1')").arg(setting);
        return cast ? QStringLiteral("(SELECT CAST(%1 AS %2))").arg(read, QLatin1String(cast))
                    : QStringLiteral("(SELECT %1)").arg(read);
    }
    const db::Binds& binds() const { return binds_; }

    // A box of a filter: the column it narrows, its value's name, the typed text.
    struct Box {
        const char* column;
        const char* name;
        const QString& text;
    };
    // " AND column = value" for each box with a text.
    QString equalities(std::initializer_list<Box> boxes) {
        QString where;
        for (const Box& box : boxes)
            if (!box.text.isEmpty())
                where += QStringLiteral(" AND %1 = %2")
                             .arg(QLatin1String(box.column), value(QLatin1String(box.name), box.text));
        return where;
    }

private:
    db::Database& db_;
    bool sqlite_;
    db::Binds binds_;
};

}  // namespace scenarios
