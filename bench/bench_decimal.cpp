// The exact decimal type against binary floating point on the work the refresh gives it most:
// sixteen scenario sums of quantity x risk value over a day's positions (200,000 positions, two
// risk rows each), the values read from SQLite's doubles, and one ROUND per sum. "Double" is
// the floor (plain binary sums, which drift); "LongDouble" what the refresh did before.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/base/decimal.h"

using core::Decimal;

namespace {

constexpr int kPositions = 200000;
constexpr int kRowsPerPosition = 2;
constexpr int kScenarios = 16;
constexpr int kPortfolio = 20;  // positions per (client, symbol)

struct Inputs {
    std::vector<double> quantities;
    std::vector<std::array<double, kScenarios>> arrays;  // risk values, six decimals
};

const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs x;
        std::mt19937_64 random(7);
        std::uniform_int_distribution<int> lots(-40, 40);
        std::uniform_int_distribution<long long> micro(-500000000LL, 500000000LL);
        for (int i = 0; i < kPositions; ++i) x.quantities.push_back(lots(random) * 25.0);
        for (int i = 0; i < kPositions * kRowsPerPosition; ++i) {
            std::array<double, kScenarios> a{};
            for (double& v : a) v = static_cast<double>(micro(random)) / 1e6;
            x.arrays.push_back(a);
        }
        return x;
    }();
    return in;
}

template <class Number, class Make, class Finish>
void scenarioSums(benchmark::State& state, Make make, Finish finish) {
    const Inputs& in = inputs();
    // What the refresh holds after reading: the values in the type.
    std::vector<Number> quantities;
    std::vector<std::array<Number, kScenarios>> arrays;
    for (double q : in.quantities) quantities.push_back(make(q));
    for (const auto& a : in.arrays) {
        std::array<Number, kScenarios> n{};
        for (int s = 0; s < kScenarios; ++s)
            n[static_cast<std::size_t>(s)] = make(a[static_cast<std::size_t>(s)]);
        arrays.push_back(n);
    }
    for (auto _ : state) {
        double checksum = 0;
        for (int first = 0; first < kPositions; first += kPortfolio) {
            std::array<Number, kScenarios> sums{};
            for (int p = first; p < first + kPortfolio; ++p)
                for (int r = 0; r < kRowsPerPosition; ++r) {
                    const auto& a = arrays[static_cast<std::size_t>(p * kRowsPerPosition + r)];
                    for (int s = 0; s < kScenarios; ++s)
                        sums[static_cast<std::size_t>(s)] +=
                            quantities[static_cast<std::size_t>(p)] * a[static_cast<std::size_t>(s)];
                }
            for (const Number& sum : sums) checksum += finish(sum);
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["products"] = benchmark::Counter(static_cast<double>(kPositions) * kRowsPerPosition *
                                                        kScenarios * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void Double(benchmark::State& state) {
    scenarioSums<double>(
        state, [](double x) { return x; }, [](double x) { return std::round(x); });
}

void LongDouble(benchmark::State& state) {
    scenarioSums<long double>(
        state, [](double x) { return static_cast<long double>(x); },
        [](long double x) { return static_cast<double>(std::round(x)); });
}

void ExactDecimal(benchmark::State& state) {
    scenarioSums<Decimal>(
        state, [](double x) { return Decimal::fromDouble(x); },
        [](const Decimal& x) { return x.round(0).toDouble(); });
}

// Reading figures: a double from SQLite into the type (the shortest text it was written from).
void FromDouble(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        Decimal total;
        for (int i = 0; i < 100000; ++i)
            total += Decimal::fromDouble(in.arrays[static_cast<std::size_t>(i)][0]);
        benchmark::DoNotOptimize(total);
    }
    state.counters["values"] =
        benchmark::Counter(100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(Double)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LongDouble)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ExactDecimal)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(FromDouble)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
