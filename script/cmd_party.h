// The party and screen commands: which heroes stand in which party slots, and
// the party screens and shops that scripts open. The shop screen belongs to
// the shop code; until start-up installs it here, a shop opens nothing.
#pragma once

#include <array>
#include <cstdint>

#include "menus/party.h"

struct TilesetSlot;

struct PartyCommandHooks {
  // Runs shop id until the player leaves; fade is the caller's pending fade-in.
  void (*shop_screen)(int32_t shop, int32_t& fade, PartyStats& st, std::array<TilesetSlot*, 3>& tilesets) = nullptr;
};
extern PartyCommandHooks partycommandhooks;

// The hero id of a script as a party-slot key (hero id + 1, 0 an empty slot);
// -1 for ids no hero can have, which find nothing.
int32_t hero_slot_key(int32_t heroid);
// The first slot first..last (by step) holding the hero, -1 none.
int32_t find_hero_slot(int32_t heroid, int32_t first, int32_t last, int32_t step);
