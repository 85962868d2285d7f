// Fixing the input, the optimisations done once at load, and the plan that runs the nodes over
// a small set of reused buffers.
#include <cmath>

#include "onnx/graph.h"

namespace tavrin::onnx {

// In a run, in and out of each node index buffers rather than graph slots, so run_node can work on
// the reused buffers just as it works on g.values while folding. A negative input marks one that
// is absent and is never used as an index.
struct PlanState {
  std::vector<Node> nodes;      // in and out refer to buffers
  std::vector<Tensor> buffers;  // constants first, then the reused working buffers
  std::vector<float> scratch;
  int input = -1;
  std::vector<int> outputs;
  // A negative size is an open dimension, which run_plan accepts at any size above zero. An empty
  // list turns that check off.
  std::vector<Dim> input_dims;
};

// PlanState is complete only from here on, so the members that may have to destroy one are defined
// below it and not in the header.
Plan::Plan() = default;
Plan::Plan(Plan&&) noexcept = default;
Plan& Plan::operator=(Plan&&) noexcept = default;
Plan::~Plan() = default;

namespace {

using Error = Err<std::string>;

Error fail(std::string text) { return make_error(std::move(text)); }

// Counts reads, not readers: a node that takes the same value twice adds 2.
std::vector<int> consumer_counts(const Graph& g) {
  std::vector<int> count(g.values.size(), 0);
  for (const Node& n : g.nodes)
    for (int s : n.in)
      if (s >= 0) ++count[size_t(s)];
  // The passes fuse only across a count of exactly 1. An output that one node also reads counts
  // 1001, so it keeps its own producer.
  for (int s : g.outputs) count[size_t(s)] += 1000;  // never fused away
  return count;
}

bool is_const(const Graph& g, int slot) { return slot >= 0 && g.constant[size_t(slot)]; }

// The constant `slot` as a single float, if it is one.
bool const_scalar(const Graph& g, int slot, float& value) {
  if (!is_const(g, slot)) return false;
  const Tensor& t = g.values[size_t(slot)];
  if (!t.is_float() || t.f.size() != 1) return false;
  value = t.f[0];
  return true;
}

// The constant `slot` as one value or one value per channel of a [N, C, H, W] result.
bool const_per_channel(const Graph& g, int slot, int64_t channels, std::vector<float>& values) {
  if (!is_const(g, slot)) return false;
  const Tensor& t = g.values[size_t(slot)];
  // The rank limit also keeps 4 - rank below from wrapping around, as both are unsigned.
  if (!t.is_float() || t.shape.size() > 4) return false;
  if (t.f.size() == 1) {
    values = t.f;
    return true;
  }
  // Right-aligned against [N, C, H, W]: channel dimension C, every other 1.
  std::vector<int64_t> s(4 - t.shape.size(), 1);
  // With 40 channels, [40, 1, 1] becomes [1, 40, 1, 1] and passes. A plain [40] becomes [1, 1, 1,
  // 40], which would run along the width, and is refused.
  s.insert(s.end(), t.shape.begin(), t.shape.end());
  if (s[0] != 1 || s[1] != channels || s[2] != 1 || s[3] != 1) return false;
  values = t.f;
  return true;
}

Status<std::string> fold_constants(Graph& g) {
  std::vector<float> scratch;
  std::vector<Node> kept;
  int64_t folded = 0;
  for (Node& n : g.nodes) {
    bool all = true;
    for (int s : n.in)
      if (s >= 0 && !g.constant[size_t(s)]) all = false;
    if (!all) {
      kept.push_back(std::move(n));
      continue;
    }
    Status<std::string> ran = run_node(n, g.values, scratch);
    if (!ran) return fail(ran.error());
    // The limit covers the sum of all folded results, including intermediate ones that only feed
    // another folded node.
    folded += g.values[size_t(n.out)].size();
    if (folded > kMaxElements) return fail("the folded constants are too large");
    g.constant[size_t(n.out)] = 1;
  }
  g.nodes = std::move(kept);
  return Unit{};
}

// x * clip(x + 3, 0, 6) / 6, written out in four nodes, becomes one HardSwish.
void find_hard_swish(Graph& g) {
  std::vector<int> uses = consumer_counts(g);
  std::vector<int> producer(g.values.size(), -1);
  // Values that no node produces, such as constants and the input, keep -1 and end a match.
  for (size_t k = 0; k < g.nodes.size(); ++k) producer[size_t(g.nodes[k].out)] = int(k);
  // Nodes are only marked here and removed at the end, so the indices in producer stay valid
  // during the search.
  std::vector<char> dead(g.nodes.size(), 0);
  for (size_t k = 0; k < g.nodes.size(); ++k) {
    Node& div = g.nodes[k];
    float c = 0.0f;
    if (div.op != Op::Div || !const_scalar(g, div.in[1], c) || c != 6.0f) continue;
    const int mi = producer[size_t(div.in[0])];
    // Each intermediate result disappears with the rewrite, so it may have no reader but the next
    // node of the pattern. The same test follows for the results of Clip and Add.
    if (mi < 0 || g.nodes[size_t(mi)].op != Op::Mul || uses[size_t(div.in[0])] != 1) continue;
    const Node& mul = g.nodes[size_t(mi)];
    // Either operand of the Mul can be x, so both orders are tried.
    for (int side = 0; side < 2; ++side) {
      const int x = mul.in[size_t(side)], clipped = mul.in[size_t(1 - side)];
      const int ci = producer[size_t(clipped)];
      if (ci < 0 || uses[size_t(clipped)] != 1) continue;
      const Node& clip = g.nodes[size_t(ci)];
      if (clip.op != Op::Clip || clip.in.size() != 1 || clip.lo != 0.0f || clip.hi != 6.0f) continue;
      const int ai = producer[size_t(clip.in[0])];
      if (ai < 0 || uses[size_t(clip.in[0])] != 1) continue;
      const Node& add = g.nodes[size_t(ai)];
      float three = 0.0f;
      if (add.op != Op::Add) continue;
      // The Add must read the very slot that the Mul reads as x, with the constant 3 on either
      // side.
      const bool match = (add.in[0] == x && const_scalar(g, add.in[1], three)) ||
                         (add.in[1] == x && const_scalar(g, add.in[0], three));
      if (!match || three != 3.0f) continue;
      dead[size_t(mi)] = dead[size_t(ci)] = dead[size_t(ai)] = 1;
      // The Div is rewritten in place and keeps its output slot, so its readers need no change.
      // For x = 1 the four nodes gave 1 * 4 / 6, about 0.667, and HardSwish gives the same.
      div.op = Op::HardSwish;
      div.op_name = "HardSwish";
      div.in = {x};
      break;
    }
  }
  std::vector<Node> kept;
  for (size_t k = 0; k < g.nodes.size(); ++k)
    if (!dead[k]) kept.push_back(std::move(g.nodes[k]));
  g.nodes = std::move(kept);
}

// Folds a following BatchNormalization into the weights and bias of a convolution.
bool fold_batch_norm(Graph& g, Node& conv, Node& bn) {
  if (!is_const(g, conv.in[1]) || (conv.in.size() > 2 && conv.in[2] >= 0 && !is_const(g, conv.in[2]))) return false;
  for (size_t k = 1; k < 5; ++k)
    if (!is_const(g, bn.in[k])) return false;
  const Tensor& w = g.values[size_t(conv.in[1])];
  if (!w.is_float() || w.shape.size() != 4 || w.shape[0] == 0) return false;
  const int64_t M = w.shape[0];
  // Weights per output channel: a [16, 3, 3, 3] kernel has 432 values, so 27 belong to each
  // channel.
  const size_t per = w.f.size() / size_t(M);
  for (size_t k = 1; k < 5; ++k) {
    const Tensor& p = g.values[size_t(bn.in[k])];
    if (!p.is_float() || p.f.size() != size_t(M)) return false;
  }
  const bool has_bias = conv.in.size() > 2 && conv.in[2] >= 0;
  if (has_bias) {
    const Tensor& b = g.values[size_t(conv.in[2])];
    if (!b.is_float() || b.f.size() != size_t(M)) return false;
  }
  // New constants, so that weights shared by several nodes stay as they were.
  Tensor nw = w;
  Tensor nb = float_tensor({M}, std::vector<float>(size_t(M), 0.0f));
  const auto& scale = g.values[size_t(bn.in[1])].f;
  const auto& shift = g.values[size_t(bn.in[2])].f;
  const auto& mean = g.values[size_t(bn.in[3])].f;
  const auto& var = g.values[size_t(bn.in[4])].f;
  // The normalisation computes (y - mean) * a + shift on the convolution's result y, so the
  // weights take the factor a and the rest goes into the bias. With scale 3, variance 4 and eps 0,
  // a is 1.5; a bias of 1, mean 3 and shift 5 then give (1 - 3) * 1.5 + 5 = 2.
  for (int64_t m = 0; m < M; ++m) {
    const float a = scale[size_t(m)] / std::sqrt(var[size_t(m)] + bn.eps);
    for (size_t j = 0; j < per; ++j) nw.f[size_t(m) * per + j] *= a;
    const float b0 = has_bias ? g.values[size_t(conv.in[2])].f[size_t(m)] : 0.0f;
    nb.f[size_t(m)] = (b0 - mean[size_t(m)]) * a + shift[size_t(m)];
  }
  // values, constant and names must grow together, as one slot indexes all three. The push_back
  // can move g.values, which leaves w, scale, shift, mean and var dangling, so nothing may read
  // them after the first call.
  auto add_const = [&](Tensor t) {
    g.values.push_back(std::move(t));
    g.constant.push_back(1);
    g.names.emplace_back();
    return int(g.values.size()) - 1;
  };
  const int wslot = add_const(std::move(nw));
  const int bslot = add_const(std::move(nb));
  conv.in = {conv.in[0], wslot, bslot};
  conv.out = bn.out;
  return true;
}

// What a node following a convolution adds to its tail, if it can be fused.
bool tail_step(const Graph& g, const Node& u, int from, int64_t channels, TailStep& step) {
  switch (u.op) {
    case Op::Relu: step.kind = TailStep::Relu; return true;
    case Op::HardSwish: step.kind = TailStep::HardSwish; return true;
    case Op::Sigmoid: step.kind = TailStep::Sigmoid; return true;
    case Op::HardSigmoid:
      step.kind = TailStep::HardSigmoid;
      step.a = u.alpha;
      step.b = u.beta;
      return true;
    case Op::Clip:
      // lo and hi are used only when the Clip has no inputs beyond its data.
      if (u.in.size() != 1) return false;
      step.kind = TailStep::Clip;
      step.a = u.lo;
      step.b = u.hi;
      return true;
    case Op::Mul:
    case Op::Add: {
      const int other = u.in[0] == from ? u.in[1] : u.in[0];
      // When both operands are the convolution's result, as in x * x, there is no constant to fold
      // and the node stays.
      if (other == from || !const_per_channel(g, other, channels, step.values)) return false;
      step.kind = u.op == Op::Mul ? TailStep::Scale : TailStep::Shift;
      return true;
    }
    case Op::Sub:
      // Only result minus constant is a shift, here by the negated constant; constant minus result
      // would also flip the sign of the result.
      if (u.in[0] != from || u.in[1] == from || !const_per_channel(g, u.in[1], channels, step.values)) return false;
      for (float& v : step.values) v = -v;
      step.kind = TailStep::Shift;
      return true;
    default:
      return false;
  }
}

void fuse_into_convolutions(Graph& g) {
  // Fusing a node into the convolution before it leaves every other count as it was: the
  // fused node's result becomes the convolution's, with the same readers.
  const std::vector<int> uses = consumer_counts(g);
  // Holds the last reader of each value, which is the sole one only where uses is 1; the loop
  // below checks that first.
  std::vector<int> consumer(g.values.size(), -1);
  for (size_t k = 0; k < g.nodes.size(); ++k)
    for (int s : g.nodes[k].in)
      if (s >= 0) consumer[size_t(s)] = int(k);
  std::vector<char> dead(g.nodes.size(), 0);
  for (size_t k = 0; k < g.nodes.size(); ++k) {
    Node& conv = g.nodes[k];
    if (dead[k] || conv.op != Op::Conv || !is_const(g, conv.in[1])) continue;
    if (g.values[size_t(conv.in[1])].shape.size() != 4) continue;
    const int64_t channels = g.values[size_t(conv.in[1])].shape[0];
    // Each absorbed node hands its output slot to the convolution, so the loop goes on from there:
    // in Conv, BatchNorm, Relu the first round changes the weights and the second adds Relu to the
    // tail.
    while (uses[size_t(conv.out)] == 1) {
      const int ui = consumer[size_t(conv.out)];
      if (ui < 0 || dead[size_t(ui)]) break;
      Node& u = g.nodes[size_t(ui)];
      // A normalisation can go into the weights only while the tail is empty, since the tail
      // applies after them.
      if (u.op == Op::BatchNorm && conv.tail.empty() && u.in[0] == conv.out) {
        if (!fold_batch_norm(g, conv, u)) break;
      } else {
        TailStep step;
        if (!tail_step(g, u, conv.out, channels, step)) break;
        conv.tail.push_back(std::move(step));
        conv.out = u.out;
      }
      // The convolution now yields this result at its own, earlier place in the order. That works
      // because everything else the absorbed node read is constant.
      dead[size_t(ui)] = 1;
    }
  }
  std::vector<Node> kept;
  for (size_t k = 0; k < g.nodes.size(); ++k)
    if (!dead[k]) kept.push_back(std::move(g.nodes[k]));
  g.nodes = std::move(kept);
}

// Drops nodes whose results reach no output.
void drop_unused(Graph& g) {
  std::vector<char> needed(g.values.size(), 0);
  for (int s : g.outputs) needed[size_t(s)] = 1;
  std::vector<char> keep(g.nodes.size(), 0);
  // Going backwards, a node's readers are judged before the node itself, so one pass also drops
  // chains that lead nowhere.
  for (size_t k = g.nodes.size(); k-- > 0;) {
    if (!needed[size_t(g.nodes[k].out)]) continue;
    keep[k] = 1;
    for (int s : g.nodes[k].in)
      if (s >= 0) needed[size_t(s)] = 1;
  }
  std::vector<Node> kept;
  for (size_t k = 0; k < g.nodes.size(); ++k)
    if (keep[k]) kept.push_back(std::move(g.nodes[k]));
  g.nodes = std::move(kept);
}

}  // namespace

Status<std::string> fix_input(Model& model, const std::vector<Dim>& dims) {
  Graph& g = *model.graph;
  if (!g.input_is_float) return fail("input 0 is not of 32-bit floats");
  if (!g.input_dims.empty() && g.input_dims.size() != dims.size())
    return fail("input 0 has " + std::to_string(g.input_dims.size()) + " dimensions, not " + std::to_string(dims.size()));
  // An open dimension may be fixed or stay open, but a fixed one can be neither changed nor
  // reopened. input_dims is replaced only once every dimension has passed.
  for (size_t k = 0; k < dims.size() && k < g.input_dims.size(); ++k) {
    const int64_t declared = g.input_dims[k].size;
    if (declared >= 0 && dims[k].size >= 0 && declared != dims[k].size)
      return fail("dimension " + std::to_string(k) + " of input 0 is " + std::to_string(declared) + ", not " + std::to_string(dims[k].size));
    if (declared >= 0 && dims[k].size < 0)
      return fail("dimension " + std::to_string(k) + " of input 0 is fixed to " + std::to_string(declared) + ", not open as " + dims[k].symbol);
  }
  g.input_dims = dims;
  return Unit{};
}

// The order matters: x has two readers, Add and Mul, until find_hard_swish leaves one, and only
// then can the HardSwish join a convolution's tail.
Status<std::string> optimise(Model& model) {
  Graph& g = *model.graph;
  if (Status<std::string> s = fold_constants(g); !s) return s;
  find_hard_swish(g);
  fuse_into_convolutions(g);
  drop_unused(g);
  return Unit{};
}

// Moves tensors and nodes out of the model, so the model is spent even when this fails.
Result<Plan, std::string> make_plan(Model&& model) {
  Graph& g = *model.graph;
  auto st = std::make_unique<PlanState>();
  st->input_dims = g.input_dims;
  // Constants and the input keep their own buffers; every other value takes a working buffer
  // that is free again after the value's last reader.
  std::vector<int> buffer_of(g.values.size(), -1);
  std::vector<char> used(g.values.size(), 0);
  for (const Node& n : g.nodes)
    for (int s : n.in)
      if (s >= 0) used[size_t(s)] = 1;
  for (int s : g.outputs) used[size_t(s)] = 1;
  for (size_t s = 0; s < g.values.size(); ++s) {
    // Constants without a reader, such as weights replaced by fold_batch_norm, are left behind.
    // The input gets a buffer even if unread, because run_plan writes to it.
    if ((g.constant[s] && used[s]) || int(s) == g.input) {
      buffer_of[s] = int(st->buffers.size());
      st->buffers.push_back(std::move(g.values[s]));
    }
  }
  st->input = buffer_of[size_t(g.input)];
  std::vector<int> last_use(g.values.size(), -1);
  for (size_t k = 0; k < g.nodes.size(); ++k)
    for (int s : g.nodes[k].in)
      if (s >= 0) last_use[size_t(s)] = int(k);
  // One past the last node index, so an output's buffer is never handed on during a run.
  for (int s : g.outputs) last_use[size_t(s)] = int(g.nodes.size());
  std::vector<int> free_buffers;
  for (size_t k = 0; k < g.nodes.size(); ++k) {
    Node n = std::move(g.nodes[k]);
    // n.in is about to be rewritten to buffers, while the release below still needs the slots.
    const std::vector<int> slots = n.in;
    const int out_slot = n.out;
    for (int& s : n.in) {
      if (s < 0) continue;
      if (buffer_of[size_t(s)] < 0) return fail("value '" + g.names[size_t(s)] + "' is read before it is produced");
      s = buffer_of[size_t(s)];
    }
    // The output buffer is taken before the inputs are released, so a node never writes into a
    // buffer it reads. In a plain chain the first result takes buffer A, the second B, and the
    // third A again.
    int out;
    if (!free_buffers.empty()) {
      out = free_buffers.back();
      free_buffers.pop_back();
    } else {
      out = int(st->buffers.size());
      st->buffers.emplace_back();
    }
    buffer_of[size_t(out_slot)] = out;
    for (int s : slots)
      if (s >= 0 && last_use[size_t(s)] == int(k) && !g.constant[size_t(s)] && s != g.input) {
        free_buffers.push_back(buffer_of[size_t(s)]);
        last_use[size_t(s)] = -2;  // a value read twice by this node is freed once
      }
    if (last_use[size_t(out_slot)] == -1) free_buffers.push_back(out);  // read by no one
    n.out = out;
    st->nodes.push_back(std::move(n));
  }
  for (int s : g.outputs) {
    if (buffer_of[size_t(s)] < 0) return fail("output '" + g.names[size_t(s)] + "' is produced by no node");
    st->outputs.push_back(buffer_of[size_t(s)]);
  }
  Plan plan;
  plan.state = std::move(st);
  return plan;
}

// Runs share the plan's buffers and scratch, so one plan must not run twice at the same time.
// After an error the outputs may be stale or incomplete.
Status<std::string> run_plan(Plan& plan, const Tensor& input) {
  PlanState& st = *plan.state;
  if (!input.is_float()) return fail("the input is not of 32-bit floats");
  if (element_count(input.shape) != std::optional<int64_t>(input.size()))
    return fail("the input's data does not fit its shape " + shape_text(input.shape));
  if (!st.input_dims.empty()) {
    bool fits = input.shape.size() == st.input_dims.size();
    for (size_t k = 0; fits && k < input.shape.size(); ++k)
      fits = st.input_dims[k].size < 0 ? input.shape[k] > 0 : input.shape[k] == st.input_dims[k].size;
    if (!fits) return fail("the input " + shape_text(input.shape) + " does not fit the model's input");
  }
  Tensor& in = st.buffers[size_t(st.input)];
  in.type = DType::Float;
  in.shape = input.shape;
  // Copies the caller's data into the existing buffer, which reuses its capacity from earlier
  // runs.
  in.f.assign(input.f.begin(), input.f.end());
  for (const Node& n : st.nodes)
    if (Status<std::string> s = run_node(n, st.buffers, st.scratch); !s) return s;
  return Unit{};
}

size_t output_count(const Plan& plan) { return plan.state->outputs.size(); }

// The reference points into the plan's own buffers, so the next run_plan overwrites it. The index
// is not checked and must be below output_count.
const Tensor& plan_output(const Plan& plan, size_t index) {
  return plan.state->buffers[size_t(plan.state->outputs[index])];
}

size_t plan_node_count(const Plan& plan) { return plan.state->nodes.size(); }

}  // namespace tavrin::onnx
