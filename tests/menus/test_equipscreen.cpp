// The equip screen, driven by keys tick by tick.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/input.h"
#include "gamedata/gen.h"
#include "menus/equipscreen.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

namespace {

enum : int32_t { STICK = 0, SWORD, BLADE, SHIELD, HELM, AXE, ITEM_COUNT };

// Equipment for equipment slot `fits` (1 weapon, 2..5 armour) that heroes
// in `wearers` may wear, with statistic bonuses.
fixture::WordRecord gear(const std::string& name, int fits, std::vector<int> wearers, std::map<int, int> bonus) {
  fixture::WordRecord rec(100, 0);
  rec[0] = static_cast<int>(name.size());
  for (size_t k = 0; k < name.size(); ++k) rec[1 + k] = static_cast<unsigned char>(name[k]);
  rec[49] = fits;
  for (int h : wearers) rec[static_cast<size_t>(66 + h / 16)] |= 1 << (h % 16);
  for (const auto& [stat, value] : bonus) rec[static_cast<size_t>(54 + stat)] = value;
  return rec;
}

class EquipScreenTest : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    fixture::GameSpec desc = fixture::default_game();
    desc.items.resize(ITEM_COUNT);
    desc.items[STICK] = gear("Stick", 1, {0}, {{2, 1}});
    desc.items[SWORD] = gear("Sword", 1, {0}, {{2, 10}});
    desc.items[BLADE] = gear("Blade", 1, {0}, {{2, 20}});
    desc.items[SHIELD] = gear("Shield", 2, {0}, {{4, 5}});
    desc.items[HELM] = gear("Helm", 4, {0}, {{4, 3}});
    desc.items[AXE] = gear("Axe", 1, {1}, {{2, 30}});
    desc.heroes[0].weapon = STICK;
    desc.heroes[0].stats0[2] = 40;
    desc.heroes[0].stats99[2] = 40;
    use_game(desc);
    clear_party_arrays();
    empty_inventory(inventory);
    add_hero_to_party(1, 0, stats, 0);
  }
  void TearDown() override {
    MenuGameTest::TearDown();
    clear_party_arrays();
    empty_inventory(inventory);
  }

  // Runs the screen on the keys of tap_keys and lets the ticks of keys it
  // did not take go by.
  void run(const std::string& keys) {
    const int64_t end = tap_keys(sp, keys);
    equip_screen(0, stats);
    let_keys_pass(sp, end);
  }

  static int32_t attack() { return stats[0][STAT_MAX][2]; }

  ScriptedPlatform sp;
};

TEST_F(EquipScreenTest, SwappingWeaponsReturnsTheOneTakenOff) {
  ASSERT_EQ(eqstuff[0][0], STICK + 1);
  ASSERT_EQ(attack(), 41);
  add_inventory_items(SWORD + 1, 1);
  add_inventory_items(BLADE + 1, 1);
  // The weapon slot; the first candidate is the sword.
  run("EE" "X");
  EXPECT_EQ(eqstuff[0][0], SWORD + 1);
  EXPECT_EQ(attack(), 50);
  EXPECT_EQ(count_inventory_item(SWORD + 1), 0);
  EXPECT_EQ(count_inventory_item(STICK + 1), 0) << "the default weapon is not put into the inventory";
  // The blade is now the only candidate; the sword comes back.
  run("EE" "X");
  EXPECT_EQ(eqstuff[0][0], BLADE + 1);
  EXPECT_EQ(attack(), 60);
  EXPECT_EQ(count_inventory_item(SWORD + 1), 1);
  EXPECT_EQ(count_inventory_item(BLADE + 1), 0);
  // The entry after the candidates puts the default weapon back.
  run("EDE" "X");
  EXPECT_EQ(eqstuff[0][0], STICK + 1);
  EXPECT_EQ(attack(), 41);
  EXPECT_EQ(count_inventory_item(BLADE + 1), 1);
  // Choosing it again while it is worn changes nothing.
  run("EDDE" "X");
  EXPECT_EQ(eqstuff[0][0], STICK + 1);
  EXPECT_EQ(count_inventory_item(SWORD + 1), 1);
  EXPECT_EQ(count_inventory_item(BLADE + 1), 1);
  EXPECT_EQ(count_inventory_item(STICK + 1), 0);
}

TEST_F(EquipScreenTest, RemoveReturnsTheArmourAndKeepsTheDefaultWeapon) {
  const int32_t defence = stats[0][STAT_MAX][4];
  add_inventory_items(SWORD + 1, 1);
  add_inventory_items(SHIELD + 1, 1);
  add_inventory_items(HELM + 1, 1);
  equip_item_in_slot(SWORD + 1, 0, 0, STICK + 1, stats);
  equip_item_in_slot(SHIELD + 1, 0, 1, STICK + 1, stats);
  equip_item_in_slot(HELM + 1, 0, 3, STICK + 1, stats);
  ASSERT_EQ(count_inventory_item(SHIELD + 1), 0);
  run("UU" "E" "X");  // up from the weapon wraps to -EXIT-, then -REMOVE-
  EXPECT_EQ(eqstuff[0][0], STICK + 1);
  for (int32_t e = 1; e < EQUIP_SLOTS; ++e) EXPECT_EQ(eqstuff[0][static_cast<size_t>(e)], 0) << e;
  EXPECT_EQ(count_inventory_item(SWORD + 1), 1);
  EXPECT_EQ(count_inventory_item(SHIELD + 1), 1);
  EXPECT_EQ(count_inventory_item(HELM + 1), 1);
  EXPECT_EQ(stats[0][STAT_MAX][4], defence);
}

TEST_F(EquipScreenTest, OnlyWhatTheHeroMayWearIsOffered) {
  add_inventory_items(AXE + 1, 1);
  run("EE" "X");  // the only entry is the default weapon
  EXPECT_EQ(eqstuff[0][0], STICK + 1);
  EXPECT_EQ(count_inventory_item(AXE + 1), 1);
}

TEST_F(EquipScreenTest, ThePreviewAndTheCaps) {
  gen[GEN_STAT_CAP_FIRST + 2] = 50;
  stats[0][STAT_MAX][2] = 45;
  const StatPreview sword = equip_preview(0, 0, SWORD + 1);
  EXPECT_EQ(sword[2], 9) << "the sword's 10 less the stick's 1";
  EXPECT_EQ(equip_preview(0, 0, AXE + 1)[2], 29);
  gen[GEN_STAT_CAP_FIRST + 2] = 20;
  EXPECT_EQ(equip_preview(0, 0, AXE + 1)[2], 20) << "the change is cut to the cap";
  EXPECT_EQ(equip_preview(0, 1, 0)[4], 0) << "nothing for nothing";
  gen[GEN_STAT_CAP_FIRST + 2] = 50;

  struct Case {
    int32_t preview;
    std::string label, value;
  };
  const Case cases[] = {
      {10, "Atk+10", " 50"},
      {-5, "Atk-5", " 40"},
      {0, "Atk", " 45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preview);
    const EquipStatText text = equip_stat_text(0, 2, c.preview, "Atk", stats);
    EXPECT_EQ(text.label, c.label);
    EXPECT_EQ(text.value, c.value);
  }
}

}  // namespace
