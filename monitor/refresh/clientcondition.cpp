#include "monitor/refresh/clientcondition.h"

#include <QStringList>

namespace monitor {

std::vector<ClientCondition> clientConditions(const ChangedClients& changed, const QString& column,
                                              int perStatement) {
    std::vector<ClientCondition> conditions;
    // An empty code is bound as NULL, as the tables hold it: it goes with NULL, by IS NULL.
    bool withNull = false;
    std::vector<QString> texts;
    for (const ClientCode& code : changed.codes()) {
        if (!code || code->empty())
            withNull = true;
        else
            texts.push_back(QString::fromStdString(*code));
    }
    auto text = texts.begin();
    while (text != texts.end() || (withNull && conditions.empty())) {
        ClientCondition condition;
        QStringList placeholders;
        for (int n = 0; n < perStatement && text != texts.end(); ++n, ++text) {
            placeholders << QStringLiteral(":client%1").arg(n);
            condition.binds.append({placeholders.last(), *text});
        }
        QStringList alternatives;
        if (withNull && conditions.empty()) alternatives << QStringLiteral("%1 IS NULL").arg(column);
        if (!placeholders.isEmpty())
            alternatives << QStringLiteral("%1 IN (%2)").arg(column, placeholders.join(QStringLiteral(", ")));
        condition.sql = QStringLiteral("(%1)").arg(alternatives.join(QStringLiteral(" OR ")));
        conditions.push_back(std::move(condition));
    }
    return conditions;
}

}  // namespace monitor
