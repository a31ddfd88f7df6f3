#pragma once

#include <QIODevice>
#include <QString>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"

namespace core {
class Progress;
}  // namespace core

// The files of one figure per client that the balance and holding imports read: a client code
// in the first field and an amount in a later one, fields split at one separator byte, no
// header. Read through the shared line source and field reading.
namespace market {

struct ClientAmount {
    qint64 line = 0;  // from 1
    QString client;
    core::Decimal amount;
};

struct ClientAmountFormat {
    QString kind;  // "balance file", for messages
    char separator = ',';
    int amountField = 1;      // from 0
    int clientWidth = 15;     // the widest code the table holds
    core::NumberBound bound;  // the amounts taken
};

struct ClientAmountFile {
    std::vector<ClientAmount> rows;  // in file order; empty when there are problems
    qint64 lines = 0;                // lines read, blank ones included
    QString problems;                // the listed problems, each naming its line and field
    bool cancelled = false;
};

// Reads the file: blank lines are passed over; the client code is taken without any space around
// it (blanks, tabs, a no-break space). A line without a client code, with a code wider than the
// column, without the amount field or whose amount is no number the bound takes, a
// line too long or holding a control character, is a problem.
ClientAmountFile readClientAmounts(QIODevice& device, const ClientAmountFormat& format,
                                   core::Progress& progress);

}  // namespace market
