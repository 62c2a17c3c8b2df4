/*
 * Builds the opening state of a battle and loads enemies that join one later. battle_setup reads
 * the formation, fills the hero slots from the party arrays and the enemy slots through
 * load_enemy, then draws the time meters, sets poses and HP bars and hands combatants without HP
 * to the dying and end-check calls. Heroes fight on a copy of their party statistics;
 * copy_hp_mp_to_party carries HP and MP back. Sprites and palettes fetched here are held by the
 * slots until load_enemy replaces them or release_battle_sprites gives them back.
 */
#include "battle/setup.h"

#include <algorithm>
#include <string>

#include "battle/meters.h"
#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/records.h"
#include "engine/sprites.h"
#include "engine/util.h"
#include "gamedata/attacks.h"
#include "gamedata/gen.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "menus/menulayout.h"

namespace {

constexpr int32_t BATTLE_BACKDROP_PAGE = 2;
constexpr int32_t MENU_CAPTION_LEN = 10;
constexpr int32_t HP_BAR_PIXELS = 88;

// Bits are packed sixteen to a word: bit 26 is bit 10 of word 1. A bit past the last word reads as
// 0, so a short span is acceptable.
int32_t bit_of(std::span<const int32_t> words, int32_t bit) {
  const int32_t word = bit / 16;
  if (word < 0 || word >= static_cast<int32_t>(words.size())) return 0;
  return (words[static_cast<size_t>(word)] >> (bit % 16)) & 1;
}

// weak, strong, absorbs and types from bits 0..31 of a combatant's bit words.
void set_elemental_tables(CombatantSlot& slot, std::span<const int32_t> bits) {
  // The four tables lie eight bits apart: element 3 reads bits 3, 11, 19 and 27. Flags are stored
  // as -1 or 0, so test them against 0, not against 1.
  for (int32_t c = 0; c < ELEMENTS; ++c) {
    slot.weak[c] = bit_of(bits, c) != 0 ? -1 : 0;
    slot.strong[c] = bit_of(bits, 8 + c) != 0 ? -1 : 0;
    slot.absorbs[c] = bit_of(bits, 16 + c) != 0 ? -1 : 0;
    slot.types[c] = bit_of(bits, 24 + c) != 0 ? -1 : 0;
  }
}

// The order of the pointers is the order of the bits in the enemy record. Moving an entry gives
// its bit to another flag, and the loop count must match the table's length.
void set_enemy_flags(CombatantSlot& slot, std::span<const int32_t> bits) {
  int32_t* const flags[] = {&slot.reversecure,  &slot.losesturn,      &slot.leader,        &slot.cannotrun,
                            &slot.needsleader,  &slot.fleesondeath,   &slot.notenemytarget, &slot.notherotarget,
                            &slot.notneeded,    &slot.nostep};
  for (int32_t f = 0; f < 10; ++f) *flags[f] = bit_of(bits, ENEMY_FLAG_FIRST_BIT + f) != 0 ? -1 : 0;
}

// The result has exactly ten characters: longer text is cut, and "Item" gets six trailing spaces.
std::string padded_caption(std::string text) {
  if (static_cast<int32_t>(text.size()) > MENU_CAPTION_LEN) text.resize(MENU_CAPTION_LEN);
  text.resize(MENU_CAPTION_LEN, ' ');
  return text;
}

std::string attack_name(int32_t attack) {
  AttackRecord rec;
  read_attack_words(rec, attack);
  return getwordtext(rec, ATKW_NAME_LEN, ATTACK_NAME_MAX, 1);
}

// Works in two passes: the first copies the hero's menu without hidden entries, the second makes a
// caption for each remaining position. A positive entry is an attack id + 1, and -1 downwards are
// spell lists, so -3 is list 2.
void build_hero_menu(BattleState& state, int32_t i) {
  const HeroDef& hero = state.herodefs[i];
  const bool hideempty = bit_of(hero.bits, HERO_BIT_HIDE_EMPTY_LISTS) != 0;
  auto& entries = state.heromenus[i];
  entries.fill(0);
  int32_t count = 0;
  for (int32_t j = 0; j < BMENU_ENTRIES; ++j) {
    const int32_t entry = bmenu[i][j];
    // A skipped list does not advance count, so the entries after it move up and the unused end
    // stays 0.
    if (entry >= -SPELL_LISTS && entry <= -1 && hideempty && count_list_spells(i, -entry - 1) == 0) continue;
    entries[count++] = entry;
  }
  CombatantSlot& slot = state.slots[i];
  slot.itementry = -1;
  // This pass reads the closed-up entries, not bmenu, so j is the position after hiding and
  // itementry points at the right caption. Positions holding 0 get a blank caption, which replaces
  // old text.
  for (int32_t j = 0; j < BMENU_ENTRIES; ++j) {
    const int32_t entry = entries[j];
    std::string caption;
    if (entry > 0) {
      caption = attack_name(entry - 1);
    } else if (entry >= -SPELL_LISTS && entry <= -1) {
      caption = hero.list_name[-entry - 1];
    } else if (entry == BMENU_ITEMS) {
      caption = caption_text(34, "Item", MENU_CAPTION_LEN);
      slot.itementry = j;
    }
    state.menucaptions[i][j] = padded_caption(caption);
  }
}

// Needs an occupied party slot, since heroes[i] holds the hero id + 1; battle_setup skips the
// others.
void setup_hero(BattleState& state, PartyStats& st, int32_t i) {
  CombatantSlot& slot = state.slots[i];
  read_hero_def(state.herodefs[i], heroes[i] - 1);
  build_hero_menu(state, i);
  // Each hero stands 8 pixels right of and 20 below the one before: slot 0 at (240, 82), slot 3 at
  // (264, 142).
  slot.homex = 240 + 8 * i;
  slot.homey = 82 + 20 * i;
  slot.x = slot.homex;
  slot.y = slot.homey;
  slot.w = 32;
  slot.h = 40;
  slot.visible = 1;
  slot.frames = 8;
  const int32_t picture = st[i][STAT_CUR][STAT_PICTURE];
  slot.sprite = spritesetfetch(game_lump("pt0"), picture, 8, 32, 40);
  // A failed sprite or palette is logged and set-up goes on.
  if (spritevalid(slot.sprite) == 0)
    debuglogline("Couldn't load hero sprite: " + lumpprefix + ".pt0#" + std::to_string(picture));
  slot.palette = spritepalfetch(game_lump("pal"), st[i][STAT_CUR][STAT_PALETTE], 0, picture);
  if (slot.palette == nullptr) debuglogline("Failed to load palette (#" + std::to_string(i) + ")");
  slot.frame = 0;
  slot.deathsound = -1;
  CombatantStats& cs = state.cstats[i];
  // The battle changes this copy, not the party's own figures.
  for (int32_t k = 0; k < STAT_COUNT; ++k) {
    cs.cur[k] = st[i][STAT_CUR][k];
    cs.max[k] = st[i][STAT_MAX][k];
  }
  hero_battle_bits(state.slots, i);
  slot.name = names[i];
  // Each hero owns a run of 96 bits, slot 2 bits 192 to 287. Clearing them keeps spells learned
  // earlier from showing up as new after this battle.
  for (int32_t bit = 0; bit < 96; ++bit) setbit(newspellbits, 0, i * 96 + bit, 0);
  // This entry holds the levels gained by an award, not a cap, so it starts at 0.
  st[i][STAT_MAX][STAT_LEVEL] = 0;
}

// An enemy's picture and size from its size word: 0 small, 1 medium, 2 large;
// any other value is drawn small.
constexpr int32_t ENEMY_SIZE_PIXELS[] = {34, 50, 80};
int32_t enemy_size(std::span<const int32_t, ENEMY_ROW_WORDS> row) {
  const int32_t size = row[ENEMYW_SIZE];
  return size >= 0 && size <= 2 ? size : 0;
}

// The enemy that a dependant needs: a living enemy with the leader flag.
bool leader_lives(const BattleState& state) {
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s)
    if (state.slots[s].leader != 0 && state.cstats[s].cur[CSTAT_HP] > 0) return true;
  return false;
}

}  // namespace

