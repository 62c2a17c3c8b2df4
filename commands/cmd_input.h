// Sound, input, clock and timer commands: the eight sound slots that scripts
// load sounds into, and how a sound argument is read while they are in use.
#pragma once

#include <cstdint>

constexpr int32_t SFX_SLOT_COUNT = 8;
// Sound number + 1 per slot, 0 empty.
extern int32_t sfxslots[SFX_SLOT_COUNT];
// 0 until a script first loads a sound into a slot, then -1 for the run.
extern int32_t sfxslotsused;

// The sound number a play or is-playing argument names: the argument itself
// while no slot was ever loaded; afterwards slot 0..7's sound (-1 for an empty
// slot) and sound 0 for any other argument.
int32_t resolve_sound_arg(int32_t arg);
