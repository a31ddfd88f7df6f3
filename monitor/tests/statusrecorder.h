#pragma once

#include <QString>
#include <QStringList>

#include "monitor/trades/tradeimport.h"

namespace monitortest {

// The status of a trade import as a window would show it: every state in order, the last count
// and the last note.
class StatusRecorder final : public monitor::TradeImportStatus {
public:
    void showState(const QString& text) override { states << text; }
    void showCount(const QString& text) override { count = text; }
    void showNote(const QString& text) override { note = text; }
    QStringList states;
    QString count;
    QString note;
};

}  // namespace monitortest
