// Each operator of the engine on a tiny model against values worked out by hand, run both as
// loaded and after optimisation (folding and fusion must not change a result).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <functional>

#include "onnx/engine.h"
#include "tiny_models.h"

namespace tavrin::onnx {
namespace {

using Build = std::function<void(::onnx::ModelProto&)>;

// A model with one input and one output, with the expected result. The operator set matters
// because the same operator can take its parameters as attributes in one version and as inputs in
// another, or change its meaning, as Softmax does.
struct OpCase {
  const char* name;
  int64_t opset;
  std::vector<int64_t> in_shape;
  std::vector<float> in;
  Build build;  // from "x" to "y"
  std::vector<int64_t> out_shape;
  std::vector<float> out;  // integer results compared as floats
};

// Reads the model anew from its bytes on each call, so optimising one copy cannot affect a plan
// made without it. The first stage that fails gives its error, and the stages after it are not
// run.
Result<Plan, std::string> plan_of(const ::onnx::ModelProto& m, bool optimised) {
  Result<Model, std::string> model = read_model_bytes(tiny::bytes(m));
  if (!model) return make_error(model.error());
  if (optimised)
    if (Status<std::string> s = optimise(*model); !s) return make_error(s.error());
  return make_plan(std::move(*model));
}

// Lets one comparison serve both element types. The integers in these tests are small shapes and
// truncated values, which a float holds exactly.
std::vector<float> values_of(const Tensor& t) {
  if (t.is_float()) return t.f;
  return std::vector<float>(t.i.begin(), t.i.end());
}

// Chosen for round results: the sigmoid of ln 3 is 1 / (1 + 1/3) = 0.75, and a softmax over {0, ln
// 3} weighs 1 against 3, giving 0.25 and 0.75.
const float kLn3 = std::log(3.0f);
const float kLn5 = std::log(5.0f);

// In each case the build function must read x and produce y, the names the test declares as input
// and output. An empty input name stands for an optional input left out.
const OpCase kCases[] = {
    {"Add broadcasts a row", 13, {2, 3}, {1, 2, 3, 4, 5, 6},
     [](auto& m) { tiny::floats(m, "b", {3}, {10, 20, 30}); tiny::node(m, "Add", {"x", "b"}, "y"); },
     {2, 3}, {11, 22, 33, 14, 25, 36}},
    {"Sub broadcasts a column", 13, {2, 3}, {1, 2, 3, 4, 5, 6},
     [](auto& m) { tiny::floats(m, "b", {2, 1}, {1, 2}); tiny::node(m, "Sub", {"x", "b"}, "y"); },
     {2, 3}, {0, 1, 2, 2, 3, 4}},
    {"Mul by a scalar in front", 13, {2, 2}, {1, 2, 3, 4},
     [](auto& m) { tiny::floats(m, "b", {}, {2}); tiny::node(m, "Mul", {"b", "x"}, "y"); },
     {2, 2}, {2, 4, 6, 8}},
    {"Div broadcasts both ways", 13, {2, 1}, {4, 8},
     [](auto& m) { tiny::floats(m, "b", {1, 3}, {1, 2, 4}); tiny::node(m, "Div", {"x", "b"}, "y"); },
     {2, 3}, {4, 2, 1, 8, 4, 2}},
    {"Pow squares", 9, {3}, {-2, 3, 0.5f},
     [](auto& m) { tiny::floats(m, "e", {1}, {2}); tiny::node(m, "Pow", {"x", "e"}, "y"); },
     {3}, {4, 9, 0.25f}},
    {"Relu", 13, {3}, {-1, 0, 2}, [](auto& m) { tiny::node(m, "Relu", {"x"}, "y"); }, {3}, {0, 0, 2}},
    {"Sigmoid", 13, {2}, {0, kLn3}, [](auto& m) { tiny::node(m, "Sigmoid", {"x"}, "y"); }, {2}, {0.5f, 0.75f}},
    {"HardSigmoid", 13, {4}, {-5, 0, 1, 5},
     [](auto& m) { auto& n = tiny::node(m, "HardSigmoid", {"x"}, "y"); tiny::attr_f(n, "alpha", 0.2f); tiny::attr_f(n, "beta", 0.5f); },
     {4}, {0, 0.5f, 0.7f, 1}},
    {"HardSwish", 14, {4}, {-4, 0, 1, 4}, [](auto& m) { tiny::node(m, "HardSwish", {"x"}, "y"); }, {4}, {0, 0, 4.0f / 6.0f, 4}},
    {"Sqrt", 13, {2}, {4, 9}, [](auto& m) { tiny::node(m, "Sqrt", {"x"}, "y"); }, {2}, {2, 3}},
    {"Clip with attributes", 9, {3}, {-1, 3, 7},
     [](auto& m) { auto& n = tiny::node(m, "Clip", {"x"}, "y"); tiny::attr_f(n, "min", 0); tiny::attr_f(n, "max", 6); },
     {3}, {0, 3, 6}},
    {"Clip with bound inputs, max omitted", 13, {3}, {-1, 3, 7},
     [](auto& m) { tiny::floats(m, "lo", {}, {1}); tiny::node(m, "Clip", {"x", "lo", ""}, "y"); },
     {3}, {1, 3, 7}},
    {"Conv 2x2 without padding", 13, {1, 1, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9},
     [](auto& m) { tiny::floats(m, "w", {1, 1, 2, 2}, {1, 0, 0, 1}); tiny::node(m, "Conv", {"x", "w"}, "y"); },
     {1, 1, 2, 2}, {6, 8, 12, 14}},
    {"Conv 3x3, padded, stride 2, bias", 13, {1, 1, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9},
     [](auto& m) {
       // With all weights 1, each output is the sum of the values under the window plus the bias.
       // Padding and stride 2 centre the windows on the four corners: 1 + 2 + 4 + 5 + 1 = 13 at
       // the top left, 5 + 6 + 8 + 9 + 1 = 29 at the bottom right.
       tiny::floats(m, "w", {1, 1, 3, 3}, std::vector<float>(9, 1.0f));
       tiny::floats(m, "b", {1}, {1});
       auto& n = tiny::node(m, "Conv", {"x", "w", "b"}, "y");
       tiny::attr(n, "pads", std::vector<int64_t>{1, 1, 1, 1});
       tiny::attr(n, "strides", std::vector<int64_t>{2, 2});
     },
     {1, 1, 2, 2}, {13, 17, 25, 29}},
    {"Conv depthwise, padded, stride 2 across", 13, {1, 2, 1, 3}, {1, 2, 3, 4, 5, 6},
     [](auto& m) {
       // Each channel has its own kernel. The first is padded to 0 1 2 3 0 and summed in pairs,
       // giving 0 + 1 and 2 + 3; the second, 0 4 5 6 0, is subtracted in pairs, giving 0 - 4 and 5
       // - 6.
       tiny::floats(m, "w", {2, 1, 1, 2}, {1, 1, 1, -1});
       auto& n = tiny::node(m, "Conv", {"x", "w"}, "y");
       tiny::attr(n, "group", int64_t{2});
       tiny::attr(n, "pads", std::vector<int64_t>{0, 1, 0, 1});
       tiny::attr(n, "strides", std::vector<int64_t>{1, 2});
     },
     {1, 2, 1, 2}, {1, 5, -4, -1}},
    {"Conv dilated depthwise", 13, {1, 1, 1, 5}, {1, 2, 3, 4, 5},
     [](auto& m) {
       // Dilation 2 leaves a gap of one value between the two weights, so the first output is 1 +
       // 10 * 3 = 31. The kernel spans 3 of the 5 columns, which leaves 3 positions.
       tiny::floats(m, "w", {1, 1, 1, 2}, {1, 10});
       auto& n = tiny::node(m, "Conv", {"x", "w"}, "y");
       tiny::attr(n, "dilations", std::vector<int64_t>{1, 2});
     },
     {1, 1, 1, 3}, {31, 42, 53}},
    {"Conv in two groups of two channels", 13, {1, 4, 1, 1}, {1, 2, 3, 4},
     [](auto& m) {
       // The first kernel sees channels 1 and 2 and gives 1 + 2; the second sees channels 3 and 4
       // and gives 3 - 4. The weights' second dimension is therefore 2, not 4.
       tiny::floats(m, "w", {2, 2, 1, 1}, {1, 1, 1, -1});
       auto& n = tiny::node(m, "Conv", {"x", "w"}, "y");
       tiny::attr(n, "group", int64_t{2});
     },
     {1, 2, 1, 1}, {3, -1}},
    {"BatchNormalization", 13, {1, 2, 1, 2}, {1, 2, 3, 4},
     [](auto& m) {
       // Each channel becomes (x - mean) / sqrt(var) * s + b. In the second channel 4 becomes (4 -
       // 3) / 2 * 2 + 1 = 2; using the variance without its root would give 1.5.
       tiny::floats(m, "s", {2}, {1, 2});
       tiny::floats(m, "b", {2}, {0, 1});
       tiny::floats(m, "mean", {2}, {1, 3});
       tiny::floats(m, "var", {2}, {1, 4});
       auto& n = tiny::node(m, "BatchNormalization", {"x", "s", "b", "mean", "var"}, "y");
       tiny::attr_f(n, "epsilon", 0.0f);
     },
     {1, 2, 1, 2}, {0, 1, 1, 2}},
    {"AveragePool 2x2 stride 2", 13, {1, 1, 2, 4}, {1, 2, 3, 4, 5, 6, 7, 8},
     [](auto& m) {
       // The windows do not overlap: (1 + 2 + 5 + 6) / 4 = 3.5 and (3 + 4 + 7 + 8) / 4 = 5.5.
       auto& n = tiny::node(m, "AveragePool", {"x"}, "y");
       tiny::attr(n, "kernel_shape", std::vector<int64_t>{2, 2});
       tiny::attr(n, "strides", std::vector<int64_t>{2, 2});
     },
     {1, 1, 1, 2}, {3.5f, 5.5f}},
    {"AveragePool padded, padding not counted", 13, {1, 1, 1, 2}, {2, 4},
     [](auto& m) {
       // One row above and one column to the left are padding. The first window covers only the
       // value 2 and divides by 1; the second covers 2 and 4 and divides by 2.
       auto& n = tiny::node(m, "AveragePool", {"x"}, "y");
       tiny::attr(n, "kernel_shape", std::vector<int64_t>{2, 2});
       tiny::attr(n, "pads", std::vector<int64_t>{1, 1, 0, 0});
     },
     {1, 1, 1, 2}, {2, 3}},
    {"AveragePool padded, padding counted", 13, {1, 1, 1, 2}, {2, 4},
     [](auto& m) {
       // The same windows as in the case before, but each divides by its full size of 4: 2 / 4 =
       // 0.5 and 6 / 4 = 1.5.
       auto& n = tiny::node(m, "AveragePool", {"x"}, "y");
       tiny::attr(n, "kernel_shape", std::vector<int64_t>{2, 2});
       tiny::attr(n, "pads", std::vector<int64_t>{1, 1, 0, 0});
       tiny::attr(n, "count_include_pad", int64_t{1});
     },
     {1, 1, 1, 2}, {0.5f, 1.5f}},
    {"GlobalAveragePool", 13, {1, 2, 1, 2}, {1, 3, 5, 7},
     [](auto& m) { tiny::node(m, "GlobalAveragePool", {"x"}, "y"); }, {1, 2, 1, 1}, {2, 6}},
    {"MatMul of matrices", 13, {2, 3}, {1, 2, 3, 4, 5, 6},
     [](auto& m) { tiny::floats(m, "b", {3, 2}, {1, 0, 0, 1, 1, 1}); tiny::node(m, "MatMul", {"x", "b"}, "y"); },
     {2, 2}, {4, 5, 10, 11}},
    {"MatMul batched, one matrix each", 13, {2, 1, 2}, {1, 2, 3, 4},
     [](auto& m) { tiny::floats(m, "b", {2, 2, 1}, {1, 1, 1, -1}); tiny::node(m, "MatMul", {"x", "b"}, "y"); },
     {2, 1, 1}, {3, -1}},
    {"MatMul broadcasts the left batch", 13, {1, 1, 2}, {1, 2},
     [](auto& m) { tiny::floats(m, "b", {2, 2, 1}, {1, 1, 1, -1}); tiny::node(m, "MatMul", {"x", "b"}, "y"); },
     {2, 1, 1}, {3, -1}},
    {"Softmax over the last axis", 13, {1, 2}, {0, kLn3},
     [](auto& m) { tiny::node(m, "Softmax", {"x"}, "y"); }, {1, 2}, {0.25f, 0.75f}},
    {"Softmax of the older set flattens from its axis on", 9, {2, 2}, {0, 0, 0, kLn5},
     [](auto& m) { auto& n = tiny::node(m, "Softmax", {"x"}, "y"); tiny::attr(n, "axis", int64_t{0}); },
     {2, 2}, {0.125f, 0.125f, 0.125f, 0.625f}},
    {"ReduceMean over the last axis, kept", 13, {2, 2}, {1, 3, 5, 9},
     [](auto& m) { auto& n = tiny::node(m, "ReduceMean", {"x"}, "y"); tiny::attr(n, "axes", std::vector<int64_t>{-1}); },
     {2, 1}, {2, 7}},
    {"ReduceMean over the first axis, dropped", 13, {2, 2}, {1, 3, 5, 9},
     [](auto& m) {
       // Averages down the columns, (1 + 5) / 2 and (3 + 9) / 2. Without keepdims the reduced axis
       // disappears, so the shape is [2] and not [1, 2].
       auto& n = tiny::node(m, "ReduceMean", {"x"}, "y");
       tiny::attr(n, "axes", std::vector<int64_t>{0});
       tiny::attr(n, "keepdims", int64_t{0});
     },
     {2}, {3, 6}},
    {"Reshape with 0 and -1", 13, {2, 3}, {1, 2, 3, 4, 5, 6},
     [](auto& m) { tiny::ints(m, "s", {0, -1, 1}); tiny::node(m, "Reshape", {"x", "s"}, "y"); },
     {2, 3, 1}, {1, 2, 3, 4, 5, 6}},
    {"Transpose reverses by default", 13, {2, 3}, {1, 2, 3, 4, 5, 6},
     [](auto& m) { tiny::node(m, "Transpose", {"x"}, "y"); }, {3, 2}, {1, 4, 2, 5, 3, 6}},
    {"Transpose with a permutation", 13, {1, 2, 3}, {1, 2, 3, 4, 5, 6},
     [](auto& m) { auto& n = tiny::node(m, "Transpose", {"x"}, "y"); tiny::attr(n, "perm", std::vector<int64_t>{2, 0, 1}); },
     {3, 1, 2}, {1, 4, 2, 5, 3, 6}},
    {"Squeeze with an axes attribute", 11, {1, 3, 1}, {1, 2, 3},
     [](auto& m) { auto& n = tiny::node(m, "Squeeze", {"x"}, "y"); tiny::attr(n, "axes", std::vector<int64_t>{0}); },
     {3, 1}, {1, 2, 3}},
    {"Squeeze with an axes input", 13, {1, 3, 1}, {1, 2, 3},
     [](auto& m) { tiny::ints(m, "a", {-1}); tiny::node(m, "Squeeze", {"x", "a"}, "y"); }, {1, 3}, {1, 2, 3}},
    {"Unsqueeze", 13, {3}, {1, 2, 3},
     [](auto& m) { tiny::ints(m, "a", {0, 2}); tiny::node(m, "Unsqueeze", {"x", "a"}, "y"); }, {1, 3, 1}, {1, 2, 3}},
    {"Shape", 13, {2, 3}, {1, 2, 3, 4, 5, 6}, [](auto& m) { tiny::node(m, "Shape", {"x"}, "y"); }, {2}, {2, 3}},
    {"Cast to integers truncates", 13, {3}, {1.7f, -1.7f, 2.0f},
     [](auto& m) { auto& n = tiny::node(m, "Cast", {"x"}, "y"); tiny::attr(n, "to", int64_t{7}); }, {3}, {1, -1, 2}},
    {"Slice of the older set, by attributes", 9, {2, 4}, {1, 2, 3, 4, 5, 6, 7, 8},
     [](auto& m) {
       // The end is exclusive: columns 1 and 2 of each row remain. Axis 0 is not listed and stays
       // whole.
       auto& n = tiny::node(m, "Slice", {"x"}, "y");
       tiny::attr(n, "starts", std::vector<int64_t>{1});
       tiny::attr(n, "ends", std::vector<int64_t>{3});
       tiny::attr(n, "axes", std::vector<int64_t>{1});
     },
     {2, 2}, {2, 3, 6, 7}},
    {"Slice by inputs, from the end, clamped", 13, {2, 4}, {1, 2, 3, 4, 5, 6, 7, 8},
     [](auto& m) {
       // A start of -1 counts from the end and means column 3 of 4, and the end of 1000 is cut to
       // 4, so the last column remains.
       tiny::ints(m, "s", {-1});
       tiny::ints(m, "e", {1000});
       tiny::ints(m, "a", {1});
       tiny::node(m, "Slice", {"x", "s", "e", "a"}, "y");
     },
     {2, 1}, {4, 8}},
    {"Concat along the second axis", 13, {2, 1}, {1, 2},
     [](auto& m) {
       // The rows are interleaved in memory: 1 is followed by 3 4, then 2 by 5 6. Appending one
       // buffer to the other would give the right shape with the wrong order.
       tiny::floats(m, "c", {2, 2}, {3, 4, 5, 6});
       auto& n = tiny::node(m, "Concat", {"x", "c"}, "y");
       tiny::attr(n, "axis", int64_t{1});
     },
     {2, 3}, {1, 3, 4, 2, 5, 6}},
    {"Shape arithmetic folds into a Reshape at run time", 13, {2, 3}, {1, 2, 3, 4, 5, 6},
     [](auto& m) {
       // [2, 3] -> shape [2, 3] -> first dimension -> concat with 3 -> reshape to [3, 2]... via [dim1, dim0]
       tiny::node(m, "Shape", {"x"}, "s");
       // These serve as slice bounds over the shape {2, 3}: from 0 to 1 takes the 2 as d0, and
       // from 1 to 2 takes the 3 as d1. Joined in reverse they give {3, 2}, the target of the
       // Reshape, which keeps the values in their order.
       tiny::ints(m, "zero", {0});
       tiny::ints(m, "one", {1});
       tiny::ints(m, "two", {2});
       tiny::node(m, "Slice", {"s", "zero", "one"}, "d0");
       tiny::node(m, "Slice", {"s", "one", "two"}, "d1");
       auto& c = tiny::node(m, "Concat", {"d1", "d0"}, "t");
       tiny::attr(c, "axis", int64_t{0});
       tiny::node(m, "Reshape", {"x", "t"}, "y");
     },
     {3, 2}, {1, 2, 3, 4, 5, 6}},
};

TEST(Operators, GiveHandComputedValuesAsLoadedAndOptimised) {
  for (const OpCase& c : kCases) {
    ::onnx::ModelProto m = tiny::model(c.opset);
    tiny::input(m, "x", c.in_shape);
    c.build(m);
    tiny::output(m, "y");
    // The plain plan checks the kernels; the optimised one checks that folding and fusion kept
    // their result. A failure in only the second points to the optimiser.
    for (bool optimised : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (optimised ? " (optimised)" : ""));
      Result<Plan, std::string> plan = plan_of(m, optimised);
      ASSERT_TRUE(plan.ok()) << plan.error();
      Status<std::string> ran = run_plan(*plan, float_tensor(c.in_shape, c.in));
      ASSERT_TRUE(ran.ok()) << ran.error();
      const Tensor& y = plan_output(*plan, 0);
      EXPECT_EQ(y.shape, c.out_shape) << shape_text(y.shape);
      const std::vector<float> got = values_of(y);
      // The loop below indexes both lists by the length of the result, so a differing length has
      // to stop the test first.
      ASSERT_EQ(got.size(), c.out.size());
      for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.out[k], 1e-5f) << "element " << k;
    }
  }
}

