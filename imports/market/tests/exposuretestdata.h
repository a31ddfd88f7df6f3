#pragma once

#include <QByteArray>
#include <QString>

namespace exposuretest {

// The heading line of the exchange's exposure margin file (its newer layout).
inline const QByteArray kHeading =
    "Sr No.,Symbol,Instrument Type,Normal ELM Margin%,Additional ELM%,Total applicable ELM%\n";

// An exposure margin file as the exchange published it.
inline const QString kRealFile = QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/data/ael_11022026.csv");

}  // namespace exposuretest
