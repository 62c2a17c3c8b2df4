// Suspend switches: each command turns one of the game's self-running parts
// (NPC wandering, player walking, walls, the caterpillar, random battles, the
// text-box key, overhead tiles, map music) off or on through a bit of
// gen(GEN_SUSPEND), which is saved with the game.
#include <cstdint>

#include "engine/records.h"
#include "engine/util.h"
#include "explore/partymove.h"
#include "gamedata/gen.h"
#include "script/commands.h"
#include "state/playstate.h"

namespace {

struct SuspendSwitch {
  int32_t id;
  const char* name;
  int32_t bit;
  int32_t value;  // 1 suspends, 0 resumes
};

constexpr SuspendSwitch SWITCHES[] = {
    {5, "suspend NPCs", SUSPEND_NPCS, 1},
    {7, "resume NPCs", SUSPEND_NPCS, 0},
    {6, "suspend player", SUSPEND_PLAYER, 1},
    {8, "resume player", SUSPEND_PLAYER, 0},
    {47, "suspend obstruction", SUSPEND_OBSTRUCTION, 1},
    {48, "resume obstruction", SUSPEND_OBSTRUCTION, 0},
    {49, "suspend hero walls", SUSPEND_HERO_WALLS, 1},
    {51, "resume hero walls", SUSPEND_HERO_WALLS, 0},
    {50, "suspend NPC walls", SUSPEND_NPC_WALLS, 1},
    {95, "resume NPC walls", SUSPEND_NPC_WALLS, 0},
    {57, "suspend caterpillar", SUSPEND_CATERPILLAR, 1},
    {118, "suspend caterpillar", SUSPEND_CATERPILLAR, 1},
    {58, "resume caterpillar", SUSPEND_CATERPILLAR, 0},
    {119, "resume caterpillar", SUSPEND_CATERPILLAR, 0},
    {62, "suspend random enemies", SUSPEND_RANDOM_BATTLES, 1},
    {168, "suspend random enemies", SUSPEND_RANDOM_BATTLES, 1},
    {63, "resume random enemies", SUSPEND_RANDOM_BATTLES, 0},
    {169, "resume random enemies", SUSPEND_RANDOM_BATTLES, 0},
    {84, "suspend box advance", SUSPEND_TEXTBOX_ADVANCE, 1},
    {85, "resume box advance", SUSPEND_TEXTBOX_ADVANCE, 0},
    {27, "suspend overlay", SUSPEND_OVERHEAD, 1},
    {65, "resume overlay", SUSPEND_OVERHEAD, 0},
    {256, "suspend map music", SUSPEND_MAP_MUSIC, 1},
    {257, "resume map music", SUSPEND_MAP_MUSIC, 0},
};

constexpr int32_t BATTLE_COUNTDOWN_STEPS = 100;
constexpr int32_t BATTLE_COUNTDOWN_SPREAD = 60;  // percent either way

void cmd_switch(int32_t id) {
  for (const SuspendSwitch& s : SWITCHES) {
    if (s.id != id) continue;
    setbit(gen, GEN_SUSPEND, s.bit, s.value);
    if (s.value != 0) return;
    // Turning the caterpillar back on spaces the trail out between the heroes;
    // turning random battles back on starts a new countdown.
    if (s.bit == SUSPEND_CATERPILLAR) explore::evenoutcaterpillar();
    if (s.bit == SUSPEND_RANDOM_BATTLES)
      playstate.battlecountdown = randomspread(BATTLE_COUNTDOWN_STEPS, BATTLE_COUNTDOWN_SPREAD);
    return;
  }
}

}  // namespace

void register_cmd_suspend() {
  for (const SuspendSwitch& s : SWITCHES) register_script_command(s.id, s.name, cmd_switch);
}
