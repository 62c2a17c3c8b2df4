// Formation and enemy data commands: the working copies of the formations and
// enemies that scripts change, the formation sets of random battles, and the
// formation of the last battle.
#include <fstream>
#include <string>
#include <vector>

#include "commands/families.h"
#include "game/mainloop.h"
#include "tests/harness/logcheck.h"
#include "tests/script/script_fixture.h"

namespace {

// Runs formation and enemy commands by number from an assembled script, then checks the values the
// script put in the first globals and the words the commands left on disk. SetUp writes six blank
// formations and four enemies as files of 16-bit words, which have to exist before results()
// starts the script. formation_word() opens the file afresh, so a change held only in memory would
// not pass. Refused arguments are checked through the debug log from mark_ on.
constexpr int32_t FORMATION_BYTES = 80;
constexpr int32_t ENEMY_BYTES = 320;

class FormationCommandTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    install_script_commands();
    lumpprefix = (folder_ / "game").string();
    // The GEN_LAST words name the last valid number, so 5 allows formations 0 to 5 and the file
    // below needs six records. The backdrop word is a count: 4 allows backgrounds 0 to 3.
    gen[GEN_LAST_FORMATION] = 5;
    gen[GEN_LAST_ENEMY] = 3;
    gen[GEN_LAST_SONG] = 10;
    gen[GEN_BACKDROP_COUNT] = 4;
    // Zero words make every slot empty, because a slot stores enemy + 1.
    put_words("for.tmp", std::vector<int32_t>(6 * FORMATION_BYTES / 2, 0));
    // Enemies 0..3: small, medium, large, and a size that has no edge.
    std::vector<int32_t> enemies(4 * ENEMY_BYTES / 2, 0);
    for (int32_t e = 0; e < 4; ++e) enemies[static_cast<size_t>(e * 160 + 55)] = e == 3 ? 7 : e;
    put_words("dt1.tmp", enemies);
    mark_ = debuglog_mark();
  }
  void put_words(const std::string& name, const std::vector<int32_t>& words) {
    std::ofstream out(folder_ / name, std::ios::binary);
    // Only the low 16 bits are kept, low byte first, so -1 becomes FF FF.
    for (const int32_t w : words) {
      out.put(static_cast<char>(w & 0xFF));
      out.put(static_cast<char>((w >> 8) & 0xFF));
    }
  }
  // Word w of formation f as stored.
  int32_t formation_word(int32_t f, int32_t w) {
    // Slot s of a formation starts at word 4 * s with enemy + 1, followed by x and y. After the
    // eight slots, word 32 is the background, 33 the song + 1, 34 the frames - 1 and 35 the ticks.
    std::ifstream in(folder_ / "for.tmp", std::ios::binary);
    in.seekg(f * FORMATION_BYTES + 2 * w);
    const int lo = in.get(), hi = in.get();
    // Going through int16_t restores the sign: stored FF FF reads as -1, not 65535.
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  }
  // Runs the commands and gives g0..g(n-1).
  std::vector<int32_t> results(const std::string& body, size_t n) {
    // The script cache is not flushed here, so call this once per test; a second body would meet
    // the cached script 1.
    run_program("script 1 (do " + body + ") end");
    return std::vector<int32_t>(global, global + n);
  }
  bool logged(std::string_view line) const { return logged_since(mark_, line); }
  size_t mark_ = 0;
};

