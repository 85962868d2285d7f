// Decoding a ModelProto into the engine's graph. The file is outside input: every count, size
// and index is checked here or by the kernel that uses it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <onnx/onnx_pb.h>

#include <climits>
#include <cstring>
#include <unordered_map>

#include "base/unique_fd.h"
#include "onnx/graph.h"

namespace tavrin::onnx {

// The special members are defaulted here, where Graph is a complete type, because destroying or
// move-assigning a Model may have to destroy the Graph it owns.
Model::Model() = default;
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;
Model::~Model() = default;

// Multiplies the dimensions but tests the limit by division first, so the product is never formed
// when it would pass kMaxElements. With a limit of 100, {20, 6} stops at 20 > 100 / 6 = 16. An
// empty shape is a scalar and gives 1; once a zero is met the count stays 0. A negative dimension
// gives nullopt.
std::optional<int64_t> element_count(const std::vector<int64_t>& shape) {
  int64_t n = 1;
  for (int64_t d : shape) {
    if (d < 0) return std::nullopt;
    // The zero test guards the division; a zero dimension is legal and means a tensor without
    // elements.
    if (d != 0 && n > kMaxElements / d) return std::nullopt;
    n *= d;
  }
  if (n > kMaxElements) return std::nullopt;
  return n;
}

std::string shape_text(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (size_t k = 0; k < shape.size(); ++k) {
    if (k) s += ", ";
    s += std::to_string(shape[k]);
  }
  return s + "]";
}

// The switch has no default, so a compiler can warn when a DType is added without a name; "?"
// covers a value outside the enum.
const char* dtype_name(DType type) {
  switch (type) {
    case DType::Float: return "f32";
    case DType::Int32: return "i32";
    case DType::Int64: return "i64";
  }
  return "?";
}

// Leaves type at whatever Tensor starts with, and does not check that data has as many elements as
// shape asks for; the caller must keep the two in step.
Tensor float_tensor(std::vector<int64_t> shape, std::vector<float> data) {
  Tensor t;
  t.shape = std::move(shape);
  t.f = std::move(data);
  return t;
}

namespace {

using Error = Err<std::string>;

Error fail(std::string text) { return make_error(std::move(text)); }

// Copies one tensor out of the message, so the result does not depend on the ModelProto staying
// alive. Values come either as packed bytes in raw_data or in a typed repeated field, and in both
// cases the amount must match the shape exactly; kernels can then index by shape.
Result<Tensor, std::string> decode_tensor(const ::onnx::TensorProto& p) {
  const std::string what = "tensor '" + p.name() + "'";
  if (p.data_location() == ::onnx::TensorProto::EXTERNAL) return fail(what + " keeps its data in another file");
  Tensor t;
  for (int64_t d : p.dims()) t.shape.push_back(d);
  // Done before any resize, so a huge or negative shape is refused before memory is set aside for
  // it.
  const std::optional<int64_t> count = element_count(t.shape);
  if (!count) return fail(what + " has an invalid shape " + shape_text(t.shape));
  const size_t n = size_t(*count);
  const std::string& raw = p.raw_data();
  switch (p.data_type()) {
    case ::onnx::TensorProto::FLOAT:
      t.type = DType::Float;
      if (p.has_raw_data()) {
        if (raw.size() != n * sizeof(float))
          return fail(what + " holds " + std::to_string(raw.size()) + " bytes, its shape needs " + std::to_string(n * 4));
        t.f.resize(n);
        // With no elements both pointers may be null, which memcpy does not allow even for a
        // length of 0. The bytes are taken as they are, so this relies on the host sharing the
        // little-endian order of raw_data.
        if (n) std::memcpy(t.f.data(), raw.data(), raw.size());
      } else {
        if (size_t(p.float_data_size()) != n)
          return fail(what + " holds " + std::to_string(p.float_data_size()) + " values, its shape needs " + std::to_string(n));
        t.f.assign(p.float_data().begin(), p.float_data().end());
      }
      return t;
    case ::onnx::TensorProto::INT64:
    // Both integer types are stored as 64-bit values in t.i, and t.type remembers which one the
    // file had. The width matters for the byte check: three INT32 elements need 12 bytes, three
    // INT64 elements 24.
    case ::onnx::TensorProto::INT32: {
      const bool wide = p.data_type() == ::onnx::TensorProto::INT64;
      t.type = wide ? DType::Int64 : DType::Int32;
      const size_t width = wide ? 8 : 4;
      if (p.has_raw_data()) {
        if (raw.size() != n * width)
          return fail(what + " holds " + std::to_string(raw.size()) + " bytes, its shape needs " + std::to_string(n * width));
        t.i.resize(n);
        for (size_t k = 0; k < n; ++k) {
          if (wide) {
            std::memcpy(&t.i[k], raw.data() + k * 8, 8);
          } else {
            // Going through an int32_t extends the sign: the bytes FF FF FF FF become -1 in t.i.
            // Copying four bytes straight into a zeroed 64-bit element would give 4294967295.
            int32_t v;
            std::memcpy(&v, raw.data() + k * 4, 4);
            t.i[k] = v;
          }
        }
      } else {
        const size_t have = wide ? size_t(p.int64_data_size()) : size_t(p.int32_data_size());
        if (have != n)
          return fail(what + " holds " + std::to_string(have) + " values, its shape needs " + std::to_string(n));
        if (wide) t.i.assign(p.int64_data().begin(), p.int64_data().end());
        else t.i.assign(p.int32_data().begin(), p.int32_data().end());
      }
      return t;
    }
    default:
      return fail(what + " has the unsupported element type " + std::to_string(p.data_type()));
  }
}

// One supported operator with the range of input counts it accepts. Inputs past min_in are
// optional and may be left out or given an empty name; INT_MAX means no upper limit.
struct OpInfo {
  const char* name;
  Op op;
  int min_in, max_in;
};

// Supporting another operator needs a row here, and a case in decode_attributes if it has
// attributes: a case that is missing there is accepted silently by the default branch.
constexpr OpInfo kOps[] = {
    {"Add", Op::Add, 2, 2},           {"Sub", Op::Sub, 2, 2},
    {"Mul", Op::Mul, 2, 2},           {"Div", Op::Div, 2, 2},
    {"Pow", Op::Pow, 2, 2},           {"Relu", Op::Relu, 1, 1},
    {"Sigmoid", Op::Sigmoid, 1, 1},   {"HardSigmoid", Op::HardSigmoid, 1, 1},
    {"HardSwish", Op::HardSwish, 1, 1}, {"Sqrt", Op::Sqrt, 1, 1},
    {"Clip", Op::Clip, 1, 3},         {"Conv", Op::Conv, 2, 3},
    {"BatchNormalization", Op::BatchNorm, 5, 5},
    {"AveragePool", Op::AveragePool, 1, 1},
    {"GlobalAveragePool", Op::GlobalAveragePool, 1, 1},
    {"MatMul", Op::MatMul, 2, 2},     {"Softmax", Op::Softmax, 1, 1},
    {"ReduceMean", Op::ReduceMean, 1, 2},
    {"Reshape", Op::Reshape, 2, 2},   {"Transpose", Op::Transpose, 1, 1},
    {"Squeeze", Op::Squeeze, 1, 2},   {"Unsqueeze", Op::Unsqueeze, 1, 2},
    {"Shape", Op::Shape, 1, 1},       {"Cast", Op::Cast, 1, 1},
    {"Slice", Op::Slice, 1, 5},       {"Concat", Op::Concat, 1, INT_MAX},
};

// The result points into the node, so it is valid only while the message lives. If a name occurs
// twice, the first one counts.
const ::onnx::AttributeProto* find_attr(const ::onnx::NodeProto& n, const char* name) {
  for (const auto& a : n.attribute())
    if (a.name() == name) return &a;
  return nullptr;
}

// An absent attribute and an empty list both return an empty vector; present tells them apart for
// operators where the difference matters.
std::vector<int64_t> ints_attr(const ::onnx::NodeProto& n, const char* name, bool* present = nullptr) {
  const auto* a = find_attr(n, name);
  if (present) *present = a != nullptr;
  if (!a) return {};
  return {a->ints().begin(), a->ints().end()};
}

int64_t int_attr(const ::onnx::NodeProto& n, const char* name, int64_t fallback) {
  const auto* a = find_attr(n, name);
  return a ? a->i() : fallback;
}

float float_attr(const ::onnx::NodeProto& n, const char* name, float fallback) {
  const auto* a = find_attr(n, name);
  return a ? a->f() : fallback;
}

// Also caps each value at 1 << 20 (1048576), so the product of two checked values is at most 2^40
// and fits easily in int64_t. An empty list passes, so callers check the length separately.
bool all_positive(const std::vector<int64_t>& v) {
  for (int64_t x : v)
    if (x <= 0 || x > 1 << 20) return false;
  return true;
}

// Decodes and checks the attributes of one node; the message names the node.
Status<std::string> decode_attributes(const ::onnx::NodeProto& p, Node& n, int64_t opset) {
  const std::string what = n.op_name + " node '" + p.name() + "'";
  switch (n.op) {
    case Op::Conv:
    case Op::AveragePool: {
      n.kernel = ints_attr(p, "kernel_shape");
      n.strides = ints_attr(p, "strides");
      n.pads = ints_attr(p, "pads");
      n.dilations = ints_attr(p, "dilations");
      n.group = int_attr(p, "group", 1);
      n.count_include_pad = int_attr(p, "count_include_pad", 0) != 0;
      // Explicit pads are the one form handled, so even auto_pad VALID is refused rather than
      // ignored.
      if (const auto* a = find_attr(p, "auto_pad"); a && a->s() != "NOTSET" && !a->s().empty())
        return fail(what + " uses auto_pad " + a->s() + ", which is not supported");
      if (int_attr(p, "ceil_mode", 0) != 0) return fail(what + " uses ceil_mode, which is not supported");
      // Must come before the {0, 0} default below, which would otherwise hide that an AveragePool
      // named no kernel; it has no weights to take one from.
      if (n.op == Op::AveragePool && n.kernel.size() != 2) return fail(what + " needs a kernel of two dimensions");
      if (n.kernel.empty()) n.kernel = {0, 0};  // taken from the weights at run time
      if (n.strides.empty()) n.strides = {1, 1};
      if (n.dilations.empty()) n.dilations = {1, 1};
      if (n.pads.empty()) n.pads = {0, 0, 0, 0};
      // The defaults have been filled in by now, so this catches lists the model did give with the
      // wrong length, such as the one-element strides of a 1-D convolution.
      if (n.kernel.size() != 2 || n.strides.size() != 2 || n.dilations.size() != 2 || n.pads.size() != 4)
        return fail(what + " is not two-dimensional");
      if (!all_positive(n.strides) || !all_positive(n.dilations) || n.group <= 0 || n.group > 1 << 20)
        return fail(what + " has strides, dilations or group out of range");
      if (n.op == Op::AveragePool && !all_positive(n.kernel)) return fail(what + " has an empty kernel");
      // Zero is let through here because it is the Conv placeholder set above; AveragePool has
      // already been held to positive sizes.
      for (int64_t k : n.kernel)
        if (k < 0 || k > 1 << 20) return fail(what + " has a kernel out of range");
      for (int64_t pad : n.pads)
        if (pad < 0 || pad > 1 << 20) return fail(what + " has padding out of range");
      return Unit{};
    }
    case Op::BatchNorm:
      n.eps = float_attr(p, "epsilon", 1e-5f);
      if (p.output_size() > 1) {
        // Further outputs with an empty name are merely omitted ones and are harmless; a named one
        // asks for training statistics.
        for (int k = 1; k < p.output_size(); ++k)
          if (!p.output(k).empty()) return fail(what + " is in training mode, which is not supported");
      }
      return Unit{};
    case Op::HardSigmoid:
      n.alpha = float_attr(p, "alpha", 0.2f);
      n.beta = float_attr(p, "beta", 0.5f);
      return Unit{};
    case Op::Clip:
      // An absent bound becomes an infinity, which leaves that side unclipped.
      n.lo = float_attr(p, "min", -__builtin_inff());
      n.hi = float_attr(p, "max", __builtin_inff());
      return Unit{};
    case Op::Softmax:
      // Opset 13 changed both the default axis and the meaning: before it, the dimensions from
      // axis onward are normalised together as one, from it on along a single axis. A model of
      // opset 11 without the attribute gets axis 1 and flattening, one of opset 13 gets axis -1
      // and none.
      n.axis = int_attr(p, "axis", opset < 13 ? 1 : -1);
      n.softmax_flatten = opset < 13;
      return Unit{};
    case Op::ReduceMean:
      // has_ints records whether the list was given at all, so that absent axes can be told from
      // an empty list.
      n.ints = ints_attr(p, "axes", &n.has_ints);
      n.keepdims = int_attr(p, "keepdims", 1);
      return Unit{};
    case Op::Transpose:
      n.ints = ints_attr(p, "perm", &n.has_ints);
      return Unit{};
    case Op::Squeeze:
    case Op::Unsqueeze:
      n.ints = ints_attr(p, "axes", &n.has_ints);
      return Unit{};
    case Op::Concat:
      if (!find_attr(p, "axis")) return fail(what + " has no axis");
      n.axis = int_attr(p, "axis", 0);
      return Unit{};
    case Op::Cast: {
      // The fallback 0 matches none of the three supported types, so a missing attribute ends in
      // the error as well.
      const int64_t to = int_attr(p, "to", 0);
      if (to == ::onnx::TensorProto::FLOAT) n.to = DType::Float;
      else if (to == ::onnx::TensorProto::INT32) n.to = DType::Int32;
      else if (to == ::onnx::TensorProto::INT64) n.to = DType::Int64;
      else return fail(what + " casts to the unsupported element type " + std::to_string(to));
      return Unit{};
    }
    case Op::Slice:
      // With a single input the bounds are attributes, as in early opsets; with more they arrive
      // as input tensors and their lengths are not known here. For Slice, has_ints tells whether
      // axes was given, not starts, which sits in n.ints.
      if (p.input_size() == 1) {
        n.ints = ints_attr(p, "starts");
        n.ends = ints_attr(p, "ends");
        n.axes = ints_attr(p, "axes", &n.has_ints);
        if (n.ints.size() != n.ends.size() || (n.has_ints && n.axes.size() != n.ints.size()))
          return fail(what + " has starts, ends and axes of different lengths");
      }
      return Unit{};
    default:
      return Unit{};
  }
}

// Builds the graph in one pass: initializers, the input, nodes in file order, then outputs. They
// all share one numbering of value slots, and nodes refer to values by slot. The first problem
// returns an error and the half-built graph is dropped.
Result<Model, std::string> decode_model(const ::onnx::ModelProto& m) {
  auto g = std::make_unique<Graph>();
  for (const auto& o : m.opset_import())
    if (o.domain().empty() || o.domain() == "ai.onnx") g->opset = o.version();
  if (g->opset <= 0) return fail("the model names no version of the standard operator set");
  if (!m.has_graph()) return fail("the model has no graph");
  const ::onnx::GraphProto& gp = m.graph();

  std::unordered_map<std::string, int> slot_of;
  // Names, values and constant grow together, so one slot number indexes all three. Callers keep
  // the number rather than a reference, since growing the vectors can move their elements. An
  // empty name gets a slot but cannot be looked up.
  auto new_slot = [&](const std::string& name) {
    const int slot = int(g->values.size());
    g->names.push_back(name);
    g->values.emplace_back();
    g->constant.push_back(0);
    if (!name.empty()) slot_of[name] = slot;
    return slot;
  };
  auto defined = [&](const std::string& name) { return slot_of.count(name) != 0; };

  for (const auto& init : gp.initializer()) {
    if (init.name().empty() || defined(init.name())) return fail("initializer '" + init.name() + "' is named twice or not at all");
    Result<Tensor, std::string> t = decode_tensor(init);
    if (!t) return fail(t.error());
    const int slot = new_slot(init.name());
    g->values[slot] = std::move(*t);
    g->constant[slot] = 1;
  }
  // Runs after the initializers because a model may list those among its inputs too; what is left
  // over must be the single real input.
  for (const auto& in : gp.input()) {
    if (defined(in.name())) continue;  // an initializer's declaration
    if (g->input >= 0) return fail("the model has more than one input");
    g->input = new_slot(in.name());
    const auto& type = in.type().tensor_type();
    g->input_is_float = type.elem_type() == ::onnx::TensorProto::FLOAT;
    for (const auto& d : type.shape().dim()) {
      if (d.has_dim_value()) {
        if (d.dim_value() < 0) return fail("input '" + in.name() + "' has a negative dimension");
        g->input_dims.push_back(Dim{d.dim_value(), {}});
      } else {
        // A dimension without a fixed value is stored as -1 with its symbolic name, which is empty
        // if the model gives none. A batch dimension "N" followed by 3 becomes {-1, "N"}, {3, ""}.
        g->input_dims.push_back(Dim{-1, d.dim_param()});
      }
    }
  }
  if (g->input < 0) return fail("the model has no input");

  for (int k = 0; k < gp.node_size(); ++k) {
    const ::onnx::NodeProto& p = gp.node(k);
    if (!p.domain().empty() && p.domain() != "ai.onnx")
      return fail("operator " + p.domain() + "." + p.op_type() + " is not supported");
    if (p.output_size() < 1 || p.output(0).empty()) return fail(p.op_type() + " node '" + p.name() + "' has no output");
    // Each name may be defined once, which keeps the name-to-slot lookup unambiguous. Omitted
    // outputs have an empty name, which is never in slot_of, so they pass.
    for (int o = 0; o < p.output_size(); ++o)
      if (defined(p.output(o))) return fail("value '" + p.output(o) + "' is produced twice");

    // A Constant becomes a filled slot just like an initializer and adds no Node, so there is
    // nothing to run for it.
    if (p.op_type() == "Constant") {
      const auto* value = find_attr(p, "value");
      if (!value || !value->has_t()) return fail("Constant node '" + p.name() + "' has no tensor value");
      Result<Tensor, std::string> t = decode_tensor(value->t());
      if (!t) return fail(t.error());
      const int slot = new_slot(p.output(0));
      g->values[slot] = std::move(*t);
      g->constant[slot] = 1;
      continue;
    }
    const OpInfo* info = nullptr;
    for (const OpInfo& o : kOps)
      if (p.op_type() == o.name) info = &o;
    if (!info) return fail("operator " + p.op_type() + " is not supported");
    Node n;
    n.op = info->op;
    n.op_name = info->name;
    const std::string what = n.op_name + " node '" + p.name() + "'";
    // Also guarantees that n.in has at least min_in entries, which the indexing in the check for
    // needed inputs relies on.
    if (p.input_size() < info->min_in || p.input_size() > info->max_in)
      return fail(what + " has " + std::to_string(p.input_size()) + " inputs");
    for (const std::string& name : p.input()) {
      if (name.empty()) {
        // Keeps the position of an omitted optional input: Clip with inputs x, "", max gets {slot
        // of x, -1, slot of max}. Inputs left off the end add no entry, so a kernel must check
        // both the size of n.in and for -1.
        n.in.push_back(-1);
        continue;
      }
      auto it = slot_of.find(name);
      // Looking names up in file order means nodes must be listed after whatever they read; this
      // also rules out cycles.
      if (it == slot_of.end()) return fail(what + " reads '" + name + "', which nothing produced before it");
      n.in.push_back(it->second);
    }
    for (int needed = 0; needed < info->min_in; ++needed)
      if (n.in[size_t(needed)] < 0) return fail(what + " lacks input " + std::to_string(needed));
    Status<std::string> attrs = decode_attributes(p, n, g->opset);
    if (!attrs) return fail(attrs.error());
    // The output slot is made after the inputs are resolved, so a node cannot read its own result.
    // Just the first output gets a slot; a later node that reads a second one fails the lookup.
    n.out = new_slot(p.output(0));
    g->nodes.push_back(std::move(n));
  }
  // Outputs are looked up among all slots, so one may also name the input or a constant.
  for (const auto& out : gp.output()) {
    auto it = slot_of.find(out.name());
    if (it == slot_of.end()) return fail("output '" + out.name() + "' is produced by no node");
    g->outputs.push_back(it->second);
  }
  if (g->outputs.empty()) return fail("the model has no output");
  Model model;
  model.graph = std::move(g);
  return model;
}

}  // namespace

// The size test comes first because ParseFromArray takes an int length. The bytes need to stay
// valid only during the call, since parsing and decode_tensor both copy.
Result<Model, std::string> read_model_bytes(std::string_view bytes) {
  if (bytes.size() > size_t(INT_MAX)) return fail("the model file is larger than 2 GiB");
  ::onnx::ModelProto m;
  if (!m.ParseFromArray(bytes.data(), int(bytes.size()))) return fail("the file is not an ONNX model");
  return decode_model(m);
}

// Maps the file instead of reading it into a buffer, then hands the bytes to read_model_bytes.
Result<Model, std::string> read_model_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(path + ": " + std::strerror(errno));
  // Opening a directory for reading succeeds, and st_size is a dependable length just for regular
  // files, so this comes before the size is used.
  if (!S_ISREG(st.st_mode)) return fail(path + ": not a regular file");
  // mmap refuses a length of 0, so an empty file is reported here as a format error rather than as
  // a system one.
  if (st.st_size == 0) return fail("the file is not an ONNX model");
  if (uint64_t(st.st_size) > uint64_t(INT_MAX)) return fail("the model file is larger than 2 GiB");
  void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (map == MAP_FAILED) return fail(path + ": " + std::strerror(errno));
  // The Model is complete and owns its data before the mapping is released; its result is held in
  // a variable so that munmap runs on failure as well as on success.
  Result<Model, std::string> model = read_model_bytes(std::string_view(static_cast<const char*>(map), size_t(st.st_size)));
  ::munmap(map, size_t(st.st_size));
  return model;
}

}  // namespace tavrin::onnx
