/*
 * Holds the storage of the program-wide settings and countdowns, and puts them back to their
 * starting values on request.
 */
#include "core/globals.h"

namespace functions {

qint32 gTradeCountdown = 0;
qint32 gRateCountdown = 0;
qint32 gRefreshCountdown = 0;
qint16 gSmsCountdown = 0;
QString gCurDate;
QString gPClosDate;
QString gTradeFile;
QString gRateFile;
QString gProCode;
QString gMemberId;
QString gRateLoaderImp;
QString gTradeLoaderImp;
QString gBrRate;
QString gFigureIn;
QString gDetFigureIn;
QString gOptPrem;
QString gOptPl;
QString gOptPlClient;
double gLimitAmt = 0.0;
QString gCtclIdPara;
QString gCompanyName;
QString gNseLink;
QString gCheckedDate;

// The variables are listed by hand, so a new global must be added here as well as above; otherwise
// it would keep its old value through a reset.
void ResetGlobals() {
    gTradeCountdown = gRateCountdown = gRefreshCountdown = 0;
    gSmsCountdown = 0;
    gLimitAmt = 0.0;
    for (QString* text : {&gCurDate, &gPClosDate, &gTradeFile, &gRateFile, &gProCode, &gMemberId,
                          &gRateLoaderImp, &gTradeLoaderImp, &gBrRate, &gFigureIn, &gDetFigureIn, &gOptPrem,
                          &gOptPl, &gOptPlClient, &gCtclIdPara, &gCompanyName, &gNseLink, &gCheckedDate})
        text->clear();
}

}  // namespace functions
