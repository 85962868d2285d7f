// A model is outside input: every broken one gives an error that names what is wrong, at load
// or at run time, and never a crash.
#include <gtest/gtest.h>

#include <functional>

#include "onnx/engine.h"
#include "support/temp_dir.h"
#include "support/test_models.h"
#include "tiny_models.h"

namespace tavrin::onnx {
namespace {

using Edit = std::function<void(::onnx::ModelProto&)>;

// y = Add(x, b) over a [2] input: the base every case breaks in one way.
::onnx::ModelProto base_model() {
  ::onnx::ModelProto m = tiny::model(13);
  // The shape [2] matters to the cases below: b then needs 2 floats, or 8 bytes, which are the
  // numbers the expected errors quote.
  tiny::input(m, "x", {2});
  tiny::floats(m, "b", {2}, {1, 2});
  tiny::node(m, "Add", {"x", "b"}, "y");
  tiny::output(m, "y");
  return m;
}

// One way to break the base model. The edit changes the message in place before it is turned into
// bytes, and the error is the whole expected text, compared for equality, so a change of wording
// in the engine has to be made here too.
struct LoadCase {
  const char* name;
  Edit edit;
  const char* error;
};

// Index 0 in these edits means the parts of the base model: node 0 is the Add, initializer 0 is b
// and output 0 is y. The other cases append a node and leave the Add intact, so the only fault is
// in the new node.
const LoadCase kLoadCases[] = {
    {"no operator set", [](auto& m) { m.clear_opset_import(); }, "the model names no version of the standard operator set"},
    {"unknown operator", [](auto& m) { m.mutable_graph()->mutable_node(0)->set_op_type("Frobnicate"); }, "operator Frobnicate is not supported"},
    {"operator of another domain", [](auto& m) { m.mutable_graph()->mutable_node(0)->set_domain("com.example"); },
     "operator com.example.Add is not supported"},
    {"raw data shorter than the shape", [](auto& m) { m.mutable_graph()->mutable_initializer(0)->set_raw_data("abcd"); },
     "tensor 'b' holds 4 bytes, its shape needs 8"},
    {"negative dimension", [](auto& m) { m.mutable_graph()->mutable_initializer(0)->set_dims(0, -2); },
     "tensor 'b' has an invalid shape [-2]"},
    {"dimensions that overflow",
     [](auto& m) {
       // Each dimension is a valid positive number by itself, but their product is 2^80, which
       // does not fit 64 bits. The element count has to be checked while multiplying, or it would
       // wrap round to a small number and pass.
       auto* t = m.mutable_graph()->mutable_initializer(0);
       t->set_dims(0, int64_t{1} << 40);
       t->add_dims(int64_t{1} << 40);
     },
     "tensor 'b' has an invalid shape [1099511627776, 1099511627776]"},
    {"values fewer than the shape",
     [](auto& m) {
       // The raw bytes are cleared first so that the values are taken from the typed field, which
       // then holds 1 value where the shape [2] needs 2. The earlier case with raw data covers the
       // same mistake counted in bytes.
       auto* t = m.mutable_graph()->mutable_initializer(0);
       t->clear_raw_data();
       t->add_float_data(1);
     },
     "tensor 'b' holds 1 values, its shape needs 2"},
    {"data in another file",
     [](auto& m) { m.mutable_graph()->mutable_initializer(0)->set_data_location(::onnx::TensorProto::EXTERNAL); },
     "tensor 'b' keeps its data in another file"},
    {"unsupported element type", [](auto& m) { m.mutable_graph()->mutable_initializer(0)->set_data_type(::onnx::TensorProto::DOUBLE); },
     "tensor 'b' has the unsupported element type 11"},
    {"input nothing produced", [](auto& m) { m.mutable_graph()->mutable_node(0)->set_input(1, "ghost"); },
     "Add node 'y_node' reads 'ghost', which nothing produced before it"},
    {"too few inputs", [](auto& m) { m.mutable_graph()->mutable_node(0)->mutable_input()->RemoveLast(); }, "Add node 'y_node' has 1 inputs"},
    {"output produced by no node", [](auto& m) { m.mutable_graph()->mutable_output(0)->set_name("z"); }, "output 'z' is produced by no node"},
    {"value produced twice", [](auto& m) { tiny::node(m, "Relu", {"x"}, "y"); }, "value 'y' is produced twice"},
    {"no input", [](auto& m) { m.mutable_graph()->clear_input(); }, "the model has no input"},
    {"zero stride",
     [](auto& m) {
       // The weights b have the shape [2], which is no convolution kernel either, but the expected
       // error is about the stride: attributes are checked at load, while shapes are left to the
       // kernel at run time. That nothing reads c does not spare the node from the check.
       auto& n = tiny::node(m, "Conv", {"x", "b"}, "c");
       tiny::attr(n, "strides", std::vector<int64_t>{0, 1});
     },
     "Conv node 'c_node' has strides, dilations or group out of range"},
    {"negative padding",
     [](auto& m) {
       // The pads list the beginnings of both axes and then their ends, so the -1 stands at the
       // start of the width. A single negative entry is enough to refuse the node.
       auto& n = tiny::node(m, "Conv", {"x", "b"}, "c");
       tiny::attr(n, "pads", std::vector<int64_t>{0, -1, 0, 0});
     },
     "Conv node 'c_node' has padding out of range"},
    {"cast to an unsupported type",
     [](auto& m) {
       // Type 11 is DOUBLE, the same one refused above as the type of an initializer. Here it is
       // the target of a conversion, which has its own check and message.
       auto& n = tiny::node(m, "Cast", {"x"}, "c");
       tiny::attr(n, "to", int64_t{11});
     },
     "Cast node 'c_node' casts to the unsupported element type 11"},
    {"constant without a tensor", [](auto& m) { tiny::node(m, "Constant", {}, "c"); }, "Constant node 'c_node' has no tensor value"},
};

// Every case starts from a fresh base model, so no edit carries over to the next one.
TEST(LoadErrors, EachBrokenModelNamesItsFault) {
  for (const LoadCase& c : kLoadCases) {
    SCOPED_TRACE(c.name);
    ::onnx::ModelProto m = base_model();
    c.edit(m);
    Result<Model, std::string> model = read_model_bytes(tiny::bytes(m));
    // The model has to be refused before its error is read. As an ASSERT it also ends the loop, so
    // cases after the first accepted model are not tried in that run.
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error(), c.error);
  }
}

TEST(LoadErrors, FilesThatAreNoModels) {
  test::TempDir dir;
  // The bytes 0xff at the start do not form a valid protobuf field, so parsing itself fails here.
  test::write_file(dir / "garbage.onnx", "\xff\xff\xff\xff not protobuf");
  // Protobuf accepts zero bytes as a message with no fields set, so a successful parse is not
  // enough to take a file for a model; the reader has to refuse this one too.
  test::write_file(dir / "empty.onnx", "");
  const std::string real = test::read_file(test::real_recognition_model());
  // The size shows that the real network was read. Without it, half of a missing or tiny file
  // could be refused for another reason than being cut off.
  ASSERT_GT(real.size(), 100000u) << "missing: run scripts/install-deps";
  test::write_file(dir / "truncated.onnx", std::string_view(real).substr(0, real.size() / 2));
  for (const char* name : {"garbage.onnx", "empty.onnx", "truncated.onnx"}) {
    Result<Model, std::string> model = read_model_file((dir / name).string());
    ASSERT_FALSE(model.ok()) << name;
    EXPECT_EQ(model.error(), "the file is not an ONNX model") << name;
  }
  // Failures of the file itself are told apart from bad contents: they begin with the path,
  // followed by the system's own reason or, for the folder below, by the kind of file.
  Result<Model, std::string> missing = read_model_file((dir / "missing.onnx").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), (dir / "missing.onnx").string() + ": No such file or directory");
  Result<Model, std::string> folder = read_model_file(dir.path().string());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), dir.path().string() + ": not a regular file");
}

