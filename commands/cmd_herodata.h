// The hero data commands: statistics, pictures, levels and experience, spell
// lists, level-MP and equipment of the hero in a party slot. Learning a spell
// and an attack's effect outside battle belong to the spell screens; start-up
// installs them here, and until then nothing is learnt or affected.
#pragma once

#include <cstdint>

#include "state/party.h"

struct HeroDataHooks {
  // Teaches the hero the spell (attack id + 1) its definition gives for the
  // learn condition; 1 when learnt, else 0.
  int32_t (*trylearn)(int32_t slot, int32_t spell, int32_t condition) = nullptr;
  // An attack's effect outside battle; true when a hero was affected.
  bool (*use_attack_outside_battle)(int32_t attack, int32_t& target, int32_t caster, PartyStats& st,
                                    int32_t targetcount) = nullptr;
};
extern HeroDataHooks herodatahooks;
