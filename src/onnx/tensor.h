// The values that flow through the inference engine: dense row-major tensors of 32-bit floats or
// of integers (64-bit storage for both ONNX integer types), with the size arithmetic that every
// kernel and the loader share, so no size reaches an allocation unchecked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::onnx {

enum class DType { Float, Int32, Int64 };

// The most elements one tensor may hold (256 MiB of floats), and all constants folded at load
// together; larger shapes are errors, not crashes. The recognition networks stay far below.
inline constexpr int64_t kMaxElements = int64_t{1} << 26;

struct Tensor {
  DType type = DType::Float;
  std::vector<int64_t> shape;
  std::vector<float> f;    // Float data
  std::vector<int64_t> i;  // Int32 and Int64 data

  bool is_float() const { return type == DType::Float; }
  int64_t size() const { return is_float() ? int64_t(f.size()) : int64_t(i.size()); }
};

// The element count of a shape, or nothing when a dimension is negative or the count exceeds
// kMaxElements.
std::optional<int64_t> element_count(const std::vector<int64_t>& shape);

// "[1, 40, 6625]".
std::string shape_text(const std::vector<int64_t>& shape);

const char* dtype_name(DType type);

// A float tensor of the given shape and data; the data must hold exactly the shape's count.
Tensor float_tensor(std::vector<int64_t> shape, std::vector<float> data);

}  // namespace tavrin::onnx
