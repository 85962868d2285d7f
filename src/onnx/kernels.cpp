// The kernels: float32 element-wise, pooling, normalisation and shape operators, and the
// convolutions and matrix products through the BLAS. Each checks the shapes it is given
// before it touches memory, since shapes follow from the model, which is outside input.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "onnx/blas.h"
#include "onnx/graph.h"

namespace tavrin::onnx {
namespace {

using Error = Err<std::string>;
using St = Status<std::string>;

Error fail(const Node& n, const std::string& text) { return make_error(n.op_name + ": " + text); }

// Working lists of dimensions and flags, kept per thread: once a plan has run, a run of the same
// shapes allocates nothing. Each kernel uses its own numbers, so nested helpers never share one.
std::vector<int64_t>& dims(size_t k) {
  // k must stay below 8, and 7 belongs to dims_of. The contents last only until the next use of
  // the same number on this thread.
  thread_local std::array<std::vector<int64_t>, 8> pool;
  return pool[k];
}

// There is one list for all kernels, cleared to r zeros on each call. A second call wipes what the
// first returned, so a kernel can have only one set of flags in use.
std::vector<char>& flags(size_t r) {
  thread_local std::vector<char> f;
  f.assign(r, 0);
  return f;
}

// The next call overwrites the result, so it is passed straight on to shape_float or shape_ints,
// which copy it.
std::vector<int64_t>& dims_of(std::initializer_list<int64_t> values) {
  std::vector<int64_t>& d = dims(7);
  d.assign(values);
  return d;
}

// a * b, or nothing when it exceeds kMaxElements.
std::optional<int64_t> checked_product(int64_t a, int64_t b) {
  if (a < 0 || b < 0 || (b != 0 && a > kMaxElements / b) || a * b > kMaxElements) return std::nullopt;
  return a * b;
}

// Resizes `t` to a float tensor of `shape`; checks the size first.
St shape_float(const Node& n, Tensor& t, const std::vector<int64_t>& shape) {
  // The size is checked before the tensor is touched, so a failure leaves it as it was. resize
  // keeps old values in a buffer used by an earlier run, so the caller has to write every element.
  const std::optional<int64_t> count = element_count(shape);
  if (!count) return fail(n, "the result " + shape_text(shape) + " is too large");
  t.type = DType::Float;
  t.shape = shape;
  t.f.resize(size_t(*count));
  t.i.clear();
  return Unit{};
}

St shape_ints(const Node& n, Tensor& t, const std::vector<int64_t>& shape, DType type) {
  const std::optional<int64_t> count = element_count(shape);
  if (!count) return fail(n, "the result " + shape_text(shape) + " is too large");
  t.type = type;
  t.shape = shape;
  t.i.resize(size_t(*count));
  t.f.clear();
  return Unit{};
}

// Turns an axis counted from the end into one counted from the front: with rank 4, -1 becomes 3
// and -4 becomes 0, while 4 and -5 are refused. With rank 0 every axis is refused.
bool normalise_axis(int64_t& axis, size_t rank) {
  const int64_t r = int64_t(rank);
  if (axis < -r || axis >= r) return false;
  if (axis < 0) axis += r;
  return true;
}

int64_t product(const std::vector<int64_t>& s, size_t from, size_t to) {
  int64_t p = 1;
  for (size_t k = from; k < to; ++k) p *= s[k];
  return p;
}

// ---- element-wise with broadcasting ----

St broadcast_shape(const Node& n, const std::vector<int64_t>& a, const std::vector<int64_t>& b, std::vector<int64_t>& out) {
  // Lines the shapes up at their last dimensions and takes missing leading ones as 1: [2,3,4] with
  // [3,1] gives [2,3,4], while [4] with [3] fails. A 1 yields to the other size even when that is
  // 0, so an empty operand gives an empty result.
  const size_t r = std::max(a.size(), b.size());
  out.assign(r, 1);
  for (size_t k = 0; k < r; ++k) {
    const int64_t da = k < r - a.size() ? 1 : a[k - (r - a.size())];
    const int64_t db = k < r - b.size() ? 1 : b[k - (r - b.size())];
    if (da != db && da != 1 && db != 1)
      return fail(n, "shapes " + shape_text(a) + " and " + shape_text(b) + " do not broadcast");
    out[k] = da == 1 ? db : da;
  }
  return Unit{};
}

// Applies f to each output element in row-major order, with fast paths for equal shapes and
// single-element operands. os must be the shape broadcast_shape made from as and bs, with at most
// 16 dimensions, the length of the stride arrays.
template <typename T, typename F>
void broadcast_loop(const T* a, const std::vector<int64_t>& as, const T* b, const std::vector<int64_t>& bs, T* o,
                    const std::vector<int64_t>& os, F f) {
  const size_t r = os.size();
  const int64_t total = product(os, 0, r);
  // An empty output ends here: an operand may have no element 0 to read, and an inner length of 0
  // would never advance the main loop.
  if (total == 0) return;
  if (as == bs) {
    for (int64_t k = 0; k < total; ++k) o[k] = f(a[k], b[k]);
    return;
  }
  if (product(bs, 0, bs.size()) == 1) {
    const T v = b[0];
    for (int64_t k = 0; k < total; ++k) o[k] = f(a[k], v);
    return;
  }
  if (product(as, 0, as.size()) == 1) {
    const T v = a[0];
    for (int64_t k = 0; k < total; ++k) o[k] = f(v, b[k]);
    return;
  }
  // Strides of each operand over the output's dimensions (0 along broadcast ones).
  int64_t sa[16] = {}, sb[16] = {};
  // With as = [2,3,4], bs = [3,1] and os = [2,3,4] the loop gives sa = [12,4,1] and sb = [0,1,0].
  // A stride of 0 keeps an operand on the same element while the output moves on.
  int64_t stride_a = 1, stride_b = 1;
  for (size_t k = r; k-- > 0;) {
    const size_t ka = k + as.size(), kb = k + bs.size();
    const int64_t da = ka >= r ? as[ka - r] : 1, db = kb >= r ? bs[kb - r] : 1;
    sa[k] = da == 1 ? 0 : stride_a;
    sb[k] = db == 1 ? 0 : stride_b;
    stride_a *= da;
    stride_b *= db;
  }
  const int64_t inner = os[r - 1], ia = sa[r - 1], ib = sb[r - 1];
  int64_t idx[16] = {};
  int64_t offa = 0, offb = 0;
  for (int64_t base = 0; base < total; base += inner) {
    T* dst = o + base;
    if (ia == 1 && ib == 1) {
      for (int64_t j = 0; j < inner; ++j) dst[j] = f(a[offa + j], b[offb + j]);
    } else if (ia == 1) {
      const T v = b[offb];
      for (int64_t j = 0; j < inner; ++j) dst[j] = f(a[offa + j], v);
    } else if (ib == 1) {
      const T v = a[offa];
      for (int64_t j = 0; j < inner; ++j) dst[j] = f(v, b[offb + j]);
    } else {
      for (int64_t j = 0; j < inner; ++j) dst[j] = f(a[offa], b[offb]);
    }
    // Advances the outer dimensions like an odometer: one that reaches its end takes back the
    // distance it moved and carries into the one before. In the example above offa goes 0, 4, 8;
    // the next step takes back 12 and adds 12 for the first dimension, while offb returns to 0.
    for (size_t k = r - 1; k-- > 0;) {
      offa += sa[k];
      offb += sb[k];
      if (++idx[k] < os[k]) break;
      offa -= sa[k] * os[k];
      offb -= sb[k] * os[k];
      idx[k] = 0;
    }
  }
}

St binary(const Node& n, const Tensor& a, const Tensor& b, Tensor& o) {
  if (a.is_float() != b.is_float()) return fail(n, "operands of different element types");
  if (a.shape.size() > 16 || b.shape.size() > 16) return fail(n, "more than 16 dimensions");
  std::vector<int64_t>& shape = dims(0);
  if (St s = broadcast_shape(n, a.shape, b.shape, shape); !s) return s;
  if (a.is_float()) {
    if (St s = shape_float(n, o, shape); !s) return s;
    const float* pa = a.f.data();
    const float* pb = b.f.data();
    float* po = o.f.data();
    switch (n.op) {
      case Op::Add: broadcast_loop(pa, a.shape, pb, b.shape, po, shape, [](float x, float y) { return x + y; }); break;
      case Op::Sub: broadcast_loop(pa, a.shape, pb, b.shape, po, shape, [](float x, float y) { return x - y; }); break;
      case Op::Mul: broadcast_loop(pa, a.shape, pb, b.shape, po, shape, [](float x, float y) { return x * y; }); break;
      case Op::Div: broadcast_loop(pa, a.shape, pb, b.shape, po, shape, [](float x, float y) { return x / y; }); break;
      default:
        broadcast_loop(pa, a.shape, pb, b.shape, po, shape,
                       [](float x, float y) { return y == 2.0f ? x * x : std::pow(x, y); });
    }
    return Unit{};
  }
  if (n.op == Op::Pow) return fail(n, "integer powers are not supported");
  // Integer division by zero is undefined in C++, so the whole divisor is searched before the
  // output is touched. Float division needs no such test, as it gives an infinity or NaN.
  if (n.op == Op::Div)
    for (int64_t v : b.i)
      if (v == 0) return fail(n, "integer division by zero");
  if (St s = shape_ints(n, o, shape, a.type); !s) return s;
  const int64_t* pa = a.i.data();
  const int64_t* pb = b.i.data();
  int64_t* po = o.i.data();
  // Wrapping arithmetic: shape values are small, and overflow must not be undefined.
  auto wrap = [](uint64_t v) { return int64_t(v); };
  switch (n.op) {
    case Op::Add: broadcast_loop(pa, a.shape, pb, b.shape, po, shape, [&](int64_t x, int64_t y) { return wrap(uint64_t(x) + uint64_t(y)); }); break;
    case Op::Sub: broadcast_loop(pa, a.shape, pb, b.shape, po, shape, [&](int64_t x, int64_t y) { return wrap(uint64_t(x) - uint64_t(y)); }); break;
    case Op::Mul: broadcast_loop(pa, a.shape, pb, b.shape, po, shape, [&](int64_t x, int64_t y) { return wrap(uint64_t(x) * uint64_t(y)); }); break;
    // Only Div is left here. INT64_MIN / -1 does not fit in 64 bits and would be undefined, so it
    // yields INT64_MIN, the value wrapping would give.
    default:
      broadcast_loop(pa, a.shape, pb, b.shape, po, shape,
                     [](int64_t x, int64_t y) { return (x == INT64_MIN && y == -1) ? x : x / y; });
  }
  return Unit{};
}

// Gives 0 at -3 and below, x itself from 3 on, and a curve between: x = 1 gives 1 * 4 / 6, about
// 0.667.
inline float hard_swish(float x) { return x * std::min(std::max(x + 3.0f, 0.0f), 6.0f) / 6.0f; }
inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Reads an optional bound from input k. When the input is absent or omitted, out keeps its value,
// so the caller first sets it to the node's attribute.
St scalar_input(const Node& n, const std::vector<Tensor>& v, size_t k, float& out) {
  if (k >= n.in.size() || n.in[k] < 0) return Unit{};
  const Tensor& t = v[size_t(n.in[k])];
  if (!t.is_float() || t.f.size() != 1) return fail(n, "its bounds must be single floats");
  out = t.f[0];
  return Unit{};
}

// The activation formulas are the same as in apply_tail, so an operator computes alike whether it
// runs alone or fused into a convolution; change both together.
St unary(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  Tensor& o = v[size_t(n.out)];
  if (!x.is_float()) return fail(n, "expects 32-bit floats");
  float lo = n.lo, hi = n.hi;
  if (n.op == Op::Clip) {
    if (St s = scalar_input(n, v, 1, lo); !s) return s;
    if (St s = scalar_input(n, v, 2, hi); !s) return s;
  }
  if (St s = shape_float(n, o, x.shape); !s) return s;
  const float* p = x.f.data();
  float* q = o.f.data();
  const size_t count = x.f.size();
  switch (n.op) {
    case Op::Relu: for (size_t k = 0; k < count; ++k) q[k] = p[k] > 0.0f ? p[k] : 0.0f; break;
    case Op::Sigmoid: for (size_t k = 0; k < count; ++k) q[k] = sigmoid(p[k]); break;
    case Op::HardSigmoid:
      for (size_t k = 0; k < count; ++k) q[k] = std::min(std::max(n.alpha * p[k] + n.beta, 0.0f), 1.0f);
      break;
    case Op::HardSwish: for (size_t k = 0; k < count; ++k) q[k] = hard_swish(p[k]); break;
    case Op::Sqrt: for (size_t k = 0; k < count; ++k) q[k] = std::sqrt(p[k]); break;
    // This is Clip. The lower bound is applied first, so if lo exceeds hi the result is hi. A NaN
    // passes through, whereas Relu above turns it into 0.
    default: for (size_t k = 0; k < count; ++k) q[k] = std::min(std::max(p[k], lo), hi); break;
  }
  return Unit{};
}

// ---- convolution ----

__attribute__((target_clones("avx2", "default")))
void apply_tail(const std::vector<TailStep>& tail, const float* bias, int64_t channel, float* __restrict row, int64_t len) {
  if (bias) {
    const float b = bias[channel];
    for (int64_t j = 0; j < len; ++j) row[j] += b;
  }
  for (const TailStep& s : tail) {
    // A step has one value for the whole tensor or one per channel; conv has checked that a longer
    // list fits the channels. Steps without values, such as Relu, ignore v.
    const float v = s.values.empty() ? 0.0f : s.values[s.values.size() == 1 ? 0 : size_t(channel)];
    switch (s.kind) {
      case TailStep::Scale: for (int64_t j = 0; j < len; ++j) row[j] *= v; break;
      case TailStep::Shift: for (int64_t j = 0; j < len; ++j) row[j] += v; break;
      case TailStep::Relu: for (int64_t j = 0; j < len; ++j) row[j] = row[j] > 0.0f ? row[j] : 0.0f; break;
      case TailStep::HardSwish: for (int64_t j = 0; j < len; ++j) row[j] = hard_swish(row[j]); break;
      case TailStep::HardSigmoid:
        for (int64_t j = 0; j < len; ++j) row[j] = std::min(std::max(s.a * row[j] + s.b, 0.0f), 1.0f);
        break;
      case TailStep::Sigmoid: for (int64_t j = 0; j < len; ++j) row[j] = sigmoid(row[j]); break;
      case TailStep::Clip: for (int64_t j = 0; j < len; ++j) row[j] = std::min(std::max(row[j], s.a), s.b); break;
    }
  }
}

// One channel of a depthwise convolution, accumulated row by row so that the inner loop runs
// over contiguous columns.
__attribute__((target_clones("avx2", "default")))
void depthwise_channel(const float* xin, const float* wg, float* out, int64_t H, int64_t W, int64_t Ho, int64_t Wo,
                       int64_t kh, int64_t kw, int64_t sy, int64_t sx, int64_t dy, int64_t dx, int64_t pt, int64_t pl) {
  const int64_t HWo = Ho * Wo;
  // The output is built up by adding one weight's share at a time, and the buffer may hold values
  // of an earlier run, so it has to start at zero.
  std::fill(out, out + HWo, 0.0f);
  for (int64_t oy = 0; oy < Ho; ++oy) {
    float* orow = out + oy * Wo;
    for (int64_t ky = 0; ky < kh; ++ky) {
      const int64_t iy = oy * sy - pt + ky * dy;
      if (iy < 0 || iy >= H) continue;
      const float* irow = xin + iy * W;
      for (int64_t kx = 0; kx < kw; ++kx) {
        const float wv = wg[ky * kw + kx];
        const int64_t shift = kx * dx - pl;  // ix = ox * sx + shift
        // lo and hi are the first and last output columns whose input column lies inside the row,
        // so the inner loop needs no test. With W = 5, sx = 2, kx = 0 and pl = 1, shift is -1, lo
        // is 1 and hi is 5 / 2 = 2, which read columns 1 and 3; columns -1 and 5 fall outside.
        int64_t lo = shift >= 0 ? 0 : (-shift + sx - 1) / sx;
        // A negative numerator needs its own case: integer division rounds towards zero, so -1 / 2
        // would give 0 and let column 0 in.
        int64_t hi = (W - 1 - shift) < 0 ? -1 : (W - 1 - shift) / sx;
        hi = std::min(hi, Wo - 1);
        if (sx == 1) {
          const float* __restrict src = irow + shift;
          float* __restrict dst = orow;
          for (int64_t ox = lo; ox <= hi; ++ox) dst[ox] += wv * src[ox];
        } else {
          for (int64_t ox = lo; ox <= hi; ++ox) orow[ox] += wv * irow[ox * sx + shift];
        }
      }
    }
  }
}

// Each group takes one of three ways: depthwise_channel when it has one input and one output
// channel, a matrix product directly on the input for a plain 1 × 1 kernel, or a matrix product on
// values gathered into scratch. Bias and fused tail follow, channel by channel. The shape checks
// come before any element is read, since the loops use raw pointers.
St conv(const Node& n, std::vector<Tensor>& v, std::vector<float>& scratch) {
  const Tensor& x = v[size_t(n.in[0])];
  const Tensor& w = v[size_t(n.in[1])];
  const Tensor* b = n.in.size() > 2 && n.in[2] >= 0 ? &v[size_t(n.in[2])] : nullptr;
  Tensor& o = v[size_t(n.out)];
  if (!x.is_float() || !w.is_float() || (b && !b->is_float())) return fail(n, "expects 32-bit floats");
  if (x.shape.size() != 4 || w.shape.size() != 4) return fail(n, "input " + shape_text(x.shape) + " or weights " + shape_text(w.shape) + " not of four dimensions");
  const int64_t N = x.shape[0], C = x.shape[1], H = x.shape[2], W = x.shape[3];
  const int64_t M = w.shape[0], Cg = w.shape[1], kh = w.shape[2], kw = w.shape[3];
  const int64_t G = n.group;
  if (Cg * G != C || M % G != 0 || M == 0) return fail(n, "weights " + shape_text(w.shape) + " do not fit input " + shape_text(x.shape) + " in " + std::to_string(G) + " groups");
  if ((n.kernel[0] && n.kernel[0] != kh) || (n.kernel[1] && n.kernel[1] != kw)) return fail(n, "kernel_shape differs from the weights");
  if (b && (b->shape.size() != 1 || b->shape[0] != M)) return fail(n, "bias " + shape_text(b->shape) + " does not fit " + std::to_string(M) + " channels");
  for (const TailStep& s : n.tail)
    if (s.values.size() > 1 && int64_t(s.values.size()) != M) return fail(n, "fused tail does not fit the channels");
  const int64_t sy = n.strides[0], sx = n.strides[1], dy = n.dilations[0], dx = n.dilations[1];
  const int64_t pt = n.pads[0], pl = n.pads[1], pb = n.pads[2], pr = n.pads[3];
  // eh and ew are the spans of the dilated kernel: three rows with dilation 2 span 2 * 2 + 1 = 5.
  // The test below keeps the sizes from going negative. With H = 32, a kernel of 3, padding 1 on
  // both sides and stride 2, Ho is (34 - 3) / 2 + 1 = 16.
  const int64_t eh = dy * (kh - 1) + 1, ew = dx * (kw - 1) + 1;
  if (H + pt + pb < eh || W + pl + pr < ew) return fail(n, "input " + shape_text(x.shape) + " smaller than the kernel");
  const int64_t Ho = (H + pt + pb - eh) / sy + 1, Wo = (W + pl + pr - ew) / sx + 1;
  if (St s = shape_float(n, o, dims_of({N, M, Ho, Wo})); !s) return s;
  const int64_t Mg = M / G, K = Cg * kh * kw, HWo = Ho * Wo, HW = H * W;
  // This comes before the choice of path, so a depthwise convolution, which never calls sgemm,
  // also fails when the library cannot be opened.
  if (St s = open_blas(); !s) return fail(n, s.error());
  const bool pointwise = kh == 1 && kw == 1 && sy == 1 && sx == 1 && pt == 0 && pl == 0 && pb == 0 && pr == 0;
  // Only the general path needs the working matrix of K rows and HWo columns. scratch is grown but
  // not shrunk, and its old values do no harm, as each entry used is written before sgemm reads
  // it.
  if (!pointwise && !(Cg == 1 && Mg == 1)) {
    const std::optional<int64_t> cols = checked_product(K, HWo);
    if (!cols) return fail(n, "its working matrix is too large");
    if (scratch.size() < size_t(*cols)) scratch.resize(size_t(*cols));
  }
  for (int64_t img = 0; img < N; ++img) {
    for (int64_t g = 0; g < G; ++g) {
      const float* xin = x.f.data() + (img * C + g * Cg) * HW;
      float* out = o.f.data() + (img * M + g * Mg) * HWo;
      const float* wg = w.f.data() + g * Mg * K;
      if (Cg == 1 && Mg == 1) {
        depthwise_channel(xin, wg, out, H, W, Ho, Wo, kh, kw, sy, sx, dy, dx, pt, pl);
        continue;
      }
      // A plain 1 × 1 kernel needs no gathering: K is then Cg and HWo equals HW, so the group's
      // input channels already form the K × HWo matrix.
      const float* cols = xin;
      if (!pointwise) {
        float* col = scratch.data();
        for (int64_t c = 0; c < Cg; ++c)
          for (int64_t ky = 0; ky < kh; ++ky)
            for (int64_t kx = 0; kx < kw; ++kx) {
              // Each matrix row holds the input values that one weight meets, one for each output
              // position. Rows follow the order of the weights in memory: for a 3 × 3 kernel, c =
              // 1, ky = 0 and kx = 2 go to row (1 * 3 + 0) * 3 + 2 = 11. Positions in the padding
              // are written as 0.
              float* dst = col + ((c * kh + ky) * kw + kx) * HWo;
              for (int64_t oy = 0; oy < Ho; ++oy) {
                const int64_t iy = oy * sy - pt + ky * dy;
                float* drow = dst + oy * Wo;
                if (iy < 0 || iy >= H) {
                  std::fill(drow, drow + Wo, 0.0f);
                  continue;
                }
                const float* irow = xin + c * HW + iy * W;
                for (int64_t ox = 0; ox < Wo; ++ox) {
                  const int64_t ix = ox * sx - pl + kx * dx;
                  drow[ox] = ix >= 0 && ix < W ? irow[ix] : 0.0f;
                }
              }
            }
        cols = col;
      }
      // The Mg × K weights times the K × HWo matrix give the group's output channels, written
      // straight to their place. The product overwrites out, so its old contents do not matter.
      sgemm(int(Mg), int(HWo), int(K), wg, int(K), cols, int(HWo), out, int(HWo));
    }
    for (int64_t m = 0; m < M; ++m)
      apply_tail(n.tail, b ? b->f.data() : nullptr, m, o.f.data() + (img * M + m) * HWo, HWo);
  }
  return Unit{};
}

St batch_norm(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  if (!x.is_float() || x.shape.size() < 2) return fail(n, "expects floats of at least two dimensions");
  const int64_t C = x.shape[1];
  // Inputs 1 to 4 are scale, bias, mean and variance. Each needs one value per channel, because
  // the loop below indexes them by c without a further test.
  for (size_t k = 1; k < 5; ++k) {
    const Tensor& p = v[size_t(n.in[k])];
    if (!p.is_float() || p.shape.size() != 1 || p.shape[0] != C) return fail(n, "parameter " + shape_text(p.shape) + " does not fit " + std::to_string(C) + " channels");
  }
  Tensor& o = v[size_t(n.out)];
  if (St s = shape_float(n, o, x.shape); !s) return s;
  const int64_t inner = product(x.shape, 2, x.shape.size()), N = x.shape[0];
  const float *scale = v[size_t(n.in[1])].f.data(), *bias = v[size_t(n.in[2])].f.data(),
              *mean = v[size_t(n.in[3])].f.data(), *var = v[size_t(n.in[4])].f.data();
  for (int64_t img = 0; img < N; ++img)
    for (int64_t c = 0; c < C; ++c) {
      // (x - mean) / sqrt(var + eps) * scale + bias is rewritten as x * a + s, which costs one
      // multiplication and one addition per element. With scale 2, variance 4, mean 3 and bias 1,
      // eps left aside, a = 1 and s = -2, so x = 5 gives 3.
      const float a = scale[c] / std::sqrt(var[c] + n.eps), s = bias[c] - mean[c] * a;
      const float* p = x.f.data() + (img * C + c) * inner;
      float* q = o.f.data() + (img * C + c) * inner;
      for (int64_t j = 0; j < inner; ++j) q[j] = p[j] * a + s;
    }
  return Unit{};
}

St average_pool(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  if (!x.is_float() || x.shape.size() != 4) return fail(n, "expects floats of four dimensions");
  const int64_t N = x.shape[0], C = x.shape[1], H = x.shape[2], W = x.shape[3];
  const int64_t kh = n.kernel[0], kw = n.kernel[1], sy = n.strides[0], sx = n.strides[1];
  const int64_t pt = n.pads[0], pl = n.pads[1], pb = n.pads[2], pr = n.pads[3];
  if (H + pt + pb < kh || W + pl + pr < kw) return fail(n, "input " + shape_text(x.shape) + " smaller than the kernel");
  const int64_t Ho = (H + pt + pb - kh) / sy + 1, Wo = (W + pl + pr - kw) / sx + 1;
  Tensor& o = v[size_t(n.out)];
  if (St s = shape_float(n, o, dims_of({N, C, Ho, Wo})); !s) return s;
  for (int64_t p = 0; p < N * C; ++p) {
    const float* in = x.f.data() + p * H * W;
    float* out = o.f.data() + p * Ho * Wo;
    for (int64_t oy = 0; oy < Ho; ++oy)
      for (int64_t ox = 0; ox < Wo; ++ox) {
        const int64_t y0 = oy * sy - pt, x0 = ox * sx - pl;
        // The window is cut to the part inside the input, so padding is never read. A 3 × 3 window
        // at a corner with padding 1 covers 4 input values: the sum is divided by 9 when
        // count_include_pad is set, otherwise by 4.
        const int64_t ya = std::max<int64_t>(y0, 0), yb = std::min(y0 + kh, H);
        const int64_t xa = std::max<int64_t>(x0, 0), xb = std::min(x0 + kw, W);
        float sum = 0.0f;
        for (int64_t yy = ya; yy < yb; ++yy)
          for (int64_t xx = xa; xx < xb; ++xx) sum += in[yy * W + xx];
        const int64_t count = n.count_include_pad ? kh * kw : (yb - ya) * (xb - xa);
        out[oy * Wo + ox] = count > 0 ? sum / float(count) : 0.0f;
      }
  }
  return Unit{};
}

St global_average_pool(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  if (!x.is_float() || x.shape.size() < 3) return fail(n, "expects floats of at least three dimensions");
  std::vector<int64_t>& shape = dims(0);
  shape.assign(x.shape.size(), 1);
  shape[0] = x.shape[0];
  shape[1] = x.shape[1];
  Tensor& o = v[size_t(n.out)];
  if (St s = shape_float(n, o, shape); !s) return s;
  const int64_t inner = product(x.shape, 2, x.shape.size());
  for (int64_t p = 0; p < x.shape[0] * x.shape[1]; ++p) {
    // Summing in double keeps the rounding error small over a large plane. A plane without
    // elements gives 0.
    double sum = 0.0;
    const float* in = x.f.data() + p * inner;
    for (int64_t j = 0; j < inner; ++j) sum += in[j];
    o.f[size_t(p)] = inner > 0 ? float(sum / double(inner)) : 0.0f;
  }
  return Unit{};
}

// ---- matrix products and reductions ----

St matmul(const Node& n, std::vector<Tensor>& v) {
  const Tensor& a = v[size_t(n.in[0])];
  const Tensor& b = v[size_t(n.in[1])];
  if (!a.is_float() || !b.is_float()) return fail(n, "expects 32-bit floats");
  if (a.shape.size() < 2 || b.shape.size() < 2 || a.shape.size() > 16 || b.shape.size() > 16)
    return fail(n, "operands " + shape_text(a.shape) + " and " + shape_text(b.shape) + " are not matrices");
  // The last two dimensions are the matrices; those before them are batch dimensions, which
  // broadcast like element-wise operands. A of [8,1,5,6] with b of [3,6,7] gives [8,3,5,7].
  const int64_t M = a.shape[a.shape.size() - 2], K = a.shape.back(), N = b.shape.back();
  if (b.shape[b.shape.size() - 2] != K) return fail(n, "operands " + shape_text(a.shape) + " and " + shape_text(b.shape) + " do not fit");
  std::vector<int64_t>& ab = dims(1);
  std::vector<int64_t>& bb = dims(2);
  std::vector<int64_t>& batch = dims(0);
  ab.assign(a.shape.begin(), a.shape.end() - 2);
  bb.assign(b.shape.begin(), b.shape.end() - 2);
  if (St s = broadcast_shape(n, ab, bb, batch); !s) return s;
  std::vector<int64_t>& shape = dims(3);
  shape = batch;
  shape.push_back(M);
  shape.push_back(N);
  Tensor& o = v[size_t(n.out)];
  if (St s = shape_float(n, o, shape); !s) return s;
  if (M == 0 || N == 0) return Unit{};
  if (St s = open_blas(); !s) return fail(n, s.error());
  // With K = 0 each element is a sum over nothing. The zeros must still be written, because the
  // buffer may hold values from an earlier run.
  if (K == 0) {
    std::fill(o.f.begin(), o.f.end(), 0.0f);
    return Unit{};
  }
  const int64_t count = product(batch, 0, batch.size());
  if (count == 0) return Unit{};
  // The matrices of a lie one after another in memory, so an a of [8,5,6] can be read as a single
  // 40 × 6 matrix.
  if (product(bb, 0, bb.size()) == 1) {
    // One right-hand matrix for all: a single product over the stacked rows.
    sgemm(int(count * M), int(N), int(K), a.f.data(), int(K), b.f.data(), int(N), o.f.data(), int(N));
    return Unit{};
  }
  const size_t r = batch.size();
  for (int64_t k = 0; k < count; ++k) {
    // Splits k into its index along each batch dimension, last first, to find which matrix of a
    // and of b to read; a dimension of 1 adds nothing. With ab = [2,1], bb = [1,3] and k = 4 both
    // indices are 1, so matrix 1 of a meets matrix 1 of b. No batch dimension is 0 here, since
    // count would be 0 too.
    int64_t rest = k, offa = 0, offb = 0, sa = 1, sb = 1;
    for (size_t d = r; d-- > 0;) {
      const int64_t idx = rest % batch[d];
      rest /= batch[d];
      const size_t da = d + ab.size(), db = d + bb.size();
      const int64_t dima = da >= r ? ab[da - r] : 1, dimb = db >= r ? bb[db - r] : 1;
      if (dima != 1) offa += idx * sa;
      if (dimb != 1) offb += idx * sb;
      sa *= dima;
      sb *= dimb;
    }
    sgemm(int(M), int(N), int(K), a.f.data() + offa * M * K, int(K), b.f.data() + offb * K * N, int(N),
          o.f.data() + k * M * N, int(N));
  }
  return Unit{};
}

St softmax(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  if (!x.is_float() || x.shape.empty()) return fail(n, "expects floats of at least one dimension");
  int64_t axis = n.axis;
  if (!normalise_axis(axis, x.shape.size())) return fail(n, "axis out of range for " + shape_text(x.shape));
  Tensor& o = v[size_t(n.out)];
  if (St s = shape_float(n, o, x.shape); !s) return s;
  // The older rule normalises over every axis from `axis` on; the newer over `axis` alone.
  const int64_t outer = product(x.shape, 0, size_t(axis));
  // For a shape [2,3,4] and axis 1 the older rule gives len 12 and inner 1, so 2 groups of 12; the
  // newer gives len 3 and inner 4, so 8 groups of 3 whose members lie 4 apart.
  const int64_t len = n.softmax_flatten ? product(x.shape, size_t(axis), x.shape.size()) : x.shape[size_t(axis)];
  const int64_t inner = n.softmax_flatten ? 1 : product(x.shape, size_t(axis) + 1, x.shape.size());
  for (int64_t p = 0; p < outer; ++p)
    for (int64_t q = 0; q < inner; ++q) {
      const float* in = x.f.data() + p * len * inner + q;
      float* out = o.f.data() + p * len * inner + q;
      // Subtracting the largest value leaves the result unchanged but keeps finite inputs from
      // overflowing std::exp. Inputs 1000 and 1001 become e^-1 and 1, and after the division 0.269
      // and 0.731.
      float top = -__builtin_inff();
      for (int64_t j = 0; j < len; ++j) top = std::max(top, in[j * inner]);
      float sum = 0.0f;
      for (int64_t j = 0; j < len; ++j) sum += out[j * inner] = std::exp(in[j * inner] - top);
      for (int64_t j = 0; j < len; ++j) out[j * inner] /= sum;
    }
  return Unit{};
}

// Takes the axes from the attribute or, when present, from an input, which wins. given tells a
// missing list from an empty one: squeeze drops every dimension of size 1 for the former and
// nothing for the latter.
St read_axes(const Node& n, const std::vector<Tensor>& v, size_t input, std::vector<int64_t>& axes, bool& given) {
  axes = n.ints;
  given = n.has_ints;
  if (n.in.size() > input && n.in[input] >= 0) {
    const Tensor& t = v[size_t(n.in[input])];
    if (t.is_float() || t.shape.size() > 1) return fail(n, "axes must be a list of integers");
    axes = t.i;
    given = true;
  }
  return Unit{};
}

St reduce_mean(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  if (!x.is_float()) return fail(n, "expects 32-bit floats");
  std::vector<int64_t>& axes = dims(1);
  bool given = false;
  if (St s = read_axes(n, v, 1, axes, given); !s) return s;
  const size_t r = x.shape.size();
  if (!given || axes.empty()) {
    axes.clear();
    for (size_t k = 0; k < r; ++k) axes.push_back(int64_t(k));
  }
  // Negative axes are resolved before sorting, so that -1 and 3 of a rank 4 tensor become the same
  // number and the duplicate is dropped.
  for (int64_t& a : axes)
    if (!normalise_axis(a, r)) return fail(n, "axis out of range for " + shape_text(x.shape));
  std::sort(axes.begin(), axes.end());
  axes.erase(std::unique(axes.begin(), axes.end()), axes.end());
  // Neighbouring axes can be treated as one dimension of size len between outer and inner. For
  // [1,8,4,10], axes [2,3] span 2 dimensions and give outer 8, len 40 and inner 1; axes [1,3] span
  // 3 but are only two, so they are refused.
  if (!axes.empty() && axes.back() - axes.front() + 1 != int64_t(axes.size())) return fail(n, "only neighbouring axes can be reduced");
  const size_t first = axes.empty() ? 0 : size_t(axes.front()), last = axes.empty() ? 0 : size_t(axes.back()) + 1;
  const int64_t outer = product(x.shape, 0, first), len = product(x.shape, first, last), inner = product(x.shape, last, r);
  std::vector<int64_t>& shape = dims(0);
  shape.clear();
  for (size_t k = 0; k < r; ++k) {
    if (k >= first && k < last) {
      if (n.keepdims) shape.push_back(1);
    } else {
      shape.push_back(x.shape[k]);
    }
  }
  Tensor& o = v[size_t(n.out)];
  if (St s = shape_float(n, o, shape); !s) return s;
  for (int64_t p = 0; p < outer; ++p)
    for (int64_t q = 0; q < inner; ++q) {
      float sum = 0.0f;
      const float* in = x.f.data() + p * len * inner + q;
      for (int64_t j = 0; j < len; ++j) sum += in[j * inner];
      // Reducing a dimension of size 0 gives NaN, as there is nothing to average.
      o.f[size_t(p * inner + q)] = len > 0 ? sum / float(len) : std::nanf("");
    }
  return Unit{};
}

// ---- shape operators ----

// Copies `x` into `o` with a new shape of the same element count.
St copy_reshaped(const Node& n, const Tensor& x, Tensor& o, const std::vector<int64_t>& shape) {
  if (element_count(shape) != std::optional<int64_t>(x.size()))
    return fail(n, "cannot reshape " + shape_text(x.shape) + " to " + shape_text(shape));
  // When the node writes over its own input the elements are already in place, and only the shape
  // changes.
  if (&x == &o) {
    o.shape = shape;
    return Unit{};
  }
  if (St s = x.is_float() ? shape_float(n, o, shape) : shape_ints(n, o, shape, x.type); !s) return s;
  if (x.is_float()) std::copy(x.f.begin(), x.f.end(), o.f.begin());
  else std::copy(x.i.begin(), x.i.end(), o.i.begin());
  return Unit{};
}

St reshape(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  const Tensor& s = v[size_t(n.in[1])];
  if (s.is_float() || s.shape.size() != 1 || s.i.size() > 16) return fail(n, "the shape must be a list of integers");
  std::vector<int64_t>& shape = dims(0);
  // The requested shape is copied because the loop below replaces its 0 and -1 entries, while the
  // tensor it came from has to keep them for the next run.
  shape = s.i;
  int infer = -1;
  int64_t known = 1;
  for (size_t k = 0; k < shape.size(); ++k) {
    if (shape[k] == 0) {
      if (k >= x.shape.size()) return fail(n, "a 0 in the shape beyond the input's dimensions");
      shape[k] = x.shape[k];
    }
    if (shape[k] == -1) {
      if (infer >= 0) return fail(n, "more than one -1 in the shape");
      infer = int(k);
    } else if (shape[k] < 0) {
      return fail(n, "a negative dimension in the shape");
    } else {
      if (!checked_product(known, shape[k])) return fail(n, "the shape is too large");
      known *= shape[k];
    }
  }
  // For an input [2,3,4] and the request [0,-1], the 0 becomes 2, known is 2 and the -1 becomes 24
  // / 2 = 12. With known = 0 no size can be worked out, so the request is refused before the
  // division.
  if (infer >= 0) {
    if (known == 0 || x.size() % known != 0) return fail(n, "cannot reshape " + shape_text(x.shape) + " to " + shape_text(s.i));
    shape[size_t(infer)] = x.size() / known;
  }
  return copy_reshaped(n, x, v[size_t(n.out)], shape);
}

St transpose(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  const size_t r = x.shape.size();
  if (r > 16) return fail(n, "more than 16 dimensions");
  std::vector<int64_t>& perm = dims(1);
  perm = n.ints;
  if (!n.has_ints)
    for (size_t k = r; k-- > 0;) perm.push_back(int64_t(k));
  std::vector<char>& seen = flags(r);
  if (perm.size() != r) return fail(n, "perm does not fit " + shape_text(x.shape));
  // With r entries, none out of range and none repeated, each dimension occurs exactly once, so
  // perm can index x.shape and in_stride below.
  for (int64_t p : perm) {
    if (p < 0 || p >= int64_t(r) || seen[size_t(p)]) return fail(n, "perm is not a permutation");
    seen[size_t(p)] = 1;
  }
  std::vector<int64_t>& shape = dims(0);
  shape.assign(r, 0);
  int64_t in_stride[16];
  int64_t acc = 1;
  for (size_t k = r; k-- > 0;) {
    in_stride[k] = acc;
    acc *= x.shape[k];
  }
  // step is the distance in the input for one move along each output dimension. For x = [2,3,4]
  // and perm [0,2,1], in_stride is [12,4,1], shape [2,4,3] and step [12,1,4]: the first output row
  // reads elements 0, 4 and 8, the second 1, 5 and 9.
  int64_t step[16];
  for (size_t k = 0; k < r; ++k) {
    shape[k] = x.shape[size_t(perm[k])];
    step[k] = in_stride[perm[k]];
  }
  Tensor& o = v[size_t(n.out)];
  if (St s = x.is_float() ? shape_float(n, o, shape) : shape_ints(n, o, shape, x.type); !s) return s;
  const int64_t total = x.size();
  // An empty tensor stops here because an inner length of 0 would never advance the loop. A tensor
  // without dimensions is handled next, because shape[r - 1] would not exist.
  if (total == 0) return Unit{};
  if (r == 0) {
    o.f = x.f;
    o.i = x.i;
    return Unit{};
  }
  int64_t idx[16] = {};
  int64_t off = 0;
  const int64_t inner = shape[r - 1], istep = step[r - 1];
  for (int64_t base = 0; base < total; base += inner) {
    if (x.is_float())
      for (int64_t j = 0; j < inner; ++j) o.f[size_t(base + j)] = x.f[size_t(off + j * istep)];
    else
      for (int64_t j = 0; j < inner; ++j) o.i[size_t(base + j)] = x.i[size_t(off + j * istep)];
    for (size_t k = r - 1; k-- > 0;) {
      off += step[k];
      if (++idx[k] < shape[k]) break;
      off -= step[k] * shape[k];
      idx[k] = 0;
    }
  }
  return Unit{};
}

St squeeze(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  std::vector<int64_t>& axes = dims(1);
  bool given = false;
  if (St s = read_axes(n, v, 1, axes, given); !s) return s;
  const size_t r = x.shape.size();
  std::vector<char>& drop = flags(r);
  if (!given) {
    for (size_t k = 0; k < r; ++k) drop[k] = x.shape[k] == 1;
  }
  // Only dimensions of size 1 can go, since dropping another would change the element count. A
  // repeated axis just sets its flag again.
  for (int64_t a : axes) {
    if (!normalise_axis(a, r)) return fail(n, "axis out of range for " + shape_text(x.shape));
    if (x.shape[size_t(a)] != 1) return fail(n, "dimension " + std::to_string(a) + " of " + shape_text(x.shape) + " is not 1");
    drop[size_t(a)] = 1;
  }
  std::vector<int64_t>& shape = dims(0);
  shape.clear();
  for (size_t k = 0; k < r; ++k)
    if (!drop[k]) shape.push_back(x.shape[k]);
  return copy_reshaped(n, x, v[size_t(n.out)], shape);
}

St unsqueeze(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  std::vector<int64_t>& axes = dims(1);
  bool given = false;
  if (St s = read_axes(n, v, 1, axes, given); !s) return s;
  // The axes count in the result, not in the input, so r is the rank after insertion. For x =
  // [3,4] and axes [0,-1], r is 4, -1 becomes 3 and the shape is [1,3,4,1].
  const size_t r = x.shape.size() + axes.size();
  if (!given || r > 16) return fail(n, "needs axes, and at most 16 dimensions");
  std::vector<char>& added = flags(r);
  for (int64_t a : axes) {
    // A repeated axis would leave fewer flags set than r allows for, and the loop below would read
    // past the end of x.shape.
    if (!normalise_axis(a, r) || added[size_t(a)]) return fail(n, "axes out of range or repeated");
    added[size_t(a)] = 1;
  }
  std::vector<int64_t>& shape = dims(0);
  shape.clear();
  size_t from = 0;
  for (size_t k = 0; k < r; ++k) shape.push_back(added[k] ? 1 : x.shape[from++]);
  return copy_reshaped(n, x, v[size_t(n.out)], shape);
}

St shape_of(const Node& n, std::vector<Tensor>& v) {
  const std::vector<int64_t>& of = v[size_t(n.in[0])].shape;
  Tensor& o = v[size_t(n.out)];
  if (St s = shape_ints(n, o, dims_of({int64_t(of.size())}), DType::Int64); !s) return s;
  o.i = of;
  return Unit{};
}

// Converts without the undefined behaviour C++ has for floats out of range. The bound is 2^63, the
// first value that no longer fits, hence >=. Other values are cut towards zero, so -2.9 gives -2.
int64_t saturate(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 9.2233720368547758e18f) return INT64_MAX;
  if (f <= -9.2233720368547758e18f) return INT64_MIN;
  return int64_t(f);
}

St cast(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  Tensor& o = v[size_t(n.out)];
  if (n.to == DType::Float) {
    if (St s = shape_float(n, o, x.shape); !s) return s;
    if (x.is_float()) std::copy(x.f.begin(), x.f.end(), o.f.begin());
    else for (size_t k = 0; k < x.i.size(); ++k) o.f[k] = float(x.i[k]);
    return Unit{};
  }
  if (St s = shape_ints(n, o, x.shape, n.to); !s) return s;
  for (size_t k = 0; k < size_t(x.size()); ++k) {
    int64_t val = x.is_float() ? saturate(x.f[k]) : x.i[k];
    // Int32 keeps the low 32 bits and extends their sign back to 64, so the integer 3000000000
    // becomes -1294967296.
    if (n.to == DType::Int32) val = int64_t(int32_t(uint32_t(uint64_t(val))));
    o.i[k] = val;
  }
  return Unit{};
}

St int_list(const Node& n, const std::vector<Tensor>& v, size_t input, std::vector<int64_t>& out) {
  if (n.in[input] < 0) return fail(n, "needs starts and ends");
  const Tensor& t = v[size_t(n.in[input])];
  if (t.is_float() || t.shape.size() != 1) return fail(n, "starts, ends, axes and steps must be lists of integers");
  out = t.i;
  return Unit{};
}

St slice(const Node& n, std::vector<Tensor>& v) {
  const Tensor& x = v[size_t(n.in[0])];
  const size_t r = x.shape.size();
  if (r > 16) return fail(n, "more than 16 dimensions");
  std::vector<int64_t>& starts = dims(1);
  std::vector<int64_t>& ends = dims(2);
  std::vector<int64_t>& axes = dims(3);
  std::vector<int64_t>& steps = dims(4);
  // Lists given as attributes are the starting point; a node with more than one input takes starts
  // and ends from its inputs instead. Without axes the lists apply to the leading dimensions in
  // order.
  starts = n.ints;
  ends = n.ends;
  axes = n.axes;
  steps.clear();
  bool have_axes = n.has_ints;
  if (n.in.size() > 1) {
    if (n.in.size() < 3) return fail(n, "needs starts and ends");
    if (St s = int_list(n, v, 1, starts); !s) return s;
    if (St s = int_list(n, v, 2, ends); !s) return s;
    have_axes = n.in.size() > 3 && n.in[3] >= 0;
    if (have_axes)
      if (St s = int_list(n, v, 3, axes); !s) return s;
    if (n.in.size() > 4 && n.in[4] >= 0)
      if (St s = int_list(n, v, 4, steps); !s) return s;
  }
  if (starts.size() != ends.size() || (have_axes && axes.size() != starts.size()) || (!steps.empty() && steps.size() != starts.size()))
    return fail(n, "starts, ends, axes and steps of different lengths");
  if (!have_axes) {
    axes.clear();
    for (size_t k = 0; k < starts.size(); ++k) axes.push_back(int64_t(k));
  }
  std::vector<int64_t>& begin = dims(5);
  std::vector<int64_t>& shape = dims(0);
  begin.assign(r, 0);
  shape = x.shape;
  std::vector<char>& seen = flags(r);
  for (size_t k = 0; k < axes.size(); ++k) {
    int64_t a = axes[k];
    if (!normalise_axis(a, r) || seen[size_t(a)]) return fail(n, "axes out of range or repeated");
    seen[size_t(a)] = 1;
    if (!steps.empty() && steps[k] != 1) return fail(n, "steps other than 1 are not supported");
    const int64_t d = x.shape[size_t(a)];
    int64_t s = starts[k], e = ends[k];
    // Negative bounds count from the end, and both are cut to the dimension. With d = 10, start -3
    // and end INT64_MAX become 7 and 10, so three elements stay. An end before the start leaves an
    // empty dimension.
    if (s < 0) s = s < -d ? 0 : s + d;
    if (e < 0) e = e < -d ? 0 : e + d;
    s = std::min(s, d);
    e = std::min(e, d);
    begin[size_t(a)] = s;
    shape[size_t(a)] = std::max<int64_t>(e - s, 0);
  }
  Tensor& o = v[size_t(n.out)];
  if (St s = x.is_float() ? shape_float(n, o, shape) : shape_ints(n, o, shape, x.type); !s) return s;
  const int64_t total = o.size();
  // An empty result has to leave here: begin may then equal the dimension itself, and an inner
  // length of 0 would never advance the loop.
  if (total == 0) return Unit{};
  if (r == 0) {
    o.f = x.f;
    o.i = x.i;
    return Unit{};
  }
  int64_t stride[16];
  int64_t acc = 1;
  for (size_t k = r; k-- > 0;) {
    stride[k] = acc;
    acc *= x.shape[k];
  }
  int64_t idx[16] = {};
  int64_t off = 0;
  // off starts at the first kept element. Cutting rows 1 to 2 and columns 2 to 4 from a [4,5]
  // tensor gives strides [5,1] and off = 1 * 5 + 2 = 7; the copies take elements 7 to 9, then 12
  // to 14. The last dimension has stride 1, so each row is one contiguous copy.
  for (size_t k = 0; k < r; ++k) off += begin[k] * stride[k];
  const int64_t inner = shape[r - 1];
  for (int64_t base = 0; base < total; base += inner) {
    if (x.is_float()) std::copy_n(x.f.begin() + off, inner, o.f.begin() + base);
    else std::copy_n(x.i.begin() + off, inner, o.i.begin() + base);
    for (size_t k = r - 1; k-- > 0;) {
      off += stride[k];
      if (++idx[k] < shape[k]) break;
      off -= stride[k] * shape[k];
      idx[k] = 0;
    }
  }
  return Unit{};
}

St concat(const Node& n, std::vector<Tensor>& v) {
  const Tensor& first = v[size_t(n.in[0])];
  const size_t r = first.shape.size();
  int64_t axis = n.axis;
  if (!normalise_axis(axis, r)) return fail(n, "axis out of range for " + shape_text(first.shape));
  std::vector<int64_t>& shape = dims(0);
  shape = first.shape;
  shape[size_t(axis)] = 0;
  for (int slot : n.in) {
    if (slot < 0) return fail(n, "an omitted input");
    const Tensor& t = v[size_t(slot)];
    if (t.type != first.type || t.shape.size() != r) return fail(n, "inputs of different types or ranks");
    for (size_t k = 0; k < r; ++k)
      if (int64_t(k) != axis && t.shape[k] != first.shape[k]) return fail(n, "inputs " + shape_text(first.shape) + " and " + shape_text(t.shape) + " do not fit");
    shape[size_t(axis)] += t.shape[size_t(axis)];
    // Testing after each addition keeps the running sum bounded however many inputs there are; the
    // size of the whole result is checked when the output is shaped.
    if (shape[size_t(axis)] > kMaxElements) return fail(n, "the result is too large");
  }
  Tensor& o = v[size_t(n.out)];
  // Sizing and filling the output would overwrite an input that is the same tensor before it has
  // been copied.
  for (int slot : n.in)
    if (&v[size_t(slot)] == &o) return fail(n, "reads its own result");
  if (St s = first.is_float() ? shape_float(n, o, shape) : shape_ints(n, o, shape, first.type); !s) return s;
  const int64_t outer = product(shape, 0, size_t(axis)), inner = product(shape, size_t(axis) + 1, r);
  int64_t at = 0;
  // The output is made of outer rows, each holding one chunk per input. Joining [2,3] and [2,2]
  // along axis 1 gives rows of 5: the first input fills places 0 to 2 of each row, the second,
  // with at = 3, places 3 and 4.
  const int64_t row = shape[size_t(axis)] * inner;
  for (int slot : n.in) {
    const Tensor& t = v[size_t(slot)];
    const int64_t chunk = t.shape[size_t(axis)] * inner;
    for (int64_t p = 0; p < outer; ++p) {
      if (t.is_float()) std::copy_n(t.f.begin() + p * chunk, chunk, o.f.begin() + p * row + at);
      else std::copy_n(t.i.begin() + p * chunk, chunk, o.i.begin() + p * row + at);
    }
    at += chunk;
  }
  return Unit{};
}

}  // namespace

