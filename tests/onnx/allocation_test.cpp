// Once warmed, a run of the real network allocates nothing: every buffer is kept by the plan,
// also when a narrower line follows a wider one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "onnx/engine.h"
#include "support/test_models.h"

namespace {
// Atomic because the operators below serve the whole program and may be called from several
// threads. Counting starts off, so allocations outside a measured run are not counted.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces the global operator for the whole test program. malloc may answer a size of zero with
// null, which would read here as out of memory, so one byte is asked for instead.
void* operator new(size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
// The memory comes from malloc above, so each of these forms of delete has to return it with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace tavrin::onnx {
namespace {

Tensor line(int64_t width) {
  std::vector<float> pixels(size_t(3 * 48 * width), 1.0f);
  for (size_t k = 0; k < pixels.size(); k += 5) pixels[k] = -1.0f;
  return float_tensor({1, 3, 48, width}, std::move(pixels));
}

TEST(Allocation, AWarmedPlanRunsWithoutAllocating) {
  use_one_thread();
  Result<Model, std::string> model = read_model_file(test::real_recognition_model());
  ASSERT_TRUE(model.ok()) << model.error() << " (run scripts/install-deps)";
  ASSERT_TRUE(fix_input(*model, {{1, {}}, {3, {}}, {48, {}}, {-1, "W"}}).ok());
  ASSERT_TRUE(optimise(*model).ok());
  Result<Plan, std::string> plan = make_plan(std::move(*model));
  ASSERT_TRUE(plan.ok()) << plan.error();
  const Tensor wide = line(320), narrow = line(160);
  ASSERT_TRUE(run_plan(*plan, wide).ok());  // warms every buffer
  // The second wide run shows that the narrow one did not give up the larger buffers.
  for (const Tensor* input : {&wide, &narrow, &wide}) {
    g_allocations = 0;
    g_counting = true;
    // The outcome is kept and checked after counting stops, so nothing the assertions allocate is
    // counted.
    const bool ok = run_plan(*plan, *input).ok();
    g_counting = false;
    ASSERT_TRUE(ok);
    EXPECT_EQ(g_allocations.load(), 0) << "width " << input->shape[3];
  }
}

}  // namespace
}  // namespace tavrin::onnx
