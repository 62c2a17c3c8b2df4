// Starting, running and ending a cached script allocates nothing: the code is
// read in place, values live on the shared stack, arguments in cmdargs.
#include <atomic>
#include <cstdlib>
#include <new>

#include "script_fixture.h"

namespace {
std::atomic<int64_t> allocations{0};
}  // namespace

void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc, so free is the right
// release; the optimiser cannot see that and would warn at every inlined delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

class AllocationTest : public ScriptTest {};

TEST_F(AllocationTest, CachedScriptsRunWithoutAllocating) {
  write("script 1 locals 3 args 2 (do (for &l2 1 50 1 (do (+= &g0 (+ l0 l1)) (if (> g0 1000) (then (:= &g1 1)))))"
        " (while (< g2 20) (do (+= &g2 1) (if (== (mod g2 3) 0) (then (continue 1))))) (:= &g3 (call 2 g2))) end "
        "script 2 locals 1 args 1 (do (cmd 1 0) (exitreturn (* l0 2))) end");
  // The first run loads both scripts and grows the stack.
  ASSERT_EQ(start(1, {1, 2}), START_STARTED);
  run();
  ASSERT_EQ(global[3], 40);
  const int64_t before = allocations.load();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(start_script_instance(1, nowscript + 1, true, "test", 0), START_STARTED);
    set_script_argument(0, 1);
    set_script_argument(1, 2);
    while (nowscript >= 0) script_scheduler();
  }
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_TRUE(g_scripterrs.empty());
}

}  // namespace
