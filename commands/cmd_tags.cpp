// Tags, items and money: the switches, the inventory and the party's money
// that scripts change most often. Tag and item changes go through the
// inventory code; a tag change shows or hides the map's NPCs at once.
#include <array>

#include "engine/util.h"
#include "explore/npcuse.h"
#include "gamedata/gen.h"
#include "script/commands.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/playstate.h"

namespace {

// Scripts may set tags 2..1999: 0 and 1 are the "no condition" and "never"
// conditions, and the tags above 1999 belong to the game (one-time NPC tags).
constexpr int32_t FIRST_SCRIPT_TAG = 2;
constexpr int32_t LAST_SCRIPT_TAG = 1999;

// Inventory operations take item id + 1; a script's id may be any integer.
int32_t item_key(int32_t itemid) { return saturate32(static_cast<int64_t>(itemid) + 1); }

void cmd_check_tag(int32_t) { cmdresult = tag_condition_true(cmdargs[0], 0) != 0 ? 1 : 0; }

void cmd_set_tag(int32_t) {
  const int32_t tag = cmdargs[0];
  if (tag < FIRST_SCRIPT_TAG || tag > LAST_SCRIPT_TAG) return;
  set_tag(tag, cmdargs[1] != 0 ? 1 : 0);
  explore::update_npc_visibility();
}

void cmd_get_item(int32_t) {
  if (!check_item_id(cmdargs[0], "get item")) return;
  if (cmdargs[1] >= 1) add_inventory_items(cmdargs[0] + 1, cmdargs[1]);
}

void cmd_delete_item(int32_t) {
  if (!check_item_id(cmdargs[0], "delete item")) return;
  int32_t count = cmdargs[1];
  if (count >= 1) take_inventory_items(cmdargs[0] + 1, count);  // a shortfall is not reported
}

void cmd_get_money(int32_t) { partymoney = saturate32(static_cast<int64_t>(partymoney) + cmdargs[0]); }

void cmd_lose_money(int32_t) {
  const int64_t left = static_cast<int64_t>(partymoney) - cmdargs[0];
  partymoney = saturate32(left < 0 ? 0 : left);
}

void cmd_pay_money(int32_t) {
  const int64_t left = static_cast<int64_t>(partymoney) - cmdargs[0];
  if (left < 0) return;
  partymoney = saturate32(left);
  cmdresult = -1;
}

void cmd_inventory(int32_t) { cmdresult = count_inventory_item(item_key(cmdargs[0])); }

void cmd_party_money(int32_t) { cmdresult = partymoney; }

void cmd_set_money(int32_t) {
  if (cmdargs[0] >= 0) partymoney = cmdargs[0];
}

constexpr std::array<ScriptCommandBinding, 10> TAG_COMMANDS = {{
    {12, "check tag", cmd_check_tag},
    {13, "set tag", cmd_set_tag},
    {17, "get item", cmd_get_item},
    {18, "delete item", cmd_delete_item},
    {20, "get money", cmd_get_money},
    {21, "lose money", cmd_lose_money},
    {22, "pay money", cmd_pay_money},
    {82, "inventory", cmd_inventory},
    {249, "party money", cmd_party_money},
    {250, "set money", cmd_set_money},
}};

}  // namespace

void register_cmd_tags() { register_script_commands(TAG_COMMANDS); }
