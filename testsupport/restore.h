#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>

#include "core/globals.h"

namespace testsupport {

// Gives a program-wide variable back the value it had when the guard was made, at the end of
// the guard's scope, whatever the test or the code under test set meanwhile:
//     const testsupport::Restore date(functions::gCurDate, QStringLiteral("28-07-2022"));
template <class T>
class Restore {
public:
    // Keeps the value only.
    explicit Restore(T& target) : target_(target), saved_(target) {}
    // Keeps the value and sets another for the scope.
    template <class Value>
    Restore(T& target, Value&& value) : Restore(target) {
        target_ = static_cast<T>(std::forward<Value>(value));
    }
    ~Restore() { target_ = std::move(saved_); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& target_;
    T saved_;
};

// Every program-wide setting of core/globals.h kept and given back when it ends: a member of a
// fixture whose code under test loads or changes the settings. A setting added there is added
// here.
class RestoreGlobals {
private:
    Restore<qint32> tradeCountdown_{functions::gTradeCountdown};
    Restore<qint32> rateCountdown_{functions::gRateCountdown};
    Restore<qint32> refreshCountdown_{functions::gRefreshCountdown};
    Restore<qint16> smsCountdown_{functions::gSmsCountdown};
    Restore<QString> curDate_{functions::gCurDate};
    Restore<QString> pClosDate_{functions::gPClosDate};
    Restore<QString> tradeFile_{functions::gTradeFile};
    Restore<QString> rateFile_{functions::gRateFile};
    Restore<QString> proCode_{functions::gProCode};
    Restore<QString> memberId_{functions::gMemberId};
    Restore<QString> rateLoaderImp_{functions::gRateLoaderImp};
    Restore<QString> tradeLoaderImp_{functions::gTradeLoaderImp};
    Restore<QString> brRate_{functions::gBrRate};
    Restore<QString> figureIn_{functions::gFigureIn};
    Restore<QString> detFigureIn_{functions::gDetFigureIn};
    Restore<QString> optPrem_{functions::gOptPrem};
    Restore<QString> optPl_{functions::gOptPl};
    Restore<QString> optPlClient_{functions::gOptPlClient};
    Restore<double> limitAmt_{functions::gLimitAmt};
    Restore<QString> ctclIdPara_{functions::gCtclIdPara};
    Restore<QString> companyName_{functions::gCompanyName};
    Restore<QString> nseLink_{functions::gNseLink};
    Restore<QString> checkedDate_{functions::gCheckedDate};
};

}  // namespace testsupport
