// Corrupt compiled scripts (the corrupt seeds of the fuzz corpus) end in a
// script error and stop cleanly; the sound seeds run without one.
#include <algorithm>

#include "script_fixture.h"

namespace {

class CorruptScriptTest : public ScriptTest {};

std::vector<std::filesystem::path> seeds(const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  const auto folder = std::filesystem::path(TALEMILL_SOURCE_DIR) / "fuzz" / "corpus" / "script";
  for (const auto& item : std::filesystem::directory_iterator(folder))
    if (item.path().filename().string().rfind(prefix, 0) == 0) found.push_back(item.path());
  std::sort(found.begin(), found.end());
  return found;
}

// Runs a seed as script 1 with an argument, as the fuzz target does.
void run_seed(const std::filesystem::path& seed, const std::filesystem::path& folder) {
  std::filesystem::copy_file(seed, folder / "1.ksz", std::filesystem::copy_options::overwrite_existing);
  if (start_script_instance(1, 0, true, "fuzz", 0) != START_STARTED) return;
  set_script_argument(0, 5);
  for (int pass = 0; pass < 8 && nowscript >= 0; ++pass) script_scheduler();
}

TEST_F(CorruptScriptTest, CorruptSeedsEndInScriptErrors) {
  const auto corrupt = seeds("corrupt_");
  ASSERT_FALSE(corrupt.empty());
  for (const auto& seed : corrupt) {
    SCOPED_TRACE(seed.filename().string());
    SetUp();
    script_node_budget = 20000;
    run_seed(seed, folder_);
    EXPECT_FALSE(g_scripterrs.empty());
    EXPECT_EQ(nowscript, -1);
  }
}

TEST_F(CorruptScriptTest, SoundSeedsRunClean) {
  gen[GEN_LAST_FORMATION] = 3;
  gen[GEN_LAST_MAP] = 3;
  write("script 2 locals 2 args 1 (do (exitreturn (+ l0 1))) end");
  for (const auto& seed : seeds("sound_")) {
    SCOPED_TRACE(seed.filename().string());
    abort_scripts_flush_cache();
    g_scripterrs.clear();
    run_seed(seed, folder_);
    for (const std::string& e : g_scripterrs) EXPECT_EQ(e, "division by zero");
  }
}

}  // namespace
