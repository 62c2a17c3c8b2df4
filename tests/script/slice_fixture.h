// Set-up shared by the tests of script slice handles and the slice and sprite
// commands: the game's slice tree, the sprite types, an empty handle table,
// and the debug log read back from a mark.
#pragma once

#include <string>

#include "commands/families.h"
#include "gamedata/spritetypes.h"
#include "script/slicehandles.h"
#include "script_fixture.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"
#include "tests/harness/logcheck.h"

class SliceScriptTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    init_sprite_types();
    install_sprite_hooks();
    BuildGameSliceLayers();
    install_slice_handle_hook();
    clear_slice_handle_table();
    install_script_commands();
    mark_ = debuglog_mark();
  }
  void TearDown() override {
    FreeGameSliceLayers();
    clear_slice_handle_table();
    ScriptTest::TearDown();
  }
  // Runs "script 1 (do BODY) end".
  void run_body(const std::string& body) { run_program("script 1 (do " + body + ") end"); }
  bool logged(std::string_view line) const { return logged_since(mark_, line); }
  size_t lines_logged() const { return debuglog_mark() - mark_; }
  static int32_t children_of(const Slice* sl) { return sl ? sl->numchildren : -1; }

  size_t mark_ = 0;
};