// A convolution followed by batch normalisation, a scale and shift, a hard swish written out
// in four nodes and a per-channel shift becomes one node with the same result.
TEST(Operators, ConvolutionTailsFoldIntoOneNode) {
  ::onnx::ModelProto m = tiny::model(13);
  // One input channel is widened to two by the weights, so that the per-channel parameters below
  // can differ between the channels.
  tiny::input(m, "x", {1, 1, 1, 2});
  tiny::floats(m, "w", {2, 1, 1, 1}, {1, 2});
  tiny::floats(m, "b", {2}, {0, 1});
  // Scale and mean differ per channel and were picked so that both channels hold {2, 4} after
  // normalisation. Only the last shift then tells them apart in the result.
  tiny::floats(m, "s", {2}, {2, 1});
  tiny::floats(m, "bb", {2}, {0, 0});
  tiny::floats(m, "mean", {2}, {0, 1});
  tiny::floats(m, "var", {2}, {1, 1});
  // This constant has the shape [1] and the next two are scalars without dimensions, so the
  // folding has to accept both ways of writing a single value.
  tiny::floats(m, "half", {1}, {0.5f});
  tiny::floats(m, "three", {}, {3});
  tiny::floats(m, "six", {}, {6});
  tiny::floats(m, "per_channel", {1, 2, 1, 1}, {10, 20});
  tiny::node(m, "Conv", {"x", "w", "b"}, "c");
  auto& bn = tiny::node(m, "BatchNormalization", {"c", "s", "bb", "mean", "var"}, "n");
  tiny::attr_f(bn, "epsilon", 0.0f);
  // The constant is the first operand here and the second in the additions and the division below,
  // so matching has to allow either order.
  tiny::node(m, "Mul", {"half", "n"}, "h");
  // From here to the Div is h * clip(h + 3, 0, 6) / 6. The value h is read twice, by this Add and
  // by the later Mul, so the four nodes can only be replaced together.
  tiny::node(m, "Add", {"h", "three"}, "a");
  auto& clip = tiny::node(m, "Clip", {"a"}, "cl");
  tiny::attr_f(clip, "min", 0.0f);
  tiny::attr_f(clip, "max", 6.0f);
  tiny::node(m, "Mul", {"h", "cl"}, "mu");
  tiny::node(m, "Div", {"mu", "six"}, "hs");
  tiny::node(m, "Add", {"hs", "per_channel"}, "y");
  tiny::output(m, "y");
  // Hand: x = {1, 2}; conv: ch0 {1, 2}, ch1 {3, 5}; bn: ch0 *2 -> {2, 4}, ch1 -1 -> {2, 4};
  // *0.5 -> {1, 2}; hard swish: 1*4/6, 2*5/6; + 10 / + 20.
  const std::vector<float> expected{10 + 4.0f / 6, 10 + 10.0f / 6, 20 + 4.0f / 6, 20 + 10.0f / 6};
  for (bool optimised : {false, true}) {
    Result<Plan, std::string> plan = plan_of(m, optimised);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // Proves that the fusion took place: equal values alone would also pass if the optimiser had
    // left all eight nodes as they were.
    EXPECT_EQ(plan_node_count(*plan), optimised ? 1u : 8u);
    ASSERT_TRUE(run_plan(*plan, float_tensor({1, 1, 1, 2}, {1, 2})).ok());
    const Tensor& y = plan_output(*plan, 0);
    ASSERT_EQ(y.f.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(y.f[k], expected[k], 1e-5f) << k << (optimised ? " optimised" : "");
  }
}

// A value read by two nodes keeps its buffer until the second has run, and runs of one shape
// after another give the same results as fresh plans.
TEST(Operators, BuffersAreReusedOnlyAfterTheLastReader) {
  ::onnx::ModelProto m = tiny::model(13);
  // The open length lets one plan run inputs of different sizes.
  tiny::input(m, "x", {-1});
  // The value r is read by the Sqrt and again by the Add. Were its buffer handed on after the
  // first reader, q could be written over it and the sum would be wrong. Likewise s is made early
  // but read last, so it has to survive q and a.
  tiny::node(m, "Relu", {"x"}, "r");
  tiny::node(m, "Sigmoid", {"x"}, "s");
  tiny::node(m, "Sqrt", {"r"}, "q");
  tiny::node(m, "Add", {"q", "r"}, "a");
  tiny::node(m, "Mul", {"a", "s"}, "y");
  tiny::output(m, "y");
  Result<Plan, std::string> plan = plan_of(m, true);
  ASSERT_TRUE(plan.ok()) << plan.error();
  // The lengths go 2, 1, 3, so buffers both shrink and grow between runs; values left over from a
  // longer run would show as a wrong size or result.
  for (const std::vector<float>& x : {std::vector<float>{4, -1}, std::vector<float>{9}, std::vector<float>{0, 1, 16}}) {
    ASSERT_TRUE(run_plan(*plan, float_tensor({int64_t(x.size())}, x)).ok());
    const Tensor& y = plan_output(*plan, 0);
    ASSERT_EQ(y.f.size(), x.size());
    for (size_t k = 0; k < x.size(); ++k) {
      // Recomputes the graph directly: for 4, r is 4 and y is (2 + 4) / (1 + e^-4), about 5.892;
      // for -1, r is 0 and so is y. Dividing by 1 + e^-x is the same as multiplying by the
      // sigmoid.
      const float r = std::max(x[k], 0.0f);
      EXPECT_NEAR(y.f[k], (std::sqrt(r) + r) / (1.0f + std::exp(-x[k])), 1e-5f);
    }
  }
}

// The matrix library is opened by the first product, not with the program: a start, which
// recognises nothing, does not pay for loading it.
bool matrix_library_open() { return ::dlopen("libopenblas.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr; }
// Set while the program's globals are initialised, before any test runs. RTLD_NOLOAD only asks
// whether the library is already loaded and does not load it, so asking does not change the
// answer.
const bool kMatrixLibraryOpenAtStart = matrix_library_open();

TEST(Operators, TheMatrixLibraryIsOpenedByTheFirstProduct) {
  ASSERT_FALSE(kMatrixLibraryOpenAtStart) << "linked: loaded with the program";
  const auto opened = matrix_library_open;
  // Once a product has opened the library, the first opening can no longer be observed. The table
  // of operators above contains MatMul cases, so this test is skipped when it follows them in one
  // process and runs in full in a process of its own.
  if (opened()) GTEST_SKIP() << "an earlier test of this process has multiplied";
  ::onnx::ModelProto m = tiny::model();
  tiny::input(m, "x", {1, 2});
  tiny::floats(m, "b", {2, 1}, {3, 4});
  tiny::node(m, "MatMul", {"x", "b"}, "y");
  tiny::output(m, "y");
  Result<Plan, std::string> plan = plan_of(m, false);
  ASSERT_TRUE(plan.ok()) << plan.error();
  // Reading the model and making the plan must not open the library either; only running the
  // product may.
  EXPECT_FALSE(opened());
  ASSERT_TRUE(run_plan(*plan, float_tensor({1, 2}, {1, 2})).ok());
  EXPECT_TRUE(opened());
  // The product is 1 * 3 + 2 * 4 = 11, small whole numbers that floats hold exactly, so it is
  // compared without a tolerance.
  EXPECT_EQ(values_of(plan_output(*plan, 0)), std::vector<float>{11});
}

}  // namespace
}  // namespace tavrin::onnx
