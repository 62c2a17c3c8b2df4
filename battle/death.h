// Who has fallen and whether the battle is won or lost, what a fallen
// combatant leaves behind (its dying animation, its removal from the target
// lists, its death sound, the enemies that appear, its gold, experience and
// items), stealing, the battle caption, and the rewards with the victory
// display at the end of a won battle.
#pragma once

#include <cstdint>
#include <string>

#include "battle/battlestate.h"
#include "gamedata/attacks.h"
#include "state/party.h"

constexpr int32_t LOOT_GOLD_CAP = 1000000000;
constexpr int32_t LOOT_EXP_CAP = 1000000;
constexpr int32_t SPAWN_COUNT_CAP = 8;     // no more enemies than formation slots

// Enemy record words of stealing, death and rewards.
constexpr int32_t ENEMYW_STEAL = 17;        // 0 once, > 0 always, < 0 nothing to steal
constexpr int32_t ENEMYW_STEAL_ITEM = 18;   // 18 item, 19 chance, 20 rare item, 21 chance
constexpr int32_t ENEMYW_GOLD = 56;
constexpr int32_t ENEMYW_EXP = 57;
constexpr int32_t ENEMYW_ITEM = 58;         // 58 item, 59 chance, 60 rare item, 61 chance
constexpr int32_t ENEMYW_SPAWN_ON_DEATH = 79;
constexpr int32_t ENEMYW_SPAWN_ON_NONELEMENTAL_DEATH = 80;
constexpr int32_t ENEMYW_SPAWN_COUNT = 91;

// The victory display, loot and battle caption as every battle starts them,
// with the display's captions read from the game.
void init_victory(BattleState& state);
// Shows text over the battle for ticks ticks after delay ticks.
void set_battle_caption(BattleState& state, const std::string& text, int32_t ticks, int32_t delay);

// The dependant rule, the defeat of every fallen combatant, then won
// (endstate 1) or lost (2). attack is the attack just played, or -1.
void end_check(BattleState& state, int32_t attack);
// Starts the dying timer of a combatant whose HP is 0.
void start_dying(BattleState& state, int32_t slot);
// What follows when a combatant has fallen: hidden, its turn dropped, its
// death sound and rewards, and its removal from every target list.
void combatant_defeated(BattleState& state, int32_t slot, int32_t attack);
// The enemies that appear on its death and its rewards; empties its
// formation slot.
void defeat_enemy(BattleState& state, int32_t slot, int32_t attack);
void spawn_on_death(BattleState& state, int32_t slot, int32_t attack);
// The first formation slot 0..7 without an enemy, -1 when all are taken.
int32_t free_formation_slot(const BattleState& state);
// count times (at most 8), the free formation slot gets enemy id + 1 enemyid1
// and the enemy joins the battle; a full formation drops the rest.
void spawn_enemies(BattleState& state, int32_t enemyid1, int32_t count);

// The stolen item (its id + 1, added to the inventory), or 0.
int32_t steal_roll(int32_t item, int32_t chance, int32_t rareitem, int32_t rarechance);
// A hero's stealing attack on an enemy; -1 when something was stolen.
int32_t attempt_steal(BattleState& state, int32_t attacker, int32_t target, const AttackRecord& attack);

// The victory song, the gold, the experience shared among the standing
// heroes and their level-ups; starts the victory display.
void grant_victory_rewards(BattleState& state, PartyStats& st);
// One tick of the victory display, drawn on drawpage.
void victory_display(BattleState& state, PartyStats& st);
