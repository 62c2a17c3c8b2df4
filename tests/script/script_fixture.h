// Shared set-up of the interpreter tests: a fresh temporary folder with the
// scripts assembled from source, the interpreter state reset, script errors
// recorded instead of shown, and a node budget so a looping script fails
// instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"
#include "script/timers.h"
// The assembler is compiled into each test program that uses this fixture.
#include "tools/scriptasm/scriptasm.cpp"

inline std::vector<std::string> g_scripterrs;
inline void record_scripterr(std::string_view message) { g_scripterrs.emplace_back(message); }

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::current_path() /
              (std::string("scripts_") + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    tempfolder = folder_;
    workfolder = folder_;
    abort_scripts_flush_cache();
    clear_script_requests();
    for (int32_t& g : global) g = 0;
    for (int32_t& w : gen) w = 0;
    for (ScriptTimer& t : scripttimers) t = ScriptTimer{};
    clear_script_strings();
    scripthooks = ScriptHooks{};
    debughookbits = 0;
    wantimmediate = 0;
    g_scripterrs.clear();
    scripterr_display = record_scripterr;
    script_node_budget = 2000000;
  }
  void TearDown() override {
    abort_scripts_flush_cache();
    scripterr_display = scripterr_show_box;
    script_node_budget = 0;
  }

  // Assembles source into the folder; fails the test on an assembly error.
  void write(const std::string& source) {
    const scriptasm::Assembly assembly = scriptasm::assemble(source);
    ASSERT_TRUE(assembly.ok) << assembly.error;
    std::string error;
    ASSERT_TRUE(scriptasm::write_script_files(assembly, folder_, &error)) << error;
  }
  // Starts script id as an event would (suspending the running one).
  int32_t start(int32_t id, std::vector<int32_t> args = {}) {
    const int32_t result = start_script_instance(id, nowscript + 1, true, "test", 0);
    if (result == START_STARTED)
      for (size_t i = 0; i < args.size(); ++i) set_script_argument(static_cast<int32_t>(i), args[i]);
    return result;
  }
  // Runs scheduler passes until no script is left (at most `passes`); the passes taken.
  int32_t run(int32_t passes = 50) {
    int32_t n = 0;
    while (nowscript >= 0 && n < passes) {
      script_scheduler();
      ++n;
    }
    return n;
  }
  // write + start script 1 + run.
  void run_program(const std::string& source, std::vector<int32_t> args = {}) {
    write(source);
    ASSERT_EQ(start(1, args), START_STARTED);
    run();
  }

  std::filesystem::path folder_;
};