// These models load without error; it is fix_input that refuses them, because their declared input
// differs from the one the caller is about to rely on.
TEST(LoadErrors, InputFactsThatDoNotFit) {
  struct Case {
    // Dimensions as the model states them, with -1 for one left open.
    std::vector<int64_t> declared;
    int elem;
    const char* error;
  };
  // Each case departs from an open-width [1, 3, 48, W] float input in one respect: rank, height, a
  // width that is already fixed, or element type. Inputs and dimensions are numbered from 0 in the
  // messages, so dimension 2 is the height.
  const Case cases[] = {
      {{1, 3, 48}, ::onnx::TensorProto::FLOAT, "input 0 has 3 dimensions, not 4"},
      {{1, 3, 32, -1}, ::onnx::TensorProto::FLOAT, "dimension 2 of input 0 is 32, not 48"},
      {{1, 3, 48, 320}, ::onnx::TensorProto::FLOAT, "dimension 3 of input 0 is fixed to 320, not open as W"},
      {{1, 3, 48, -1}, ::onnx::TensorProto::INT64, "input 0 is not of 32-bit floats"},
  };
  for (const Case& c : cases) {
    ::onnx::ModelProto m = tiny::model(13);
    tiny::input(m, "x", c.declared, c.elem);
    tiny::node(m, "Relu", {"x"}, "y");
    tiny::output(m, "y");
    Result<Model, std::string> model = read_model_bytes(tiny::bytes(m));
    ASSERT_TRUE(model.ok()) << model.error();
    // A number with an empty name demands that very size, while -1 with a name demands an open
    // dimension, which the engine then knows as W.
    Status<std::string> fixed = fix_input(*model, {{1, {}}, {3, {}}, {48, {}}, {-1, "W"}});
    ASSERT_FALSE(fixed.ok()) << c.error;
    EXPECT_EQ(fixed.error(), c.error);
  }
}

