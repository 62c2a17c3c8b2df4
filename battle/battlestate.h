// The records of one battle: the 25 combatant slots, the statistics of the
// twelve combatants, the battle-wide turn state and the whole BattleState that
// the battle procedure creates on entry and destroys on exit, with the small
// slot routines every battle rule uses.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "gamedata/attacks.h"
#include "gamedata/enemies.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"

struct SpriteFrame;
struct SpritePalette;

// Combatant slot numbers.
constexpr int32_t BATTLE_SLOTS = 25;
constexpr int32_t COMBATANTS = 12;          // heroes and enemies, 0..11
constexpr int32_t HERO_SLOTS = 4;           // 0..3, the active party slots
constexpr int32_t FIRST_ENEMY_SLOT = 4;     // 4..11: formation slots 0..7
constexpr int32_t ENEMY_SLOTS = 8;
constexpr int32_t FIRST_ATTACK_SPRITE = 12; // 12..23, one per target
constexpr int32_t WEAPON_SLOT = 24;
constexpr int32_t TARGET_ENTRIES = 13;      // the 13th is always -1
constexpr int32_t ELEMENTS = 8;

// Combatant statistics: the twelve of the party and the four statuses.
constexpr int32_t CSTAT_COUNT = 16;
constexpr int32_t CSTAT_HP = 0;
constexpr int32_t CSTAT_MP = 1;
constexpr int32_t CSTAT_ATTACK = 2;
constexpr int32_t CSTAT_AIM = 3;
constexpr int32_t CSTAT_DEFENCE = 4;
constexpr int32_t CSTAT_DODGE = 5;
constexpr int32_t CSTAT_MAGIC = 6;
constexpr int32_t CSTAT_WILL = 7;
constexpr int32_t CSTAT_SPEED = 8;
constexpr int32_t CSTAT_FOCUS = 10;
constexpr int32_t CSTAT_EXTRA_HITS = 11;
constexpr int32_t CSTAT_POISON = 12;
constexpr int32_t CSTAT_REGEN = 13;
constexpr int32_t CSTAT_STUN = 14;
constexpr int32_t CSTAT_MUTE = 15;
constexpr int32_t STATUS_FULL = 1000;       // every status register at the start of a battle

// Formation record as the battle reads it (40 words of for.tmp, one spare).
constexpr int32_t FORMATION_WORDS = 41;
constexpr int32_t FORMATION_RECORD_WORDS = 40;
constexpr int32_t FORMW_BACKDROP = 32;
constexpr int32_t FORMW_SONG = 33;          // song + 1, 0 keeps the current song
constexpr int32_t FORMW_BACKDROP_FRAMES = 34;
constexpr int32_t FORMW_BACKDROP_TICKS = 35;

// Enemy record words the set-up reads (the row keeps one more word, always 0).
constexpr int32_t ENEMY_ROW_WORDS = 161;
constexpr int32_t ENEMYW_DISSOLVE_STYLE = 22;
constexpr int32_t ENEMYW_DISSOLVE_TICKS = 23;
constexpr int32_t ENEMYW_DEATH_SOUND = 24;
constexpr int32_t ENEMYW_STATS = 62;        // statistics 0..11
constexpr int32_t ENEMYW_BITS = 74;         // 74..78
constexpr int32_t ENEMY_FLAG_FIRST_BIT = 54;  // the ten flags, bits 54..63

