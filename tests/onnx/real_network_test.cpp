// The real recognition network through the engine: it loads, keeps its width open, and gives
// one row of class probabilities per 8 input columns, for several widths through one plan.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "onnx/engine.h"
#include "support/test_models.h"

namespace tavrin::onnx {
namespace {

// The steps build on each other: the model is read, its input dimensions are fixed, it is
// optimised in place, and only then does make_plan take it over by move, so the model must not be
// used after that.
Plan load_real_plan() {
  const std::string path = test::real_recognition_model();
  EXPECT_TRUE(std::filesystem::exists(path)) << path << " is missing: run scripts/install-deps";
  Result<Model, std::string> model = read_model_file(path);
  EXPECT_TRUE(model.ok()) << model.error();
  // Fixes the first three dimensions to 1, 3 and 48 and leaves the last open under the name W, so
  // one plan can serve different widths.
  Status<std::string> fixed = fix_input(*model, {{1, {}}, {3, {}}, {48, {}}, {-1, "W"}});
  EXPECT_TRUE(fixed.ok()) << fixed.error();
  Status<std::string> optimised = optimise(*model);
  EXPECT_TRUE(optimised.ok()) << optimised.error();
  Result<Plan, std::string> plan = make_plan(std::move(*model));
  EXPECT_TRUE(plan.ok()) << plan.error();
  return std::move(*plan);
}

TEST(RealNetwork, OneRowOfProbabilitiesPerEightColumnsAtEveryWidth) {
  use_one_thread();
  Plan plan = load_real_plan();
  ASSERT_TRUE(plan.state);
  // The widths go up, down and up again through the same plan, so results kept from a wider run
  // would show in a narrower one.
  for (int64_t width : {48, 320, 64, 800}) {
    Tensor input = float_tensor({1, 3, 48, width}, std::vector<float>(size_t(3 * 48 * width), 1.0f));
    Status<std::string> ran = run_plan(plan, input);
    ASSERT_TRUE(ran.ok()) << ran.error();
    ASSERT_EQ(output_count(plan), 1u);
    const Tensor& out = plan_output(plan, 0);
    // Width 48 must give 6 rows and width 800 must give 100.
    ASSERT_EQ(out.shape, (std::vector<int64_t>{1, width / 8, 6625})) << shape_text(out.shape);
    for (int64_t t = 0; t < width / 8; ++t) {
      double sum = 0.0;
      for (int64_t k = 0; k < 6625; ++k) sum += out.f[size_t(t * 6625 + k)];
      EXPECT_NEAR(sum, 1.0, 1e-3) << "column " << t;
    }
  }
}

}  // namespace
}  // namespace tavrin::onnx