// Shapes that pass the load but not a kernel: the run fails with the kernel's reason, and the
// plan still runs a fitting input afterwards.
struct RunCase {
  // A model that loads and plans but fails in a kernel. The input shape gives both the rank
  // declared in the model and the tensor fed to the run.
  const char* name;
  std::vector<int64_t> in_shape;
  Edit build;  // from "x" to "y"
  const char* error;
};

// The build function adds all nodes and constants between x and y; the test itself declares the
// input and the output. Each message begins with the operator whose kernel refused.
const RunCase kRunCases[] = {
    {"shapes that do not broadcast", {3},
     [](auto& m) { tiny::floats(m, "b", {2}, {1, 2}); tiny::node(m, "Add", {"x", "b"}, "y"); },
     "Add: shapes [3] and [2] do not broadcast"},
    {"weights for other channels", {1, 1, 2, 2},
     [](auto& m) { tiny::floats(m, "w", {1, 2, 1, 1}, {1, 1}); tiny::node(m, "Conv", {"x", "w"}, "y"); },
     "Conv: weights [1, 2, 1, 1] do not fit input [1, 1, 2, 2] in 1 groups"},
    {"kernel larger than the input", {1, 1, 2, 2},
     [](auto& m) { tiny::floats(m, "w", {1, 1, 3, 3}, std::vector<float>(9, 1)); tiny::node(m, "Conv", {"x", "w"}, "y"); },
     "Conv: input [1, 1, 2, 2] smaller than the kernel"},
    {"bias of the wrong size", {1, 1, 2, 2},
     [](auto& m) {
       // The weights [1, 1, 1, 1] produce one output channel, so a bias may hold one value only;
       // the second value is the misfit.
       tiny::floats(m, "w", {1, 1, 1, 1}, {1});
       tiny::floats(m, "b", {2}, {1, 2});
       tiny::node(m, "Conv", {"x", "w", "b"}, "y");
     },
     "Conv: bias [2] does not fit 1 channels"},
    {"matrices that do not fit", {2, 3},
     [](auto& m) { tiny::floats(m, "b", {2, 2}, {1, 2, 3, 4}); tiny::node(m, "MatMul", {"x", "b"}, "y"); },
     "MatMul: operands [2, 3] and [2, 2] do not fit"},
    {"reshape to another count", {2, 3},
     [](auto& m) { tiny::ints(m, "s", {4}); tiny::node(m, "Reshape", {"x", "s"}, "y"); }, "Reshape: cannot reshape [2, 3] to [4]"},
    {"reshape to a huge shape", {2, 3},
     [](auto& m) { tiny::ints(m, "s", {int64_t{1} << 40, int64_t{1} << 40}); tiny::node(m, "Reshape", {"x", "s"}, "y"); },
     "Reshape: the shape is too large"},
    {"a permutation that is none", {2, 3},
     [](auto& m) { auto& n = tiny::node(m, "Transpose", {"x"}, "y"); tiny::attr(n, "perm", std::vector<int64_t>{0, 0}); },
     "Transpose: perm is not a permutation"},
    {"a permutation of another rank", {2, 3},
     [](auto& m) { auto& n = tiny::node(m, "Transpose", {"x"}, "y"); tiny::attr(n, "perm", std::vector<int64_t>{0, 1, 2}); },
     "Transpose: perm does not fit [2, 3]"},
    {"squeeze of a long dimension", {2, 3},
     [](auto& m) { tiny::ints(m, "a", {1}); tiny::node(m, "Squeeze", {"x", "a"}, "y"); },
     "Squeeze: dimension 1 of [2, 3] is not 1"},
    {"axis out of range", {2, 3},
     [](auto& m) { auto& n = tiny::node(m, "Softmax", {"x"}, "y"); tiny::attr(n, "axis", int64_t{5}); },
     "Softmax: axis out of range for [2, 3]"},
    {"concat of other shapes", {2, 3},
     [](auto& m) {
       // Joining along axis 1 lets the second dimension differ, but the first has to agree, and
       // here it is 2 against 3.
       tiny::floats(m, "c", {3, 3}, std::vector<float>(9, 0));
       auto& n = tiny::node(m, "Concat", {"x", "c"}, "y");
       tiny::attr(n, "axis", int64_t{1});
     },
     "Concat: inputs [2, 3] and [3, 3] do not fit"},
    {"slice with its ends omitted", {2, 3},
     [](auto& m) { tiny::ints(m, "s", {0}); tiny::node(m, "Slice", {"x", "s", ""}, "y"); }, "Slice: needs starts and ends"},
    {"pooling without a four-dimensional input", {2, 3},
     [](auto& m) {
       auto& n = tiny::node(m, "AveragePool", {"x"}, "y");
       tiny::attr(n, "kernel_shape", std::vector<int64_t>{1, 1});
     },
     "AveragePool: expects floats of four dimensions"},
    {"batch normalisation parameters of another size", {1, 2, 1, 1},
     [](auto& m) {
       // All four parameters have 3 entries while the input has 2 channels in its second
       // dimension.
       for (const char* p : {"s", "b", "mean", "var"}) tiny::floats(m, p, {3}, {1, 1, 1});
       tiny::node(m, "BatchNormalization", {"x", "s", "b", "mean", "var"}, "y");
     },
     "BatchNormalization: parameter [3] does not fit 2 channels"},
};