// The stored corner is x minus half the edge and y minus the whole edge. The large enemy has edge
// 80: (100, 100) is stored as (60, 20), and commands 312 and 313 add 40 and 80 back. Medium uses
// 50, so y is 199 - 50 = 149; small uses 34, so x is 230 - 17 = 213. Coordinates must be clamped
// before the subtraction, or the lowest int32 would overflow.
TEST_F(FormationCommandTest, AddEnemyStoresTopLeftAndSlotsGiveCentreAndBottom) {
  // A large enemy at (100, 100), a medium one asking for the occupied slot 0,
  // a small one at the edge clamps, and one whose size has no edge.
  const auto g = results(
      "(:= &g0 (cmd 308 2 2 100 100 0)) (:= &g1 (cmd 312 2 0)) (:= &g2 (cmd 313 2 0))"
      "(:= &g3 (cmd 308 2 1 0 500 0)) (:= &g4 (cmd 308 2 0 900 -20 6)) (:= &g5 (cmd 311 2 g4))"
      "(:= &g6 (cmd 308 2 3 40 40 -1)) (:= &g7 (cmd 312 2 g6)) (:= &g8 (cmd 311 2 7))"
      "(:= &g9 (cmd 308 2 2 -2147483648 -2147483648 -1))",
      10);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(formation_word(2, 0), 3) << "enemy + 1";
  EXPECT_EQ(formation_word(2, 1), 60);
  EXPECT_EQ(formation_word(2, 2), 20);
  EXPECT_EQ(g[1], 100);
  EXPECT_EQ(g[2], 100);
  EXPECT_EQ(g[3], 1) << "an occupied slot gives way to the first empty one";
  EXPECT_EQ(formation_word(2, 5), 0) << "x clamps at 0";
  EXPECT_EQ(formation_word(2, 6), 149) << "y clamps at 199 before the edge";
  EXPECT_EQ(g[4], 6) << "an empty slot asked for is used";
  EXPECT_EQ(formation_word(2, 25), 213) << "x clamps at 230 before half the edge";
  EXPECT_EQ(formation_word(2, 26), 0);
  EXPECT_EQ(g[5], 0);
  EXPECT_EQ(g[6], 2);
  EXPECT_EQ(g[7], 40) << "no edge for an unknown size";
  EXPECT_EQ(g[8], -1) << "an empty slot holds no enemy";
  EXPECT_EQ(g[9], 3);
  EXPECT_EQ(formation_word(2, 13), 0) << "the lowest coordinates clamp at 0";
  EXPECT_EQ(formation_word(2, 14), 0);
}

TEST_F(FormationCommandTest, FullFormationAndBadArguments) {
  std::string body;
  // All eight ask for slot 0; the first gets it and the others move on to slots 1 to 7.
  for (int32_t k = 0; k < 8; ++k) body += "(cmd 308 1 0 50 50 0) ";
  const auto g = results(body +
                             "(:= &g0 (cmd 308 1 1 50 50 0)) (:= &g1 (cmd 308 6 1 50 50 0)) "
                             "(:= &g2 (cmd 308 1 4 50 50 0)) (:= &g3 (cmd 311 1 8)) (:= &g4 (cmd 311 9 0))"
                             "(cmd 310 1 -1) (cmd 310 1 3) (:= &g5 (cmd 311 1 3))",
                         6);
  EXPECT_EQ(g[0], -1) << "a full formation takes nothing";
  EXPECT_EQ(formation_word(1, 4), 1) << "and changes nothing";
  EXPECT_EQ(g[1], -1);
  EXPECT_TRUE(logged("add enemy to formation: invalid formation ID 6"));
  EXPECT_EQ(g[2], -1) << "an enemy past the last is refused";
  EXPECT_EQ(g[3], -1);
  EXPECT_TRUE(logged("formation slot enemy: invalid formation slot 8"));
  EXPECT_EQ(g[4], -1);
  EXPECT_TRUE(logged("formation slot enemy: invalid formation ID 9"));
  EXPECT_TRUE(logged("delete enemy from formation: invalid formation slot -1"));
  EXPECT_EQ(g[5], -1) << "slot 3 was deleted";
  // Word 16 is the enemy of slot 4: deleting slot 3 leaves a gap and does not move later slots
  // down.
  EXPECT_EQ(formation_word(1, 16), 1);
}

// After slot 1 is deleted the slots hold 1, empty, 1, 0. Command 309 takes an enemy, or -1 for
// any, and a 0-based occurrence, or -1 to count. Enemy 1 at occurrence 1 is therefore in slot 2.
// The largest int32 must match nothing, although adding 1 to it for the stored form would
// overflow.
TEST_F(FormationCommandTest, FindEnemyInFormation) {
  const auto g = results(
      "(cmd 308 0 1 50 50 0) (cmd 308 0 2 50 50 0) (cmd 308 0 1 50 50 0) (cmd 308 0 0 50 50 0) (cmd 310 0 1)"
      "(:= &g0 (cmd 309 0 -1 -1)) (:= &g1 (cmd 309 0 1 -1)) (:= &g2 (cmd 309 0 1 1)) (:= &g3 (cmd 309 0 1 2))"
      "(:= &g4 (cmd 309 0 -1 1)) (:= &g5 (cmd 309 0 3 0)) (:= &g6 (cmd 309 0 2147483647 -1))",
      7);
  EXPECT_EQ(g[0], 3) << "occupied slots";
  EXPECT_EQ(g[1], 2);
  EXPECT_EQ(g[2], 2);
  EXPECT_EQ(g[3], -1);
  EXPECT_EQ(g[4], 2);
  EXPECT_EQ(g[5], -1);
  EXPECT_EQ(g[6], 0);
}

