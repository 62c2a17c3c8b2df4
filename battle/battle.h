// The battle procedure: one active-time battle of the party against an enemy
// formation, run in its own frame loop (entry, one tick, pause, running away,
// the battle's debug keys, exit).
#pragma once

#include <cstdint>

#include "battle/battlestate.h"
#include "state/party.h"

// Fights formation; 1 when won or ended by a script timer, 0 when fled or
// lost. defeated := 1 when every hero fell, 0 when a script timer ended the
// battle, else untouched. The party's HP and MP are written back to st.
int32_t fight_formation(int32_t& formation, int32_t& defeated, PartyStats& st);

// The pieces of fight_formation, for the benchmark and the tests: the entry
// (fade, set-up, backdrop), one tick without its pacing (false when the battle
// is over), and the exit (HP and MP back, value stack, fade, pages, sprites).
void battle_enter(BattleState& state, int32_t formation, PartyStats& st);
bool battle_tick_body(BattleState& state, PartyStats& st, int32_t& defeated);
int32_t battle_exit(BattleState& state, PartyStats& st, int32_t defeated);

// The run-away step with the run counter of this tick.
void battle_run_away(BattleState& state);

// Called at the end of every battle tick with the battle's state (tests
// record a trace of it); null for none.
using BattleTickObserver = void (*)(const BattleState& state);
void set_battle_tick_observer(BattleTickObserver observer);