TEST(RunErrors, KernelsRefuseShapesThatDoNotFit) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.name);
    ::onnx::ModelProto m = tiny::model(13);
    // Only the rank is declared, with every dimension open: [2, 3] becomes [-1, -1]. With the real
    // sizes in the model, a misfit could be noticed before the run, and the kernel's own check
    // would not be reached.
    tiny::input(m, "x", std::vector<int64_t>(c.in_shape.size(), -1));
    c.build(m);
    tiny::output(m, "y");
    Result<Model, std::string> model = read_model_bytes(tiny::bytes(m));
    ASSERT_TRUE(model.ok()) << model.error();
    Result<Plan, std::string> plan = make_plan(std::move(*model));
    ASSERT_TRUE(plan.ok()) << plan.error();
    // The shapes in the table are small and valid, so the count is present; [1, 1, 2, 2] gives 4.
    // The data must match it, or the run would stop at the input check instead of the kernel.
    const std::optional<int64_t> count = element_count(c.in_shape);
    Status<std::string> ran = run_plan(*plan, float_tensor(c.in_shape, std::vector<float>(size_t(*count), 1.0f)));
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), c.error);
  }
}

TEST(RunErrors, InputsThatDoNotFitTheFixedFact) {
  ::onnx::ModelProto m = tiny::model(13);
  tiny::input(m, "x", {1, 3, 48, -1});
  tiny::node(m, "Relu", {"x"}, "y");
  tiny::output(m, "y");
  Result<Model, std::string> model = read_model_bytes(tiny::bytes(m));
  ASSERT_TRUE(model.ok());
  ASSERT_TRUE(fix_input(*model, {{1, {}}, {3, {}}, {48, {}}, {-1, "W"}}).ok());
  Result<Plan, std::string> plan = make_plan(std::move(*model));
  ASSERT_TRUE(plan.ok());
  // The data fits its own shape, 3 * 32 * 8 = 768 values, so the height of 32 against the fixed 48
  // is the only reason to refuse it.
  Tensor wrong_height = float_tensor({1, 3, 32, 8}, std::vector<float>(3 * 32 * 8, 0.0f));
  EXPECT_EQ(run_plan(*plan, wrong_height).error(), "the input [1, 3, 32, 8] does not fit the model's input");
  // Here the shape is right but 10 values stand for the 1152 it needs. Without this check a kernel
  // would read past the end of the data.
  Tensor short_data = float_tensor({1, 3, 48, 8}, std::vector<float>(10, 0.0f));
  EXPECT_EQ(run_plan(*plan, short_data).error(), "the input's data does not fit its shape [1, 3, 48, 8]");
  // The same plan runs after two refusals, which shows that a refused input leaves it usable. The
  // width of 16 is new to it, and the output shape has to follow.
  Tensor fitting = float_tensor({1, 3, 48, 16}, std::vector<float>(3 * 48 * 16, -1.0f));
  ASSERT_TRUE(run_plan(*plan, fitting).ok());
  EXPECT_EQ(plan_output(*plan, 0).shape, (std::vector<int64_t>{1, 3, 48, 16}));
}

}  // namespace
}  // namespace tavrin::onnx
