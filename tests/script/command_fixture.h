// Shared set-up of the command-family tests: the interpreter fixture with every
// family's handlers registered, and a way to run one expression as a script.
#pragma once

#include <string>

#include "script_fixture.h"

class CommandTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    install_script_commands();
  }
  // Runs one expression as script 1 and gives its value (stored in global 0).
  int32_t eval(const std::string& expression) {
    abort_scripts_flush_cache();
    global[0] = 0;
    write("script 1 (do (:= &g0 " + expression + ")) end");
    EXPECT_EQ(start(1), START_STARTED);
    run();
    return global[0];
  }
};
