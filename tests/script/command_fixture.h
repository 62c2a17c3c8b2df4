// Set-up shared by the tests of the party, hero, tag, item and money commands:
// every command family installed, the game's lumps in the test folder, and a
// way to run one command and read its value.
#pragma once

#include <string>

#include "commands/families.h"
#include "gamedata/lumps.h"
#include "tests/script/script_fixture.h"

class CommandTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    install_script_commands();
    lumpprefix = (folder_ / "game").string();
  }
  // Runs the command in a script of its own and gives its value; "A | B"
  // runs A first and gives B's. Game state is left as the commands left it.
  int32_t value_of(const std::string& command) {
    abort_scripts_flush_cache();
    global[0] = -99;
    const size_t bar = command.find('|');
    const std::string first = bar == std::string::npos ? "" : command.substr(0, bar);
    const std::string last = bar == std::string::npos ? command : command.substr(bar + 1);
    run_program("script 1 (do " + first + " (:= &g0 " + last + ")) end");
    return global[0];
  }
};
