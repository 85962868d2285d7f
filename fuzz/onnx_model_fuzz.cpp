// The inference engine's loader over any bytes: a model that is refused says why; one that
// loads is fixed to the recognition input, optimised, planned and run twice on a small line,
// and the two runs agree bit for bit (the reused buffers carry nothing from one run over).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "onnx/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  using namespace tavrin::onnx;
  Result<Model, std::string> model = read_model_bytes(fuzz::bytes_of(data, size));
  if (!model) {
    fuzz::require(!model.error().empty(), "a refused model says why");
    return 0;
  }
  // A model with another input still runs, on the input it declares.
  (void)fix_input(*model, {{1, {}}, {3, {}}, {48, {}}, {-1, "W"}});
  if (Status<std::string> s = optimise(*model); !s) {
    fuzz::require(!s.error().empty(), "a failed optimisation says why");
    return 0;
  }
  Result<Plan, std::string> plan = make_plan(std::move(*model));
  if (!plan) return 0;
  std::vector<float> pixels(3 * 48 * 16);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = float(int(k % 7) - 3) / 3.0f;
  const Tensor input = float_tensor({1, 3, 48, 16}, pixels);
  std::vector<Tensor> first;
  for (int run = 0; run < 2; ++run) {
    Status<std::string> ran = run_plan(*plan, input);
    if (!ran) {
      fuzz::require(!ran.error().empty(), "a failed run says why");
      return 0;
    }
    for (size_t k = 0; k < output_count(*plan); ++k) {
      const Tensor& out = plan_output(*plan, k);
      if (run == 0) {
        first.push_back(out);
        continue;
      }
      const Tensor& was = first[k];
      const bool same = was.type == out.type && was.shape == out.shape && was.f.size() == out.f.size() &&
                        was.i == out.i &&
                        (was.f.empty() || std::memcmp(was.f.data(), out.f.data(), was.f.size() * sizeof(float)) == 0);
      fuzz::require(same, "two runs of one input agree");
    }
  }
  return 0;
}