// Command 307 undoes the + 1 of the stored song, while 189 gives the stored word itself. After
// song -2 they give -2 and -1.
TEST_F(FormationCommandTest, SongAndBackground) {
  const auto g = results(
      "(:= &g0 (cmd 190 3 -2)) (:= &g1 (cmd 189 3)) (:= &g2 (cmd 307 3)) (:= &g3 (cmd 190 3 -3))"
      "(:= &g4 (cmd 190 3 11)) (:= &g5 (cmd 190 6 1)) (cmd 190 4 10) (:= &g6 (cmd 307 4)) (:= &g7 (cmd 189 6))"
      "(cmd 314 4 3 80 5000) (:= &g8 (cmd 315 4)) (cmd 314 5 2 -5 -5) (cmd 314 5 4 1 1) (cmd 314 7 1 1 1)",
      9);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(formation_word(3, 33), -1) << "song -2 stores -1";
  EXPECT_EQ(g[1], -1);
  EXPECT_EQ(g[2], -2);
  EXPECT_EQ(g[3], -1) << "-3 is refused";
  EXPECT_EQ(g[4], -1) << "a song past the last is refused";
  EXPECT_EQ(g[5], -1);
  EXPECT_EQ(formation_word(3, 33), -1);
  EXPECT_EQ(g[6], 10);
  EXPECT_EQ(g[7], 0);
  EXPECT_EQ(g[8], 3);
  EXPECT_EQ(formation_word(4, 34), 49) << "frames - 1, at most 49";
  EXPECT_EQ(formation_word(4, 35), 1000);
  EXPECT_EQ(formation_word(5, 32), 2);
  EXPECT_EQ(formation_word(5, 34), 0);
  EXPECT_EQ(formation_word(5, 35), 0) << "ticks clamp at 0, and background 4 of 4 is refused";
  EXPECT_TRUE(logged("set formation background: invalid formation ID 7"));
}

// Writes outside the data are refused and logged, but reads clamp: word 500 becomes 159 and enemy
// 99 becomes 3. The value 70000 wraps to 70000 - 65536 = 4464.
TEST_F(FormationCommandTest, EnemyDataWords) {
  const auto g = results(
      "(cmd 231 1 20 -5) (:= &g0 (cmd 230 1 20)) (cmd 231 2 159 70000) (:= &g1 (cmd 230 2 159))"
      "(:= &g2 (cmd 230 2 500)) (cmd 231 4 0 1) (cmd 231 0 160 1) (:= &g3 (cmd 230 99 55)) (:= &g4 (cmd 230 -5 55))",
      5);
  EXPECT_EQ(g[0], -5) << "signed";
  EXPECT_EQ(g[1], 4464) << "the low 16 bits";
  EXPECT_EQ(g[2], 4464) << "the word is clamped when read";
  EXPECT_EQ(g[3], 7) << "and the enemy";
  EXPECT_EQ(g[4], 0);
  EXPECT_TRUE(logged("write enemy data: invalid enemy 4"));
  EXPECT_TRUE(logged("write enemy data: invalid enemy data word 160"));
}

TEST_F(FormationCommandTest, FormationSetsAndLastBattle) {
  // Set 1: frequency 12, formation 4 in 3 of 8 filled entries; set 2 empty.
  std::vector<int32_t> sets(255 * 25, 0);
  sets[0] = 12;
  const int32_t entries[] = {5, 1, 5, 2, 0, 3, 5, 7, 9};
  // Entries hold formation + 1, so formation 4 is the value 5. The 0 in the middle is an unfilled
  // entry: it is left out of the total but does not end the list.
  for (size_t i = 0; i < std::size(entries); ++i) sets[1 + i] = entries[i];
  put_words("game.efs", sets);
  lastbattleformation = 4;
  const auto g = results(
      "(:= &g0 (cmd 318 1)) (:= &g1 (cmd 319 1 4)) (:= &g2 (cmd 319 1 0)) (:= &g3 (cmd 319 2 4))"
      "(:= &g4 (cmd 319 256 4)) (:= &g5 (cmd 317 0)) (:= &g6 (cmd 316)) (:= &g7 (cmd 318 256))",
      8);
  EXPECT_EQ(g[0], 12);
  EXPECT_EQ(g[1], 38) << "3 of 8 is 37.5, rounded to even";
  EXPECT_EQ(g[2], 12) << "1 of 8 is 12.5, rounded to even";
  EXPECT_EQ(g[3], 0) << "an empty set";
  EXPECT_EQ(g[4], 0);
  EXPECT_EQ(g[5], 0);
  EXPECT_EQ(g[6], 4);
  EXPECT_EQ(g[7], 0);
  // The fixture does not reset this global, so it is put back here for later tests.
  lastbattleformation = -1;
}

}  // namespace
