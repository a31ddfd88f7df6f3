#pragma once

#include <QDate>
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

// The lookup windows' inputs and results, one set per lookup, named as the callers know them
// (clienthelp.v_client). A pick overwrites the results, which then last while the program runs;
// closing a lookup without a pick leaves them, except that the client list empties v_client. A
// caller that must tell a pick from a cancel empties the result before showing the lookup.
struct ClientHelpResults {
    QString v_client;  // PAR_CODE
    QString v_clname;  // PAR_NAME
};
struct SymbolHelpResults {
    QString V_symbol;   // the symbol
    QString v_instype;  // its instrument type
};
struct ContHelpValues {
    QString V_INS_TYPE;  // input: instrument type; empty lists every type
    QDate v_expdate;     // input: earliest expiry listed; no date lists every expiry
    QString v_cont;      // result: CONTNAME
};
struct QueryHelpResults {
    QString v_name;   // NAME of the saved query
    QString v_query;  // its text
};
struct InsHelpResults {
    QString V_symbol;   // the symbol
    QString v_expdate;  // its expiry as dd-mm-yyyy
};
struct BrHelpResults {
    QString v_brcode;  // the branch code
};
extern ClientHelpResults clienthelp;
extern SymbolHelpResults symbolhelp;
extern ContHelpValues conthelp;
extern QueryHelpResults queryhelp;
extern InsHelpResults inshelp;
extern BrHelpResults BRHELP;

// Back to the values before start-up (empty texts, zero numbers, empty lookup results).
void ResetGlobals();

}  // namespace functions
