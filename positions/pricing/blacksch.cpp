#include "positions/pricing/blacksch.h"

#include <cmath>
#include <optional>

#include "positions/pricing/cumnormal.h"
#include "positions/pricing/utilities.h"

namespace BlackSch {

namespace {

// 2 pi and pi as the library has always written them (15 significant digits).
constexpr double kTwoPi = 6.28318530717958;
constexpr double kPi = 3.14159265358979;
// The stand-in for an infinite gamma or theta.
constexpr double kHuge = 1E+30;
constexpr double kCertain = 100;  // d1 of an option certainly in (or, negated, out of) the money

// Arithmetic that fails instead of giving an infinity or no number.
double logOf(double x) {
    if (!(x > 0)) throw ArithmeticError("Invalid procedure call or argument");
    return std::log(x);
}
double sqrtOf(double x) {
    if (x < 0) throw ArithmeticError("Invalid procedure call or argument");
    return std::sqrt(x);
}
double finite(double x) {
    if (std::isinf(x)) throw ArithmeticError("Overflow");
    return x;
}
double expOf(double x) {
    return finite(std::exp(x));
}
double square(double x) {
    return finite(x * x);
}
double divide(double a, double b) {
    if (b == 0) throw ArithmeticError("Division by zero");
    return finite(a / b);
}
double sign(double x) {
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}
// a when a > b, otherwise b.
double maxOf(double a, double b) {
    return a > b ? a : b;
}

double dTwo(double d1, double sigma, double T) {
    return d1 - sqrtOf(T) * sigma;
}

// Theta's first term.
double thetaTerm(double S, double K, double r, double sigma, double T) {
    const double d1 = dOne(S, K, r, sigma, T);
    if (T != 0) return divide(-S * NormDensity(d1) * sigma, 2 * sqrtOf(T));
    return sigma != 0 && std::fabs(d1) != kCertain ? -kHuge : 0;
}

}  // namespace

double NormDensity(double x) {
    return std::exp(-0.5 * x * x) / std::sqrt(kTwoPi);
}

double dOne(double S, double K, double r, double sigma, double T) {
    if (T != 0 && sigma != 0) {
        if (K == 0) return kCertain;
        return divide(logOf(divide(S, K)) + (square(sigma) / 2 + r) * T, sqrtOf(T) * sigma);
    }
    const double forward = S * expOf((square(sigma) / 2 + r) * T);
    if (forward > K) return kCertain;
    if (forward < K) return -kCertain;
    return 0;
}

double CallPrice(double S, double K, double r, double sigma, double T) {
    const double d1 = dOne(S, K, r, sigma, T);
    const double d2 = dTwo(d1, sigma, T);
    return S * CumNormal::CumNormal(d1) - K * expOf(-r * T) * CumNormal::CumNormal(d2);
}

double PutPrice(double S, double K, double r, double sigma, double T) {
    const double d1 = dOne(S, K, r, sigma, T);
    const double d2 = dTwo(d1, sigma, T);
    return K * expOf(-r * T) * CumNormal::CumNormal(-d2) - S * CumNormal::CumNormal(-d1);
}

double CallDelta(double S, double K, double r, double sigma, double T) {
    return CumNormal::CumNormal(dOne(S, K, r, sigma, T));
}

double PutDelta(double S, double K, double r, double sigma, double T) {
    return CumNormal::CumNormal(dOne(S, K, r, sigma, T)) - 1;
}

double CallGamma(double S, double K, double r, double sigma, double T) {
    const double d1 = dOne(S, K, r, sigma, T);
    if (T != 0 && sigma != 0) return divide(NormDensity(d1), S * sigma * sqrtOf(T));
    return std::fabs(d1) != kCertain ? kHuge : 0;
}

double PutGamma(double S, double K, double r, double sigma, double T) {
    return CallGamma(S, K, r, sigma, T);
}

double CallTheta(double S, double K, double r, double sigma, double T) {
    const double d2 = dTwo(dOne(S, K, r, sigma, T), sigma, T);
    return thetaTerm(S, K, r, sigma, T) - K * r * expOf(-r * T) * CumNormal::CumNormal(d2);
}

double PutTheta(double S, double K, double r, double sigma, double T) {
    const double d2 = dTwo(dOne(S, K, r, sigma, T), sigma, T);
    return thetaTerm(S, K, r, sigma, T) + K * r * expOf(-r * T) * CumNormal::CumNormal(-d2);
}

double CallVega(double S, double K, double r, double sigma, double T) {
    return sqrtOf(T) * S * NormDensity(dOne(S, K, r, sigma, T));
}

double PutVega(double S, double K, double r, double sigma, double T) {
    return CallVega(S, K, r, sigma, T);
}

ImpliedVol CallImpliedVol(double S, double K, double r, double price, double T, const std::string& mode) {
    return ImpliedVolVariant(S, K, r, price, T, false, mode);
}

ImpliedVol PutImpliedVol(double S, double K, double r, double price, double T, const std::string& mode) {
    return ImpliedVolVariant(S, K, r, price, T, true, mode);
}

ImpliedVol ImpliedVolVariant(double S, double K, double r, double price, double T, bool isPut,
                             const std::string& mode) {
    const ImpliedVolResult result = ImpliedVolNewton(S, K, r, price, T, isPut);
    if (result.Status == "success") return result.Value;
    if (result.Status == "undefined") return std::string("undefined");
    if (mode == "brief") return std::string("error");
    if (mode == "detailed" || mode == "detailed multi")
        return ImpliedVolErrorText(S, K, r, result.Value, T, price, isPut, mode == "detailed multi");
    return std::monostate{};
}

ImpliedVolResult ImpliedVolNewton(double S, double K, double r, double price, double T, bool isPut) {
    double sigma = 0;
    try {
        // Calls on the discounted strike with a zero rate; a put through put-call parity.
        const double X = K * expOf(-r * T);
        const double C = isPut ? S + price - X : price;
        const auto model = [&](double s) { return CallPrice(S, X, 0, s, T); };
        const auto modelVega = [&](double s) { return CallVega(S, X, 0, s, T); };

        if (!(0 <= C && S - X <= C && C <= S)) return {0, "undefined"};
        if (C == 0 || C == S - X) return {0, "success"};
        if (X == 0) return {0, "undefined"};

        sigma = ImpliedVolGuess(S, K, r, price, T, isPut);
        if (modelVega(sigma) == 0) {
            sigma = divide(sqrtOf(2 * std::fabs(logOf(divide(expOf(r * T) * S, X)))), sqrtOf(T));
            if (modelVega(sigma) == 0 && S > X) return {sigma, "error"};
        }

        int passes = 0;
        double fOld = C - model(sigma);
        double step = 0;
        double lambda = 0;
        double predicted = 0;
        for (;;) {
            ++passes;
            const double trial = sigma + lambda * step;
            const double f = C - model(trial);
            const double vega = modelVega(trial);
            lambda /= 2;
            if (passes > 10) return {sigma, "error"};
            // The first pass only evaluates the guess (lambda 0); a trial that does not bring the
            // gap down as predicted is tried again at half the step.
            if (vega == 0 || std::fabs(f) - std::fabs(fOld) > 0.5 * predicted * lambda) continue;
            sigma = trial;
            const double relative = divide(f, price);
            if (100 * std::fabs(vega) < std::fabs(f))
                step = sign(f) * 100 / sign(vega);
            else
                step = divide(f, vega);
            step = maxOf(step, -0.99 * sigma);  // never more than 99 % of sigma at once
            fOld = f;
            predicted = std::fabs(step * vega);
            lambda = 1;
            if (std::fabs(f) <= 1E-6 || std::fabs(relative) <= 1E-6) return {sigma, "success"};
        }
    } catch (const ArithmeticError&) {
        return {sigma, "error"};
    }
}

namespace {

// The premium is matched when the gap is at most 1E-6 absolute or relative to the premium.
bool matched(double gap, double price) {
    return std::fabs(gap) <= 1E-6 || std::fabs(divide(gap, price)) <= 1E-6;
}

// Bisection on the call of the discounted strike X at a zero rate, as Newton values it, from
// Newton's last volatility: a bracket widened step by doubling step away from it (down to 0, where
// the value is at most the lower bound of C, or up until the value reaches C) holds the premium
// nearest to where Newton stopped. Far out of the money the normal approximation's error makes the
// value wave over small volatilities, so a premium there can have more than one volatility; this
// one is the one Newton was closing in on. Throws ArithmeticError.
std::optional<double> bisect(double S, double X, double C, double price, double T, double start) {
    const auto gap = [&](double s) { return C - CallPrice(S, X, 0, s, T); };
    constexpr int kWidenings = 60;  // a first step of 1E-4 doubled 60 times: far past any volatility
    constexpr int kHalvings = 200;  // far beyond the 53 bits of a double on any bracket
    if (!(start > 0) || !std::isfinite(start)) start = 0;
    const double atStart = gap(start);
    if (matched(atStart, price)) return start;
    // The end where the value is below the premium (gap above 0) and the one where it is above.
    double low = start;
    double high = start;
    double step = 1E-4;
    for (int i = 0;; ++i, step *= 2) {
        if (i == kWidenings) return std::nullopt;
        if (atStart > 0) {
            low = high;
            high = start + step;
            const double f = gap(high);
            if (matched(f, price)) return high;
            if (f < 0) break;
        } else {
            high = low;
            low = std::fmax(start - step, 0.0);
            const double f = gap(low);
            if (matched(f, price)) return low;
            if (f > 0) break;
            if (low == 0) return std::nullopt;
        }
    }
    for (int i = 0; i < kHalvings; ++i) {
        const double middle = low + (high - low) / 2;
        if (middle <= low || middle >= high) break;
        const double f = gap(middle);
        if (matched(f, price)) return middle;
        (f > 0 ? low : high) = middle;
    }
    return std::nullopt;
}

}  // namespace

ImpliedVolResult ImpliedVolSearch(double S, double K, double r, double price, double T, bool isPut) {
    const ImpliedVolResult newton = ImpliedVolNewton(S, K, r, price, T, isPut);
    if (newton.Status != "error") return newton;
    try {
        const double X = K * expOf(-r * T);
        const double C = isPut ? S + price - X : price;
        if (const std::optional<double> sigma = bisect(S, X, C, price, T, newton.Value))
            return {*sigma, "success"};
    } catch (const ArithmeticError&) {
    }
    return newton;
}

double ImpliedVolGuess(double S, double K, double r, double price, double T, bool isPut) {
    const double X = K * expOf(-r * T);
    const double C = isPut ? S + price - X : price;
    const double D = S - X;
    const double H = (S + X) * 0.5;
    const double A = C - D * 0.5;
    const double disc = square(A) - square(D) / kPi;
    const double v =
        disc < 0 ? divide(std::sqrt(kTwoPi), H) * A : divide(std::sqrt(kTwoPi), H) * (A / 2 + sqrtOf(disc));
    return divide(v, sqrtOf(T));
}

std::string ImpliedVolErrorText(double S, double K, double r, double sigma, double T, double price,
                                bool isPut, bool multiLine) {
    return isPut ? PutImpliedVolErrorText(S, K, r, sigma, T, price, multiLine)
                 : CallImpliedVolErrorText(S, K, r, sigma, T, price, multiLine);
}

namespace {

std::string errorText(const char* lead, double sigma, double value, double price, bool multiLine) {
    const std::string separator = multiLine ? "\n\n" : " ";
    return Utilities::JoinParams(separator, false, lead, sigma * 100, "gives price of", value,
                                 "error =", value - price);
}

}  // namespace

std::string CallImpliedVolErrorText(double S, double K, double r, double sigma, double T, double price,
                                    bool multiLine) {
    return errorText("Implied of", sigma, CallPrice(S, K, r, sigma, T), price, multiLine);
}

std::string PutImpliedVolErrorText(double S, double K, double /*r*/, double sigma, double T, double price,
                                   bool multiLine) {
    // The put's text prices with a zero rate, whatever rate it is given.
    return errorText("Implied of ", sigma, PutPrice(S, K, 0, sigma, T), price, multiLine);
}

}  // namespace BlackSch