// Overwrites all four tables from the hero's current bits, so a repeated call replaces the old
// result. A slot that is no hero's is left alone.
void hero_battle_bits(std::span<CombatantSlot> slots, int32_t slot) {
  CombatantSlot* target = slot_is_hero(slot) != 0 ? at_ptr(slots, slot, "hero_battle_bits") : nullptr;
  if (target == nullptr) return;
  const std::array<int32_t, HBIT_WORDS> bits = hero_bits_with_gear(slot);
  set_elemental_tables(*target, std::span<const int32_t>(bits).first(2));
}

// Empty party slots are skipped, and other statistics changed in battle are not written back.
void copy_hp_mp_to_party(PartyStats& st, std::span<const CombatantStats> cstats) {
  for (int32_t i = 0; i < HERO_SLOTS && i < static_cast<int32_t>(cstats.size()); ++i) {
    if (heroes[i] < 1) continue;
    st[i][STAT_CUR][STAT_HP] = cstats[i].cur[CSTAT_HP];
    st[i][STAT_CUR][STAT_MP] = cstats[i].cur[CSTAT_MP];
  }
}

// Reads the party array, so HP lost in battle counts here after copy_hp_mp_to_party has run.
int32_t count_standing_heroes(const PartyStats& st) {
  int32_t count = 0;
  for (int32_t i = 0; i < HERO_SLOTS; ++i)
    if (heroes[i] >= 1 && st[i][STAT_CUR][STAT_HP] > 0) ++count;
  return count;
}

