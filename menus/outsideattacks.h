// Attacks used outside battle on the heroes of the active party (a cure, a
// restore, a drain or any change of one statistic, from an item, a spell or a
// script), learning a spell from an item, and the small chooser that asks
// which active hero an action is for.
#pragma once

#include <cstdint>
#include <string_view>

#include "gamedata/attacks.h"
#include "state/party.h"

// Attack bits (of the first bit set) read here.
constexpr int32_t ATKBIT_CURE = 0;
constexpr int32_t ATKBIT_DIVIDE_SPREAD = 1;
constexpr int32_t ATKBIT_RESET_TO_MAX = 57;
constexpr int32_t ATKBIT_PASS_MAX = 58;
constexpr int32_t ATKBIT_OUTSIDE_BATTLE = 59;
constexpr int32_t ATKBIT_HP_TO_MP = 60;
constexpr int32_t ATKBIT_NO_SPREAD = 61;
constexpr int32_t ATKBIT_ALLOW_BELOW_ONE = 62;
constexpr int32_t ATKBIT2_PERCENT_CHANGE = 5;

constexpr int32_t TARGET_CLASS_ANY = 4;
constexpr int32_t TARGET_CLASS_FALLEN = 10;
constexpr int32_t TARGET_CLASS_SELF = 2;

// Whether an attack (id, or -1 for none) may be used on the hero in a party
// slot; false for an empty or bad slot and an attack outside 0..gen(34).
bool valid_target_outside_battle(int32_t slot, int32_t attack, const PartyStats& st);
// Moves target up to four steps through slots 0..3 (with wrap) in direction
// +1 / -1 to the first valid target; with stepback the search starts at the
// target itself. No valid target leaves -1 and gives false.
bool next_valid_target(int32_t direction, int32_t& target, int32_t attack, const PartyStats& st, bool stepback);
// The number of valid targets among slots 0..3.
int32_t count_valid_targets(int32_t attack, const PartyStats& st);
// The effect of an attack on one hero. The caster is a party slot, or -1 for
// the whole party (an item): its values are then the party's means. False
// when the attack was refused (logged) and the hero left as it was.
bool apply_attack_outside_battle(int32_t caster, int32_t target, int32_t attack, int32_t targetcount,
                                 PartyStats& st);
// With a target count of 0 the attack acts on the target, else on every valid
// target of slots 0..3. Then the target moves on to a valid one from itself on.
// True when any hero was affected.
bool use_attack_outside_battle(int32_t attack, int32_t& target, int32_t caster, PartyStats& st,
                               int32_t targetcount);
// Teaches the hero in slot the spell (attack id + 1) wherever its definition
// gives that spell for this learn condition and the entry is still empty; 1
// when anything was learnt, else 0.
int32_t trylearn(int32_t slot, int32_t spell1, int32_t condition);
// The active hero an action is for: a party slot, or -1 when cancelled or
// nobody is there. Without force a party of one is chosen at once.
int32_t choose_party_hero(std::string_view prompt, bool force);
