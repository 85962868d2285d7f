// The engine's own form of a model: values in numbered slots, nodes in an order where every
// input is produced before it is read, attributes decoded and checked once at load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "onnx/engine.h"
#include "onnx/tensor.h"

namespace tavrin::onnx {

enum class Op {
  Add, Sub, Mul, Div, Pow,
  Relu, Sigmoid, HardSigmoid, HardSwish, Sqrt, Clip,
  Conv, BatchNorm, AveragePool, GlobalAveragePool,
  MatMul, Softmax, ReduceMean,
  Reshape, Transpose, Squeeze, Unsqueeze, Shape, Cast, Slice, Concat,
};

// One step of a tail fused into a convolution, applied to each output channel in order.
struct TailStep {
  enum Kind { Scale, Shift, Relu, HardSwish, HardSigmoid, Sigmoid, Clip } kind = Scale;
  std::vector<float> values;  // Scale/Shift: one value, or one per channel
  float a = 0.0f, b = 0.0f;   // HardSigmoid alpha/beta, Clip min/max
};

struct Node {
  Op op = Op::Add;
  std::string op_name;   // as the model wrote it, for messages
  std::vector<int> in;   // slots; -1 for an omitted optional input
  int out = -1;
  // Decoded attributes (those the op uses).
  std::vector<int64_t> kernel, strides, pads, dilations, ints;  // ints: perm / axes / starts
  std::vector<int64_t> ends, axes;  // Slice
  int64_t group = 1, axis = 0, keepdims = 1;
  DType to = DType::Float;
  float alpha = 0.0f, beta = 0.0f, eps = 1e-5f;
  float lo = -__builtin_inff(), hi = __builtin_inff();
  bool count_include_pad = false, has_ints = false;
  bool softmax_flatten = true;  // the older rule: softmax over all axes from `axis` on
  std::vector<TailStep> tail;   // Conv only
};

struct Graph {
  int64_t opset = 0;
  std::vector<std::string> names;  // per slot
  std::vector<Tensor> values;      // constants filled in; others filled at run time
  std::vector<char> constant;      // per slot
  std::vector<Node> nodes;
  int input = -1;
  std::vector<int> outputs;
  std::vector<Dim> input_dims;     // as declared, then as fixed
  bool input_is_float = true;
};

// Runs one node on the values in `values`; `scratch` is the kernels' working memory.
Status<std::string> run_node(const Node& node, std::vector<Tensor>& values, std::vector<float>& scratch);

}  // namespace tavrin::onnx
