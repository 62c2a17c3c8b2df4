// The run's map record (playstate), the per-map NPC arrays, and the party's
// place on the map: caterpillar trail, walking state, camera and money.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gamedata/maprecords.h"

constexpr int32_t SHOP_COUNT = 100;
constexpr int32_t SHOP_STOCK_ENTRIES = 50;
constexpr int32_t STOCK_WORDS = SHOP_COUNT * SHOP_STOCK_ENTRIES;  // shop * 50 + entry
constexpr int32_t FORMATION_SETS = 255;
constexpr int32_t NPC_INSTANCE_SLOTS = 301;  // npcl 0..300; maps place 0..299
constexpr int32_t TRAIL_POINTS = 16;         // walking hero k stands at point 5 k
constexpr int32_t WALKING_HEROES = 4;

struct PlayState {
  int32_t map = 0;             // current map
  int32_t lastmap = -1;        // map entered last, -1 before the first entry
  int32_t keepveh = 0;         // -1: the next entry keeps the vehicle, speed and height
  int32_t keepnpcs = 0;        // -1: the next entry keeps the NPC instances a loaded game restored
  int32_t mapnametimer = 0;    // ticks left to show the map name
  std::string mapname;
  std::array<MapDoor, DOORS_PER_MAP> doors{};
  std::array<DoorRoute, DOOR_ROUTES_PER_MAP> doorlinks{};
  int32_t lastbattleresult = 0;  // 1 won, 0 otherwise
  int32_t songbeforebattle = -1;
  int32_t battlecountdown = 0;   // steps left before a random battle
  std::array<int32_t, STOCK_WORDS> stock{};  // count + 1 per shop entry, 0 unset
  std::array<int32_t, FORMATION_SETS> formsetfreq{};  // element s - 1 for set s
};

extern PlayState playstate;

// The current map's NPC definitions and instances.
extern std::array<NpcDefinition, NPC_DEFS_PER_MAP> npcdefs;
extern std::array<NpcSpot, NPC_INSTANCE_SLOTS> npcl;

// The caterpillar trail: point 0 is the leader; positions in map pixels,
// trailz the height in pixels.
extern std::array<int32_t, TRAIL_POINTS> trailx;
extern std::array<int32_t, TRAIL_POINTS> traily;
extern std::array<int32_t, TRAIL_POINTS> trailz;
extern std::array<int32_t, TRAIL_POINTS> traildir;
// Walking hero k: remaining movement, pixels per tick, walk counter.
extern std::array<int32_t, WALKING_HEROES> partymovex;
extern std::array<int32_t, WALKING_HEROES> partymovey;
extern std::array<int32_t, WALKING_HEROES> partyspeed;
extern std::array<int32_t, WALKING_HEROES> partyframe;

// The map pixel at the top-left of the view.
extern int32_t camerax;
extern int32_t cameray;
extern int32_t partymoney;
constexpr int32_t MONEY_MAX = 2000000000;
// Adds amount (negative takes) to the party's money, kept within 0..MONEY_MAX.
void add_party_money(int64_t amount);
