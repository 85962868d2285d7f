// Reading and evaluating a handwritten line after its "=": the work the idle step does before a
// suggestion can appear. The template set is prepared once per run, as in the program.
#include <benchmark/benchmark.h>

#include "math/format.h"
#include "math/ink_recognize.h"
#include "support/math_handwriting.h"

namespace {

using namespace tavrin;

void BM_RecogniseAndEvaluateTwelveSymbols(benchmark::State& state) {
  const MathTemplateSet templates = prepare_math_templates();
  test::MathHand hand(100, 200, 60, 3);
  hand.text("12+34-56*7:8=");  // twelve symbols before the "="
  for (auto _ : state) {
    const auto r = recognize_math(templates, hand.strokes);
    std::string calc = r->text;
    calc.pop_back();
    benchmark::DoNotOptimize(evaluate_expression(calc, true));
  }
}
BENCHMARK(BM_RecogniseAndEvaluateTwelveSymbols)->Unit(benchmark::kMillisecond);

void BM_PrepareTemplates(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(prepare_math_templates());
}
BENCHMARK(BM_PrepareTemplates)->Unit(benchmark::kMillisecond);

// Linear work: a long text of sums, and deep brackets, both bounded.
void BM_EvaluateLongText(benchmark::State& state) {
  std::string sum = "1";
  for (int i = 0; i < state.range(0); ++i) sum += "+1";
  for (auto _ : state) benchmark::DoNotOptimize(evaluate_expression(sum, false));
}
BENCHMARK(BM_EvaluateLongText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_EvaluateDeepBrackets(benchmark::State& state) {
  const std::string deep = std::string(state.range(0), '(') + "1+1" + std::string(state.range(0), ')');
  for (auto _ : state) benchmark::DoNotOptimize(evaluate_expression(deep, false));
}
BENCHMARK(BM_EvaluateDeepBrackets)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
