#pragma once

#include <stdexcept>
#include <string>
#include <variant>

// European options on the Black-Scholes model: values, sensitivities, implied volatility and the
// diagnostic text of a failed solution. Plain functions without state, in double precision.
//
// S the price of the underlying, K the strike, r the interest rate per year (a fraction,
// continuously compounded), sigma the volatility per year (a fraction: 0.25 is 25 %), T the time
// to expiry in years, price an observed premium. Mind the two argument orders: the implied
// volatility operations take the premium fourth and T fifth, the diagnostic texts sigma fourth,
// T fifth and the premium sixth.
//
// Arithmetic that has no value (the logarithm of a ratio S / K that is not positive, the square
// root of a negative T, an overflow of an exponential or a power, a division by zero) throws
// BlackSch::ArithmeticError; only ImpliedVolNewton catches it.
namespace BlackSch {

class ArithmeticError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The result of ImpliedVolNewton: the volatility reached and one of "success", "undefined",
// "error".
struct ImpliedVolResult {
    double Value = 0;
    std::string Status;
};

// The implied volatility as the caller receives it: nothing, a number or a text ("undefined",
// "error" or a diagnostic text).
using ImpliedVol = std::variant<std::monostate, double, std::string>;

// d1; 100 when K is 0. With T or sigma 0, the forward S exp((sigma^2/2 + r) T) against K: 100
// above, -100 below, 0 at K (the sensitivities read +-100 as certainly in or out of the money).
double dOne(double S, double K, double r, double sigma, double T);

double CallPrice(double S, double K, double r, double sigma, double T);
double PutPrice(double S, double K, double r, double sigma, double T);
double CallDelta(double S, double K, double r, double sigma, double T);
double PutDelta(double S, double K, double r, double sigma, double T);
// With T or sigma 0: 1E+30 at the forward, 0 when certainly in or out of the money.
double CallGamma(double S, double K, double r, double sigma, double T);
double PutGamma(double S, double K, double r, double sigma, double T);
// Per year (a day is a 365th). At T = 0 the first term is -1E+30 at the forward with sigma not 0.
double CallTheta(double S, double K, double r, double sigma, double T);
double PutTheta(double S, double K, double r, double sigma, double T);
// Per 1.00 of sigma (a volatility point is a hundredth); 0 at T = 0.
double CallVega(double S, double K, double r, double sigma, double T);
double PutVega(double S, double K, double r, double sigma, double T);

// The standard normal density.
double NormDensity(double x);

// The implied volatility of a call's or a put's premium. Mode "brief": a number, or the text
// "undefined" (no volatility gives the premium) or "error" (none found); "detailed" and
// "detailed multi" give the diagnostic text in place of "error" (its parts separated by a blank,
// or by two line feeds); any other mode gives nothing in place of "error".
ImpliedVol CallImpliedVol(double S, double K, double r, double price, double T, const std::string& mode);
ImpliedVol PutImpliedVol(double S, double K, double r, double price, double T, const std::string& mode);
ImpliedVol ImpliedVolVariant(double S, double K, double r, double price, double T, bool isPut,
                             const std::string& mode);

// Damped Newton iteration on the volatility, at most 10 passes; the premium is matched when the
// gap is at most 1E-6 absolute or relative. Never throws: a failing calculation gives the
// volatility reached so far with "error".
ImpliedVolResult ImpliedVolNewton(double S, double K, double r, double price, double T, bool isPut);
// The implied volatility as the Greeks store it: the Newton iteration, finished where it has not
// converged by bisection to the same tolerance, on a bracket widened from Newton's last volatility
// (down to volatility 0 at most). The value's normal approximation and the exact density Newton
// steps by disagree enough on short-dated options out of the money that the iteration runs out of
// passes there. Where Newton converges its result stands as it is.
// "undefined" for a premium outside the bounds 0 <= C, S - X <= C <= S (C the call's premium, a
// put's through parity, X the discounted strike); "error" where no volatility gives the premium
// (no time left, or none up to an absurd volatility), with Newton's volatility.
ImpliedVolResult ImpliedVolSearch(double S, double K, double r, double price, double T, bool isPut);
// The first volatility of the iteration, in closed form.
double ImpliedVolGuess(double S, double K, double r, double price, double T, bool isPut);

// "Implied of", sigma x 100, "gives price of", the model value at sigma, "error =", the model
// value less the premium: numbers as 13-character fields, parts separated by a blank or (multi)
// two line feeds. The put's text values the put with a zero rate.
std::string ImpliedVolErrorText(double S, double K, double r, double sigma, double T, double price,
                                bool isPut, bool multiLine);
std::string CallImpliedVolErrorText(double S, double K, double r, double sigma, double T, double price,
                                    bool multiLine);
std::string PutImpliedVolErrorText(double S, double K, double r, double sigma, double T, double price,
                                   bool multiLine);

}  // namespace BlackSch