// A formation entry is four words, beginning with the enemy id + 1, x and y; slot 2 starts at word
// 8. An id word of 0 names no enemy. A valid one fills the row and flags first, then the position,
// and last the sprite, statistics and name.
void load_enemy(BattleState& state, int32_t k, int32_t appearing) {
  if (k < 0 || k >= ENEMY_SLOTS) {
    debuglogline("load_enemy: bad formation slot " + std::to_string(k));
    return;
  }
  const int32_t s = FIRST_ENEMY_SLOT + k;
  CombatantSlot& slot = state.slots[s];
  CombatantStats& cs = state.cstats[s];
  auto& row = state.enemies[k];
  const int32_t enemyid1 = state.formation[4 * k];
  if (enemyid1 >= 1 && enemyid1 - 1 > gen[GEN_LAST_ENEMY]) {
    debuglogline("load_enemy: formation " + std::to_string(state.formationid) + " slot " + std::to_string(k) +
                 " names enemy " + std::to_string(enemyid1 - 1) + " past the last enemy " +
                 std::to_string(gen[GEN_LAST_ENEMY]) + "; slot left empty");
  } else if (enemyid1 >= 1) {
    EnemyRecord rec;
    const int32_t got = read_enemy_words(rec, enemyid1 - 1, 1);
    if (got < ENEMY_RECORD_WORDS && state.missingenemylogged == 0) {
      // Once a battle: the formation (or a spawn) names a record the lump does not hold.
      state.missingenemylogged = 1;
      debuglogline("load_enemy: formation " + std::to_string(state.formationid) + " slot " + std::to_string(k) +
                   " names enemy " + std::to_string(enemyid1 - 1) +
                   ", whose record lies past the end of the enemy lump (" + std::to_string(got) + " of " +
                   std::to_string(ENEMY_RECORD_WORDS) + " words); the rest reads as zeros");
    }
    // Cleared first so that words beyond the record do not keep values of the slot's previous
    // enemy.
    row.fill(0);
    std::copy(rec.begin(), rec.end(), row.begin());
    const std::span<const int32_t> bits = std::span<const int32_t>(row).subspan(ENEMYW_BITS, 5);
    set_enemy_flags(slot, bits);
    set_elemental_tables(slot, bits);
    // At set-up a leader in a higher slot may not be loaded yet, so this test is left out there;
    // the end check that closes battle_setup applies the dependant rule instead.
    if (appearing == 0) {
      // A dependant without a leader is given 0 HP and so takes the same way out as an enemy whose
      // record has none.
      if (slot.needsleader != 0 && !leader_lives(state)) row[ENEMYW_STATS + CSTAT_HP] = 0;
      if (row[ENEMYW_STATS + CSTAT_HP] < 1) {
        // Until here the slot still has the HP of its previous occupant, which leader_lives would
        // count as living. The return comes before visible is set, so this enemy is not shown.
        cs.cur[CSTAT_HP] = 0;
        battle_defeat_enemy(state, s);
        return;
      }
    }
    const int32_t size = enemy_size(row);
    if (size != row[ENEMYW_SIZE])
      debuglogline("load_enemy: enemy " + std::to_string(enemyid1 - 1) + " has size " +
                   std::to_string(row[ENEMYW_SIZE]) + "; drawn small");
    slot.homex = state.formation[4 * k + 1];
    slot.homey = state.formation[4 * k + 2];
    slot.x = slot.homex;
    slot.y = slot.homey;
    slot.visible = 1;
    slot.flip = slot.dying = slot.fleeing = 0;
    slot.dissolvestyle = row[ENEMYW_DISSOLVE_STYLE];
    slot.dissolveticks = row[ENEMYW_DISSOLVE_TICKS];
    slot.w = slot.h = ENEMY_SIZE_PIXELS[size];
    slot.deathsound = row[ENEMYW_DEATH_SOUND];
    // The target classes for damagers, healers, last and stored targets read these fields. Without
    // the reset a newcomer would inherit the history of the enemy that held the slot before.
    slot.lastdamager = slot.lasthealer = -1;
    slot.damagedby.fill(0);
    slot.targeted.fill(0);
    slot.stored.fill(0);
    slot.healedby.fill(0);
  }
  if (slot.visible == 1) {
    const int32_t size = enemy_size(row);
    slot.frames = 1;
    static constexpr const char* lumps[] = {"pt1", "pt2", "pt3"};
    // Gives back the previous occupant's graphics before the pointers are overwritten. During
    // set-up both are null, because battle_setup clears them first.
    if (slot.sprite != nullptr) spriterelease(slot.sprite);
    if (slot.palette != nullptr) spritepalrelease(slot.palette);
    // The size picks the lump: 0 reads pt1 at 34 pixels, 1 pt2 at 50 and 2 pt3 at 80.
    slot.sprite = spritesetfetch(game_lump(lumps[size]), row[ENEMYW_PICTURE], 1, slot.w, slot.h);
    if (spritevalid(slot.sprite) == 0) debuglogline("Failed to load enemy sprite (#" + std::to_string(k) + ")");
    slot.palette = spritepalfetch(game_lump("pal"), row[ENEMYW_PALETTE], size + 1, row[ENEMYW_PICTURE]);
    if (slot.palette == nullptr) debuglogline("Failed to load palette (#" + std::to_string(s) + ")");
    for (int32_t i = 0; i < STAT_COUNT; ++i) cs.cur[i] = cs.max[i] = row[ENEMYW_STATS + i];
    if (cs.cur[CSTAT_HP] < 0) {
      // Only 0 HP counts as fallen: below it the enemy could neither be
      // targeted nor beaten, so it falls as one with no HP.
      debuglogline("load_enemy: enemy " + std::to_string(state.formation[4 * k] - 1) + " in formation slot " +
                   std::to_string(k) + " has HP " + std::to_string(cs.cur[CSTAT_HP]) + "; it falls at once");
      cs.cur[CSTAT_HP] = 0;
    }
    // The name is stored one character per word from word 1; a length of 4 reads words 1 to 4. The
    // clamp keeps a bad length from reading beyond the name.
    const int32_t length = std::clamp(row[ENEMYW_NAME], 0, ENEMY_NAME_MAX);
    slot.name.clear();
    for (int32_t c = 1; c <= length; ++c) slot.name.push_back(static_cast<char>(row[c] & 0xFF));
  } else {
    slot.sprite = nullptr;
  }
}