struct CombatantSlot {
  std::string name;
  int32_t homex = 0, homey = 0;
  int32_t x = 0, y = 0, z = 0;
  int32_t w = 0, h = 0;
  int32_t flip = 0;
  int32_t xsteps = 0, ysteps = 0, zsteps = 0;
  int32_t xspeed = 0, yspeed = 0, zspeed = 0;
  int32_t visible = 0;
  int32_t dying = 0;
  int32_t fleeing = 0;
  int32_t tookeffect = 0;
  SpriteFrame* sprite = nullptr;
  int32_t frames = 0;
  int32_t frame = 0;
  SpritePalette* palette = nullptr;
  int32_t dissolvestyle = 0;
  int32_t dissolveticks = 0;
  int32_t deathsound = 0;
  int32_t lasttaken = 0, lasthealed = 0, lastdealt = 0;
  int32_t ready = 0;
  int32_t queued = 0;
  std::array<int32_t, TARGET_ENTRIES> targets{};
  int32_t lastdamager = 0, lasthealer = 0;
  std::array<int32_t, COMBATANTS> damagedby{}, healedby{}, targeted{}, stored{}, maybedead{};
  std::array<int32_t, ELEMENTS> weak{}, strong{}, absorbs{}, types{};
  // The ten enemy flags (enemy bits 54..63 in this order); heroes have none.
  int32_t reversecure = 0;
  int32_t losesturn = 0;
  int32_t leader = 0;
  int32_t cannotrun = 0;
  int32_t needsleader = 0;
  int32_t fleesondeath = 0;
  int32_t notenemytarget = 0;
  int32_t notherotarget = 0;
  int32_t notneeded = 0;
  int32_t nostep = 0;
  // The frame a standing combatant returns to (0, 6 weak, 7 fallen).
  int32_t restframe = 0;
  // Index of the item entry in a hero's battle menu, -1 none.
  int32_t itementry = -1;
  // Item being used by this combatant's attack, -1 none.
  int32_t iteminuse = -1;
  // 1 once an unknown dissolve style of this fall has been logged.
  int32_t dissolvelogged = 0;
};

struct CombatantStats {
  std::array<int32_t, CSTAT_COUNT> cur{};
  std::array<int32_t, CSTAT_COUNT> max{};
};

// The battle-wide turn state.
struct FightState {
  int32_t actor = 0;
  int32_t heromenu = -1;
  int32_t enemyturn = -1;
  int32_t heroscan = 0;
  int32_t enemyscan = 0;
  int32_t menumode = 0;
  int32_t endstate = 0;      // 0 running, 1 won, 2 lost
  int32_t targetmode = 0;
  int32_t targetcursor = 0;
  int32_t targetdead = 0;
  std::array<int32_t, COMBATANTS> candidates{};
  std::array<int32_t, COMBATANTS> selected{};
  int32_t curattack = -1;
  int32_t lastattack = -1;
  int32_t nonelemental = 0;
  std::array<int32_t, ELEMENTS> elements{};
};

// The floating text over a combatant that an attack or a status pulse leaves.
struct HarmText {
  std::string text;
  int32_t timer = 0;
  int32_t colour = 15;
  int32_t x = 0;
  int32_t y = 0;
};

// One entry of the open spell list.
constexpr int32_t SPELL_LIST_ENTRIES = 24;
constexpr int32_t SPELL_CURSOR_CANCEL = 24;
struct SpellListEntry {
  int32_t attack = -1;   // attack id, -1 empty
  std::string name;      // padded to 10 characters
  std::string description;
  std::string costtext;
  int32_t usable = 0;    // 1 usable now
};

// Frame cycle of an attack sprite; -1 ends the cycle.
constexpr int32_t FRAME_SEQUENCE_LEN = 12;
constexpr int32_t ATTACK_SPRITES = 12;

// The line of text over the battle: an attack's name, a steal's outcome.
struct BattleCaption {
  std::string text;
  int32_t timer = 0;  // ticks left
  int32_t delay = 0;  // ticks before it shows
};

// What the defeated enemies leave: gold, experience and up to 17 item stacks.
constexpr int32_t LOOT_ENTRIES = 17;
struct LootEntry {
  int32_t item = 0;   // item id
  int32_t count = 0;  // 0 = free entry
};
struct VictoryLoot {
  int32_t gold = 0;
  int32_t experience = 0;
  std::array<LootEntry, LOOT_ENTRIES> items{};
};

