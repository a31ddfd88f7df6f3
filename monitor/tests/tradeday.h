#pragma once

#include <QDate>
#include <QString>

namespace monitortest {

// The business day of the trade and rate file tests, and its day table of trades.
inline const QDate kDay(2022, 7, 28);
inline const QString kDayTable = QStringLiteral("sysadm.FO28072022");

}  // namespace monitortest
