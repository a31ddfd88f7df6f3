#pragma once

#include <QString>
#include <QtGlobal>

// The program-wide settings: loaded from the settings row sysadm.parameter (and the company row
// of sysadm.para) at start-up, reloaded when the settings window is left with Exit, read by the
// online cycle, the imports, the live margin refresh and many windows. All on the GUI thread.
namespace functions {

// Seconds left to the next run of each timer job.
extern qint32 gTradeCountdown;    // TRADETIME x 60
extern qint32 gRateCountdown;     // RATETIME x 60
extern qint32 gRefreshCountdown;  // REFTIME x 60
extern qint16 gSmsCountdown;      // 300

extern QString gCurDate;    // business date "dd-MM-yyyy", fixed at start-up
extern QString gPClosDate;  // previous closing date "dd-MM-yyyy", empty when not set

extern QString gTradeFile;  // TRADEFILE
extern QString gRateFile;   // RATEFILE
extern QString gProCode;    // PROCODE
extern QString gMemberId;   // MEMBERID

extern QString gRateLoaderImp;   // RATELOADERIMP
extern QString gTradeLoaderImp;  // TRADELOADERIMP
extern QString gBrRate;          // BR_RATE

extern QString gFigureIn;     // FIGUREIN: "A" actual, "L" lakhs
extern QString gDetFigureIn;  // DETFIGUREIN
extern QString gOptPrem;      // OPT_PREM
extern QString gOptPl;        // OPT_PL: "SAMEDAY", "DAILYMTM"
extern QString gOptPlClient;  // OPT_PL_CLIENT
extern double gLimitAmt;      // LIMIT, lakhs
extern QString gCtclIdPara;   // CTCLID_PARA: "1", "2", "3"

extern QString gCompanyName;  // COMPANY of sysadm.para
extern QString gNseLink;      // NSE_LINK: the back-office link profile

// The last date text accepted by CheckDateString.
extern QString gCheckedDate;

// Back to the values before start-up (empty texts, zero numbers).
void ResetGlobals();

}  // namespace functions
