/*
 * Records clients whose figures cannot be stored, words the report about them, and checks figures
 * against column bounds. A map holds each code's first reason and gives sorted output, while a
 * vector of the same codes holds the order recorded. add() is the one place that grows either, so
 * the two stay in step and the lookups with at() find their key. FigureBounds resolves column
 * names once, when built, and later calls work by position.
 */
#include "monitor/refresh/leftoutclients.h"

#include <stdexcept>

namespace monitor {

namespace {

// The lines of the message at most, and the characters of a code shown.
constexpr int kMessageLines = 20;
constexpr int kCodeCharacters = 200;

QString codeText(const std::string& code) {
    if (code.empty()) return QStringLiteral("(no code)");
    const QString text = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
    return text.size() > kCodeCharacters ? text.left(kCodeCharacters) + QStringLiteral("...") : text;
}

// Whether `changed` names `client` (the empty code standing for NULL).
bool names(const ChangedClients& changed, const std::string& client) {
    // A set of changed clients may hold the missing code as NULL or as an empty string, so either
    // form matches.
    return client.empty() ? changed.contains(std::nullopt) || changed.contains(std::string())
                          : changed.contains(client);
}

}  // namespace

// The result is rebuilt with this run's changed clients first, then the earlier run's others, so a
// position taken before for addedSince() no longer applies.
void LeftOutClients::keepUnchanged(const LeftOutClients& earlier, const ChangedClients& changed) {
    if (changed.everyone()) return;
    LeftOutClients kept;
    for (const std::string& client : added_)
        if (names(changed, client)) kept.add(client, reasons_.at(client));
    for (const std::string& client : earlier.added_)
        if (!names(changed, client)) kept.add(client, earlier.reasons_.at(client));
    *this = std::move(kept);
}

void LeftOutClients::add(const std::string& client, const QString& reason) {
    // emplace() leaves an existing entry alone and reports false, so a repeated client enters the
    // vector once.
    if (reasons_.emplace(client, reason).second) added_.push_back(client);
}

std::vector<std::string> LeftOutClients::addedSince(std::size_t from) const {
    // Keeps the iterator below within the vector; with 5 recorded, 3 gives the last two and 5
    // gives none.
    if (from >= added_.size()) return {};
    return {added_.begin() + static_cast<std::ptrdiff_t>(from), added_.end()};
}

QStringList LeftOutClients::codes() const {
    QStringList list;
    for (const auto& [code, reason] : reasons_) list << QString::fromStdString(code);
    return list;
}

QString LeftOutClients::message() const {
    if (reasons_.empty()) return {};
    QStringList lines;
    lines << (reasons_.size() == 1
                  ? QStringLiteral("1 client left out of the refresh: a figure too large to store.")
                  : QStringLiteral("%1 clients left out of the refresh: figures too large to store.")
                        .arg(reasons_.size()));
    int shown = 0;
    for (const auto& [code, reason] : reasons_) {
        if (shown == kMessageLines) break;
        lines << codeText(code) + QStringLiteral(": ") + reason;
        ++shown;
    }
    // With 23 clients, 20 are listed and this line says "and 3 more".
    if (reasons_.size() > static_cast<std::size_t>(shown))
        lines << QStringLiteral("and %1 more").arg(reasons_.size() - static_cast<std::size_t>(shown));
    return lines.join(QLatin1Char('\n'));
}

namespace leftout {

QString misfit(const db::TableDef& table, const db::Column& column, const core::Decimal& value) {
    // One arg() call fills all four places in a single pass, so a percent sign in a name is not
    // taken for a place.
    return QStringLiteral("%1 %2 does not fit %3 (%4)")
        .arg(column.name, QString::fromStdString(value.toShortString()), table.qualifiedName(),
             db::NumberBound(column).typeText());
}

QString beyondExactRange(const QString& what) {
    return QStringLiteral("%1 go beyond 38 digits").arg(what);
}

}  // namespace leftout

FigureBounds::FigureBounds(db::TableDef table, const QStringList& columns) : table_(std::move(table)) {
    for (const QString& name : columns) {
        qsizetype index = 0;
        while (index < table_.columns.size() &&
               table_.columns[index].name.compare(name, Qt::CaseInsensitive) != 0)
            ++index;
        if (index == table_.columns.size())
            throw std::logic_error("A figure column missing from its table's definition.");
        // Both vectors grow together, so position i in each belongs to the i-th name given.
        columns_.push_back(index);
        bounds_.emplace_back(table_.columns[index]);
    }
}

QString FigureBounds::misfit(int index, const core::Decimal& value) const {
    // `index` counts the names given, not the table's columns, and must be within them: for names
    // at table positions 2 and 6, index 1 reads column 6.
    return leftout::misfit(table_, table_.columns[columns_[static_cast<std::size_t>(index)]], value);
}

}  // namespace monitor