// The inputs must already hold their values, and the slot numbers must be in range, since they
// index v directly. Kernels keep references into v while they write the output, so v must not be
// resized during the call. A kernel that fails may leave its output sized but unfilled.
Status<std::string> run_node(const Node& n, std::vector<Tensor>& v, std::vector<float>& scratch) {
  switch (n.op) {
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Pow:
      return binary(n, v[size_t(n.in[0])], v[size_t(n.in[1])], v[size_t(n.out)]);
    case Op::Relu: case Op::Sigmoid: case Op::HardSigmoid: case Op::HardSwish: case Op::Sqrt: case Op::Clip:
      return unary(n, v);
    case Op::Conv: return conv(n, v, scratch);
    case Op::BatchNorm: return batch_norm(n, v);
    case Op::AveragePool: return average_pool(n, v);
    case Op::GlobalAveragePool: return global_average_pool(n, v);
    case Op::MatMul: return matmul(n, v);
    case Op::Softmax: return softmax(n, v);
    case Op::ReduceMean: return reduce_mean(n, v);
    case Op::Reshape: return reshape(n, v);
    case Op::Transpose: return transpose(n, v);
    case Op::Squeeze: return squeeze(n, v);
    case Op::Unsqueeze: return unsqueeze(n, v);
    case Op::Shape: return shape_of(n, v);
    case Op::Cast: return cast(n, v);
    case Op::Slice: return slice(n, v);
    case Op::Concat: return concat(n, v);
  }
  // The switch has no default, so a compiler can warn when a new Op has no case; a value outside
  // the enumeration ends here.
  return make_error(std::string("unknown operator"));
}

}  // namespace tavrin::onnx
