// Script commands run inside a loaded fixture game: the game is loaded and a
// new game started as the title loop does, then test scripts are assembled
// into the temporary folder and run through the scheduler. Script errors are
// recorded instead of shown, and a node budget keeps a looping script from
// hanging.
#pragma once

#include <string>
#include <vector>

#include "tests/game/playfixture.h"
#include "tests/script/script_fixture.h"

class CmdPlayTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    loadgame(fixture_game());
    startplay();
    abort_scripts_flush_cache();
    clear_script_requests();
    for (int32_t& g : global) g = 0;
    g_scripterrs.clear();
    scripterr_display = record_scripterr;
    script_node_budget = 2000000;
  }
  void TearDown() override {
    abort_scripts_flush_cache();
    scripterr_display = scripterr_show_box;
    script_node_budget = 0;
    PlayFixture::TearDown();
  }

  // The game to load; tests override it to add what they need.
  virtual fixture::GameSpec fixture_game() { return fixture::default_game(); }

  // Assembles `script 1 (do <body>) end` into the temporary folder, starts it and
  // runs scheduler passes until it ends (at most 50).
  void run_script(const std::string& body) {
    abort_scripts_flush_cache();
    const scriptasm::Assembly assembly = scriptasm::assemble("script 1 (do " + body + ") end");
    ASSERT_TRUE(assembly.ok) << assembly.error;
    std::string error;
    ASSERT_TRUE(scriptasm::write_script_files(assembly, tempfolder, &error)) << error;
    ASSERT_EQ(start_script_instance(1, nowscript + 1, true, "test", 0), START_STARTED);
    for (int32_t pass = 0; pass < 50 && nowscript >= 0; ++pass) script_scheduler();
    ASSERT_LT(nowscript, 0) << "the script did not end";
  }
  // The value of one command expression, through global 0, in a script that
  // first runs `before`.
  int32_t value_of(const std::string& expr, const std::string& before = "") {
    global[0] = -12345;
    run_script(before + " (:= &g0 " + expr + ")");
    return global[0];
  }
};
