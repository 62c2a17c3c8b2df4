// The hero data commands: statistics, pictures, levels and experience, spell
// lists, level-MP and equipment of the hero in a party slot. The level rules
// belong to the battle code and learning and out-of-battle attacks to the
// spell screens; start-up installs them here, and until then a command that
// needs one does the rest of its work and leaves that step out (a level needs
// no experience, nothing is learnt or affected).
#pragma once

#include <array>
#include <cstdint>

#include "menus/party.h"

struct HeroDataHooks {
  // Experience needed to go from level to level + 1.
  int32_t (*exp_to_pass_level)(int32_t level) = nullptr;
  // Adds experience to the hero in slot and raises its level.
  void (*award_hero_exp)(int32_t slot, PartyStats& st, int32_t amount) = nullptr;
  // Applies the levels gained by the last award, with a fresh scratch
  // combatant array of its own; forget removes spells above the new level.
  void (*grow_hero_levels)(int32_t slot, PartyStats& st, int32_t forget) = nullptr;
  // Gives the hero exactly total experience (the level may go down).
  void (*set_hero_total_exp)(int32_t slot, int32_t total, int32_t allowforget, PartyStats& st,
                             std::array<std::array<int32_t, 2>, PARTY_SLOTS>& exp) = nullptr;
  // Teaches the hero the spell (attack id + 1) its definition gives for the
  // learn condition; 1 when learnt, else 0.
  int32_t (*trylearn)(int32_t slot, int32_t spell, int32_t condition) = nullptr;
  // An attack's effect outside battle; true when a hero was affected.
  bool (*use_attack_outside_battle)(int32_t attack, int32_t& target, int32_t caster, PartyStats& st,
                                    int32_t targetcount) = nullptr;
};
extern HeroDataHooks herodatahooks;
