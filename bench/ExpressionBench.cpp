// Cost per line of the expression evaluator: a script line with one group of ten operators, as the
// dispatcher evaluates it before matching the command word, and the bare calculation of that group.
#include <benchmark/benchmark.h>

#include <string>

#include "98.Managers/VarParser/VarParser.h"

namespace {

const std::wstring kTenOperators = L"(1 + 2 * 3 - 4 + 5 * 6 - 7 + 8 % 9 + 10 - 11 * 2)";
const std::wstring kLine = L"var total = " + kTenOperators;

void BM_LineWithTenOperatorGroup(benchmark::State& state) {
    auto* parser = kst::VarParser::GetInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser->EvalParentheses(kLine));
    }
    state.SetLabel("per line");
}
BENCHMARK(BM_LineWithTenOperatorGroup);

void BM_CalcTenOperators(benchmark::State& state) {
    auto* parser = kst::VarParser::GetInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser->Calc(kTenOperators));
    }
    state.SetLabel("per expression");
}
BENCHMARK(BM_CalcTenOperators);

} // namespace
