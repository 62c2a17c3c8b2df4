// Shared set-up of the battle tests: a small fixture game written as a game
// folder of the test's own, played from there with its temporary copies of the
// formations and enemies, on the scripted platform, with empty party arrays.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "battle/animscript.h"
#include "battle/battlestate.h"
#include "battle/death.h"
#include "battle/setup.h"
#include "gamedata/attacks.h"
#include "battle/levels.h"
#include "engine/sprites.h"
#include "engine/valuestack.h"
#include "gamedata/enemies.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "state/party.h"
#include "tests/harness/scripted_platform.h"
#include "tools/fixture/fixture.h"

namespace battletest {

// An enemy record: name, statistics 0..11 and any further words.
inline fixture::WordRecord enemy(const std::string& name, std::array<int, 12> statvalues,
                                 std::map<int, int> words = {}) {
  fixture::WordRecord rec(ENEMY_RECORD_WORDS, 0);
  rec[0] = static_cast<int>(name.size());
  for (size_t c = 0; c < name.size(); ++c) rec[1 + c] = static_cast<unsigned char>(name[c]);
  for (int i = 0; i < 12; ++i) rec[ENEMYW_STATS + i] = statvalues[i];
  for (auto [word, value] : words) rec[word] = value;
  return rec;
}

// Sets spell list `list` entry `entry` of a hero to (attack + 1, learn level + 1).
inline void hero_spell(fixture::HeroSpec& hero, int list, int entry, int attack1, int level1) {
  hero.words[HEROW_SPELLS + list * 48 + entry * 2] = attack1;
  hero.words[HEROW_SPELLS + list * 48 + entry * 2 + 1] = level1;
}

// An attack record built word by word and bit by bit.
struct Attack {
  AttackRecord words = AttackRecord(120, 0);
  Attack& word(int32_t w, int32_t v) { words[w] = v; return *this; }
  Attack& bit(int32_t b) { words[ATKW_BITS + b / 16] |= 1 << (b % 16); return *this; }
  Attack& bit2(int32_t b) { words[ATKW_BITS2 + b / 16] |= 1 << (b % 16); return *this; }
};

// Formation slot k: enemy id + 1 at (x, y).
inline void place(fixture::WordRecord& formation, int k, int enemy1, int x, int y) {
  formation[4 * k] = enemy1;
  formation[4 * k + 1] = x;
  formation[4 * k + 2] = y;
}

// Enemy flag bits 54..63 live in word 77 from bit 6.
inline int flag_bit(int flag) { return 1 << (flag - 48); }
constexpr int LEADER = 56, NEEDSLEADER = 58, FLEES = 59, NOTHEROTARGET = 61, NOTNEEDED = 62;

// An item record with only its name.
inline fixture::WordRecord item_named(const std::string& name) {
  fixture::WordRecord rec(ITEM_RECORD_WORDS, 0);
  rec[ITEM_NAME_LEN] = static_cast<int>(name.size());
  for (size_t c = 0; c < name.size(); ++c) rec[1 + c] = static_cast<unsigned char>(name[c]);
  return rec;
}

inline fixture::SpriteSpec blank_sprite(int type) {
  const auto& size = fixture::SPRITE_TYPE_SIZES[type];
  fixture::SpriteSpec sprite;
  sprite.frames.assign(size.frames, std::vector<uint8_t>(size.width * size.height, 1));
  return sprite;
}

}  // namespace battletest

class BattleGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sp.install();
    clear_party_arrays();
    set_battle_rule_hooks({});
    install_level_hooks();
  }
  void TearDown() override {
    spritecachereport();
    spritepalcacheclear();
    forget_record_sizes();
  }

  // A game with one picture of each battle sprite type and one backdrop.
  static fixture::GameSpec base_game() {
    fixture::GameSpec desc = fixture::default_game();
    for (int type : {0, 1, 2, 3}) desc.sprites[type] = {battletest::blank_sprite(type)};
    desc.backdrops.assign(1, std::vector<uint8_t>(320 * 200, 3));
    return desc;
  }

  // Writes the game, makes it the one being played, and makes the temporary
  // copies of the formations and enemies that start-up makes each title loop.
  void use_game(const fixture::GameSpec& desc) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::current_path() / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::string error;
    ASSERT_TRUE(fixture::write_game_folder(desc, folder, error)) << error;
    workfolder = folder;
    lumpprefix = (folder / desc.archinym).string();
    tempfolder = folder / "tmp";
    std::filesystem::create_directories(tempfolder);
    forget_record_sizes();
    for (int32_t& word : gen) word = 0;
    ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
    std::error_code ec;
    std::filesystem::copy_file(game_lump("for"), tempfolder / "for.tmp", ec);
    std::filesystem::copy_file(game_lump("dt1"), tempfolder / "dt1.tmp", ec);
    clear_party_arrays();
  }

  ScriptedPlatform sp;
  std::filesystem::path folder;
};

// Tests that build and play attack scripts: the script lives above the value
// stack's depth at the start, and every sprite the builder fetched is released.
class AttackScriptTest : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    base = valuestackdepth();
    state.scriptbase = base;
  }
  void TearDown() override {
    drop_bstack(base);
    release_battle_sprites(state);
    BattleGameTest::TearDown();
  }

  // The attacker's target list, in this order.
  void aim(int32_t attacker, std::initializer_list<int32_t> targets) {
    CombatantSlot& slot = state.slots[attacker];
    slot.targets.fill(-1);
    int32_t n = 0;
    for (int32_t t : targets) slot.targets[n++] = t;
  }

  BattleState state;
  int32_t base = 0;
};

// Tests that set a formation of the game up as a battle would and judge its
// fallen: the combatants, the victory state and the formation's enemies.
class FormationTest : public BattleGameTest {
 protected:
  void TearDown() override {
    release_battle_sprites(state);
    BattleGameTest::TearDown();
  }

  void start(int32_t formation) {
    state.formationid = formation;
    init_battle_combatants(state);
    init_victory(state);
    battle_setup(state, stats);
  }

  void kill(int32_t slot) { state.cstats[slot].cur[CSTAT_HP] = 0; }

  BattleState state;
};
