// A small inference engine for the convolutional recognition networks: an ONNX model is read
// from a memory-mapped file with the ONNX protobuf classes, checked as outside input (every
// tensor size, shape, index and attribute before use), its input fixed with symbolic
// dimensions, optimised once (constants and batch normalisation folded, element-wise tails
// fused into the convolutions) and turned into a plan that runs one input tensor at a time.
// Shapes are worked out at run time, so a symbolic width serves every line width; the plan
// keeps its buffers, so repeated runs of one shape allocate nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "onnx/tensor.h"

namespace tavrin::onnx {

struct Graph;
struct PlanState;

// A decoded, checked model; opaque outside the engine.
struct Model {
  std::unique_ptr<Graph> graph;
  Model();
  Model(Model&&) noexcept;
  Model& operator=(Model&&) noexcept;
  ~Model();
};

// Maps the file read-only and decodes it. Errors name what is wrong, in English.
Result<Model, std::string> read_model_file(const std::string& path);
Result<Model, std::string> read_model_bytes(std::string_view bytes);

// One dimension of an input fact: a fixed size, or a symbol that stays open until run time.
struct Dim {
  int64_t size = -1;   // -1 for a symbol
  std::string symbol;  // the symbol's name when size is -1
};

// Fixes input 0 to 32-bit floats of the given shape; fails when the model declares the input
// with another rank, another element type or a fixed size that differs.
Status<std::string> fix_input(Model& model, const std::vector<Dim>& dims);

// Folds constants and batch normalisation and fuses element-wise tails, once.
Status<std::string> optimise(Model& model);

// A runnable plan: the optimised model with its buffers.
struct Plan {
  std::unique_ptr<PlanState> state;
  Plan();
  Plan(Plan&&) noexcept;
  Plan& operator=(Plan&&) noexcept;
  ~Plan();
};

Result<Plan, std::string> make_plan(Model&& model);

// Runs the plan on one input. The outputs stay valid until the next run.
Status<std::string> run_plan(Plan& plan, const Tensor& input);
size_t output_count(const Plan& plan);
const Tensor& plan_output(const Plan& plan, size_t index);

// The number of nodes the plan runs (after optimisation); for tests of the folding.
size_t plan_node_count(const Plan& plan);

// Kernels run on the calling thread only (the matrix library's own threads are switched off).
void use_one_thread();

}  // namespace tavrin::onnx
