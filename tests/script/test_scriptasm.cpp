// The script assembler: its error reports, the name records it writes, and
// its .ksp archive unpacked by the player's lump reader and loaded.
#include "engine/files.h"
#include "script_fixture.h"

namespace {

// These tests feed source text to scriptasm::assemble and judge the Assembly it returns: ok and
// error for faulty source, scripts for the name list, and the whole result for an archive that is
// written to the fixture's folder and unpacked again.
class ScriptAsmTest : public ScriptTest {};

TEST_F(ScriptAsmTest, ErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"script 1\n(do (frobnicate 1))\nend", "line 2: unknown node 'frobnicate'"},
      {"script 1 (do (add 1 2)", "line 1: missing ')'"},
      {"script 1 (do) \n\n", "line 3: 'end' expected after script 1"},
      {"scrip 1", "line 1: 'script' or 'lookup' expected, got 'scrip'"},
      {"script 1 (do 99999999999) end", "line 1: number out of range: 99999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const scriptasm::Assembly assembly = scriptasm::assemble(c.source);
    EXPECT_FALSE(assembly.ok);
    EXPECT_EQ(assembly.error, c.error);
  }
}

TEST_F(ScriptAsmTest, NameRecordsHoldThirtySixBytes) {
  const scriptasm::Assembly assembly =
      scriptasm::assemble("script 3 name a_name_that_is_much_longer_than_thirty_six_bytes (do) end "
                          "script 4 name short (do) end");
  ASSERT_TRUE(assembly.ok) << assembly.error;
  const std::vector<uint8_t> list = scriptasm::plotscr_list(assembly.scripts);
  // Two records of 40 bytes, each with its number from byte 0, its name length from byte 2 and its
  // text from byte 4. The second record therefore starts at byte 40 and its text at byte 44.
  ASSERT_EQ(list.size(), 80u);
  EXPECT_EQ(list[0], 3);
  EXPECT_EQ(list[2], 36);
  EXPECT_EQ(std::string(list.begin() + 4, list.begin() + 40), "a_name_that_is_much_longer_than_thir");
  EXPECT_EQ(list[40], 4);
  EXPECT_EQ(list[42], 5);
  EXPECT_EQ(std::string(list.begin() + 44, list.begin() + 49), "short");
}

TEST_F(ScriptAsmTest, KspArchiveUnpacksAndLoads) {
  const scriptasm::Assembly assembly = scriptasm::assemble(
      "script 1 (do (:= &g0 (call 12 4))) end script 12 format 0 header 8 locals 1 args 1 (do (exitreturn (* l0 l0))) end");
  ASSERT_TRUE(assembly.ok) << assembly.error;
  const auto archive = folder_ / "game.ksp";
  ASSERT_TRUE(scriptasm::write_bytes(archive, scriptasm::ksp_archive(assembly)));
  const auto unpacked = folder_ / "unpacked";
  std::filesystem::create_directories(unpacked);
  extractlumps(archive, unpacked);
  // Has to come before start(1), so that both scripts are loaded from the unpacked lumps. Script
  // 12 then squares its argument 4, which gives the 16 expected in global 0.
  tempfolder = unpacked;
  ASSERT_EQ(start(1), START_STARTED);
  run();
  EXPECT_EQ(global[0], 16);
  EXPECT_TRUE(g_scripterrs.empty());
}

}  // namespace