void init_battle_combatants(BattleState& state) {
  for (int32_t s = 0; s < COMBATANTS; ++s) {
    CombatantSlot& slot = state.slots[s];
    slot.iteminuse = -1;
    slot.lastdamager = -1;
    slot.lasthealer = -1;
    state.harm[s].colour = 15;
    CombatantStats& cs = state.cstats[s];
    // Relies on the status registers lying side by side from CSTAT_POISON to CSTAT_MUTE.
    for (int32_t r = CSTAT_POISON; r <= CSTAT_MUTE; ++r) cs.cur[r] = cs.max[r] = STATUS_FULL;
    // Random starts keep the combatants from pulsing together. A draw of 1500 or more, about one
    // in four, already stands at the pulse level.
    state.poisonacc[s] = random_below(2000);
    state.regenacc[s] = random_below(2000);
  }
  // The one-second status step counts from here, so time spent before the battle does not count.
  state.statustick = battle_clock_seconds();
}

// The order matters: slots are cleared before anything is loaded, and combatants are loaded before
// their HP is judged.
void battle_setup(BattleState& state, PartyStats& st) {
  state.formation.fill(0);
  loadrecordfrom(std::span<int32_t>(state.formation).first(FORMATION_RECORD_WORDS), temp_file("for.tmp"),
                 FORMATION_RECORD_WORDS, state.formationid);
  // The pointers are dropped here without a release, so sprites of an earlier battle must already
  // have been given back.
  for (CombatantSlot& slot : state.slots) {
    slot.frame = 0;
    slot.sprite = nullptr;
    slot.palette = nullptr;
    slot.queued = 0;
  }
  // The song word is the song number + 1, and the hook may be unset.
  if (state.formation[FORMW_SONG] >= 1 && battle_rule_hooks().ensuresong != nullptr)
    battle_rule_hooks().ensuresong(state.formation[FORMW_SONG] - 1);
  for (int32_t i = 0; i < HERO_SLOTS; ++i)
    if (heroes[i] >= 1) setup_hero(state, st, i);
  for (int32_t k = 0; k < ENEMY_SLOTS; ++k) load_enemy(state, k, -1);
  for (int32_t s = 0; s < COMBATANTS; ++s) {
    // Meters start below half of METER_FULL, so nobody is ready on the first tick.
    state.meter[s] = random_below(500);
    state.slots[s].targets[TARGET_ENTRIES - 1] = -1;
  }
  for (int32_t s = FIRST_ATTACK_SPRITE; s < WEAPON_SLOT; ++s) state.slots[s].w = state.slots[s].h = 50;
  loadpage(game_lump("mxs"), state.formation[FORMW_BACKDROP], BATTLE_BACKDROP_PAGE);
  for (int32_t i = 0; i < HERO_SLOTS; ++i) {
    CombatantSlot& slot = state.slots[i];
    const CombatantStats& cs = state.cstats[i];
    // Dividing by 5.0 keeps the fraction: with a maximum of 52 the limit is 10.4, so 10 HP gives
    // the weak pose and 11 does not.
    if (cs.cur[CSTAT_HP] < cs.max[CSTAT_HP] / 5.0) slot.restframe = slot.frame = 6;
    // Must follow the weak test, which a hero with 0 HP also passes, so that frame 7 replaces
    // frame 6.
    if (heroes[i] >= 1 && cs.cur[CSTAT_HP] == 0) {
      slot.dying = 1;
      slot.restframe = slot.frame = 7;
    }
    // 30 of 120 HP gives 22 of the 88 pixels. A maximum of 0 is taken as 1 to avoid dividing by
    // zero.
    state.hpbarwidth[i] = round_half_even(static_cast<double>(HP_BAR_PIXELS) / std::max(cs.max[CSTAT_HP], 1) *
                                          cs.cur[CSTAT_HP]);
  }
  state.slots[WEAPON_SLOT].w = state.slots[WEAPON_SLOT].h = 24;
  // Every combatant that stands with no HP begins to fall, enemies in the
  // last four formation slots included.
  for (int32_t s = 0; s < COMBATANTS; ++s)
    if (state.cstats[s].cur[CSTAT_HP] < 1 && (s < HERO_SLOTS ? heroes[s] >= 1 : state.slots[s].visible == 1))
      battle_start_dying(state, s);
  // No attack has been played, hence -1. The battle can be decided here, before its first tick.
  battle_end_check(state, -1);
}

// The pointers stay set afterwards, so call this once per set-up; battle_setup clears them for the
// next battle.
void release_battle_sprites(BattleState& state) {
  for (CombatantSlot& slot : state.slots) {
    if (slot.sprite != nullptr) spriterelease(slot.sprite);
    if (slot.palette != nullptr) spritepalrelease(slot.palette);
  }
}