// The display after a won battle: gold and experience, level-ups, learned
// spells, found items, then leaving.
enum VictoryStage : int32_t {
  VICTORY_IDLE = 0,
  VICTORY_GOLD_EXP = 1,
  VICTORY_LEVELS = 2,
  VICTORY_SPELLS = 3,
  VICTORY_ITEMS = 4,
  VICTORY_LEAVING = -1,
  VICTORY_LEFT = -2,
};
struct VictoryScreen {
  int32_t state = VICTORY_IDLE;
  int32_t showbox = 0;
  int32_t showlearn = 0;
  int32_t learnhero = 0, learnlist = 0, learnentry = -1;
  std::string text;
  int32_t itemindex = 0;
  int32_t itemtaken = 0;  // the entry at itemindex went into the inventory
  std::string foundcaption, gainedcaption, foundacaption, foundnumcaption, goldcaption, expcaption;
  std::string levelupcaption, levelscaption, learnedcaption;
};

struct BattleState {
  int32_t formationid = 0;
  std::array<int32_t, FORMATION_WORDS> formation{};
  std::array<CombatantSlot, BATTLE_SLOTS> slots{};
  std::array<CombatantStats, COMBATANTS> cstats{};
  std::array<HeroDef, HERO_SLOTS> herodefs{};
  std::array<std::array<int32_t, ENEMY_ROW_WORDS>, ENEMY_SLOTS> enemies{};
  FightState turn;

  // Time meters, delays and status accumulators, per combatant.
  std::array<int32_t, COMBATANTS> meter{};
  std::array<int32_t, COMBATANTS> delay{};
  std::array<int32_t, COMBATANTS> poisonacc{};
  std::array<int32_t, COMBATANTS> regenacc{};
  double statustick = 0.0;   // seconds clock at the last one-second status step

  // Hero battle menus: the entries (bmenu values) and their captions.
  std::array<std::array<int32_t, 6>, HERO_SLOTS> heromenus{};
  std::array<std::array<std::string, 6>, HERO_SLOTS> menucaptions{};
  int32_t menucursor = 0;
  std::array<int32_t, 6> menudisabled{};          // of the open hero's entries
  std::array<int32_t, COMBATANTS> levelmpuse{};   // level + 1 of the charge a queued spell spends, 0 none
  // The open spell list: its list number and kind, entries and cursor (24 cancel).
  int32_t spelllist = 0;
  int32_t spellkind = 0;
  std::array<SpellListEntry, SPELL_LIST_ENTRIES> spells{};
  int32_t spellcursor = 0;
  // The item list: cursor and top of the page (inventory slots), the usable
  // flags of every slot for the open hero and the description under the cursor.
  int32_t itemcursor = 0;
  int32_t itemtop = 0;
  std::array<int32_t, INVENTORY_SLOTS> itemusable{};
  std::string itemdescription;

  // The hero's target cursor: spread (0, 1 one target, 2 all) and its modes.
  int32_t spread = 0;
  int32_t manualtarget = 0;
  int32_t randomtarget = 0;
  int32_t firsttarget = 0;

  // Display.
  std::array<HarmText, COMBATANTS> harm{};
  std::array<int32_t, HERO_SLOTS> hpbarwidth{};

  // The animation player: the wait counter (> 0 ticks, -1 until every motion
  // ended), the phase (0 build next, 1 play), the attack buffer being played,
  // the target count - 1 of the current effect step, the costs still to pay,
  // the attack sprites' frame cycles and the heroes' walking flags.
  int32_t animwait = 0;
  int32_t animphase = 0;
  AttackRecord attack;
  int32_t others = 0;
  int32_t costspending = 0;
  std::array<int32_t, ATTACK_SPRITES> seqcounter{};
  std::array<std::array<int32_t, FRAME_SEQUENCE_LEN>, ATTACK_SPRITES> frameseq{};
  std::array<int32_t, HERO_SLOTS> walking{};

  // Running away and the frame loop.
  int32_t runcounter = 0;
  int32_t fleeing = 0;
  int32_t meterscan = 0;
  int32_t result = 1;

  // The frame loop: value-stack depth at entry (the animation script lives
  // above it), the 0..14 frame counter and its parity, the debug view, the
  // fade-in after the first frame, the backdrop animation.
  int32_t scriptbase = 0;
  int32_t framecounter = 0;
  int32_t parity = 0;
  int32_t debugview = 0;
  int32_t fadeinpending = 0;
  int32_t backdropframe = 0;
  int32_t backdroptick = 0;
  // Captions read once at entry, the battle caption and "CANNOT RUN!".
  std::string mpcaption, cancelcaption, pausecaption, cannotruncaption;
  BattleCaption caption;
  int32_t cannotruntimer = 0;
  // Rewards.
  VictoryScreen victory;
  VictoryLoot loot;
  // Enemies that appear: one event (a death, a hit, a call when alone) and
  // the loads it sets off share one budget of enemy loads.
  int32_t spawndepth = 0;
  int32_t spawnbudget = 0;
  // 1 once an enemy record past the end of the enemy lump has been logged.
  int32_t missingenemylogged = 0;

  // Attack and item records, each read once per battle (battle_attack, battle_item).
  std::unordered_map<int32_t, AttackRecord> attackcache;
  std::unordered_map<int32_t, ItemRecord> itemcache;
};

// Attack id of the game, read on first use and kept for the battle; an id
// outside the lump reads as zeros (logged by the reader).
const AttackRecord& battle_attack(BattleState& state, int32_t id);
const ItemRecord& battle_item(BattleState& state, int32_t id);

// Rules that the set-up and the time step call: a combatant begins to fall,
// the end check, and an enemy defeated on the spot as it appears. An unset
// hook runs the battle's own rule (battle/death.h); tests set them to watch
// the calls. ensuresong is installed by start-up (exploration owns songs).
struct BattleRuleHooks {
  void (*start_dying)(BattleState& state, int32_t slot) = nullptr;
  void (*end_check)(BattleState& state, int32_t attack) = nullptr;
  void (*defeat_enemy)(BattleState& state, int32_t slot) = nullptr;
  // Plays song (0-based) unless it is already playing.
  void (*ensuresong)(int32_t song) = nullptr;
};
void set_battle_rule_hooks(const BattleRuleHooks& hooks);
const BattleRuleHooks& battle_rule_hooks();
void battle_start_dying(BattleState& state, int32_t slot);
void battle_end_check(BattleState& state, int32_t attack);
void battle_defeat_enemy(BattleState& state, int32_t slot);

// The action queued for a combatant is dropped: no attack waits, and the item
// and level-MP charge it would have spent are released. The attacker of the
// attack being played keeps its charges, which that attack spends.
void drop_queued_action(BattleState& state, int32_t slot);
// The item and level-MP charge of a combatant's action go unspent.
void release_action_charges(BattleState& state, int32_t slot);

// Slot kinds: -1 true, 0 false.
int32_t slot_is_hero(int32_t s);
int32_t slot_is_enemy(int32_t s);
int32_t slot_is_attack_sprite(int32_t s);
int32_t slot_is_weapon(int32_t s);
// True for a combatant slot 0..11.
bool combatant_ok(int32_t s);

int32_t count_living_heroes(std::span<const CombatantStats> cstats);
int32_t count_living_enemies(std::span<const CombatantStats> cstats);
int32_t count_dying_enemies(std::span<const CombatantSlot> slots);
int32_t random_same_side(int32_t s);
int32_t random_other_side(int32_t s);
int32_t alive_and_shown(const BattleState& state, int32_t s);
int32_t cannot_run(std::span<const CombatantStats> cstats, std::span<const CombatantSlot> slots);

// Saturation to the signed 16-bit range of a statistic.
int32_t clamp16(int64_t n);
