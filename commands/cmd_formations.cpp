// Formation and enemy data commands: scripts rewrite the enemies and enemy
// formations of the working copies in the temporary folder (which battles
// read), and read the formation sets of random battles and the formation of
// the last battle.
#include <algorithm>
#include <array>
#include <span>

#include "engine/records.h"
#include "engine/util.h"
#include "explore/randombattle.h"
#include "gamedata/enemies.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "script/commands.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "state/loopstate.h"

namespace {

// Script commands that read and change enemy formations and enemy records, and look into the
// formation sets of random battles. A change to a formation reads the whole record from for.tmp,
// alters some words and writes the whole record back, so nothing is held in memory between
// commands. Enemy records go the same way through read_enemy_words and write_enemy_words, while
// formation sets are only read. Results go into cmdresult; several commands leave it untouched
// when an argument is refused.
constexpr int32_t FORMATION_WORDS = 40;
// Each slot takes four words starting at 4 * slot: enemy + 1 (0 when empty), left x, top y and one
// word not used here. Eight slots fill words 0..31, just below the background word.
constexpr int32_t FORMATION_SLOTS = 8;
constexpr int32_t FORMW_BACKGROUND = 32;
constexpr int32_t FORMW_SONG = 33;               // song + 1, 0 none
constexpr int32_t FORMW_BACKGROUND_FRAMES = 34;  // frames - 1
constexpr int32_t FORMW_BACKGROUND_TICKS = 35;
constexpr int32_t FORMATION_LAST_BACKGROUND_FRAME = 49;
constexpr int32_t FORMATION_MAX_BACKGROUND_TICKS = 1000;
constexpr int32_t FORMATION_MAX_X = 230;
constexpr int32_t FORMATION_MAX_Y = 199;

constexpr int32_t FORMATION_SETS = 255;
// Words 21..24 are loaded with the record but not used here.
constexpr int32_t FORMATION_SET_WORDS = 25;  // word 0 frequency, 1..20 formation + 1
constexpr int32_t FORMATION_SET_ENTRIES = 20;

using FormationWords = std::array<int32_t, FORMATION_WORDS>;
using FormationSetWords = std::array<int32_t, FORMATION_SET_WORDS>;

// Callers have checked the formation number.
FormationWords read_formation(int32_t formation) {
  FormationWords words{};
  loadrecordfrom(words, temp_file("for.tmp"), FORMATION_WORDS, formation);
  return words;
}
void write_formation(const FormationWords& words, int32_t formation) {
  putrecordto(words, temp_file("for.tmp"), FORMATION_WORDS, formation);
}

bool formation_in_range(int32_t formation) { return formation >= 0 && formation <= gen[GEN_LAST_FORMATION]; }

// The edge of an enemy's picture: 34, 50 or 80 pixels by its size, else 0.
int32_t enemy_picture_edge(int32_t enemy) {
  EnemyRecord rec{};
  read_enemy_words(rec, enemy, 1);
  switch (rec[ENEMYW_SIZE]) {
    case 0:
      return 34;
    case 1:
      return 50;
    case 2:
      return 80;
    default:
      return 0;
  }
}

// Scripts number the sets from 1 and the records start at 0, so set 1 is record 0 and set 255 is
// record 254.
bool formation_set_in_range(int32_t set) { return set >= 1 && set <= FORMATION_SETS; }
FormationSetWords read_formation_set(int32_t set) {
  FormationSetWords words{};
  loadrecordfrom(words, game_lump("efs"), FORMATION_SET_WORDS, set - 1);
  return words;
}

void cmd_formation_song(int32_t id) {
  if (!formation_in_range(cmdargs[0])) return;
  const int32_t stored = read_formation(cmdargs[0])[FORMW_SONG];
  // Command 189 gives the stored word and 307 the song number. For a stored 0, meaning no song,
  // 189 gives 0 and 307 gives -1.
  cmdresult = id == 189 ? stored : stored - 1;
}

void cmd_set_formation_song(int32_t) {
  const int32_t formation = cmdargs[0];
  const int32_t song = cmdargs[1];
  // Song -1 is stored as 0, no song, and -2 is stored as -1.
  if (!formation_in_range(formation) || song < -2 || song > gen[GEN_LAST_SONG]) {
    cmdresult = -1;
    return;
  }
  FormationWords words = read_formation(formation);
  words[FORMW_SONG] = song + 1;
  write_formation(words, formation);
}

void cmd_set_formation_background(int32_t) {
  const int32_t formation = cmdargs[0];
  if (!check_formation_id(formation, "set formation background")) return;
  const int32_t background = cmdargs[1];
  if (background < 0 || background > gen[GEN_BACKDROP_COUNT] - 1) return;
  FormationWords words = read_formation(formation);
  words[FORMW_BACKGROUND] = background;
  // The count is stored less one: 1 frame gives 0, 50 or more give 49, and 0 or a negative count
  // also gives 0. The subtraction is done in 64 bits because the lowest 32-bit value would
  // overflow.
  words[FORMW_BACKGROUND_FRAMES] =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{cmdargs[2]} - 1, 0, FORMATION_LAST_BACKGROUND_FRAME));
  words[FORMW_BACKGROUND_TICKS] = std::clamp(cmdargs[3], 0, FORMATION_MAX_BACKGROUND_TICKS);
  write_formation(words, formation);
}

void cmd_get_formation_background(int32_t) {
  if (check_formation_id(cmdargs[0], "get formation background"))
    cmdresult = read_formation(cmdargs[0])[FORMW_BACKGROUND];
}

// Puts an enemy into a free slot and returns that slot, or -1 when all slots are taken or an
// argument is refused. Scripts give the centre x and the bottom y, while the record holds the left
// and top edges. For an enemy with a 50-pixel picture at x 100, y 150, the words become enemy + 1,
// 75 and 100.
void cmd_add_enemy_to_formation(int32_t) {
  cmdresult = -1;
  const int32_t formation = cmdargs[0];
  const int32_t enemy = cmdargs[1];
  if (!check_formation_id(formation, "add enemy to formation")) return;
  if (enemy < 0 || enemy > gen[GEN_LAST_ENEMY]) return;
  FormationWords words = read_formation(formation);
  int32_t slot = -1;
  // The first free slot is the fallback; it stays in force when the wanted slot is out of range or
  // occupied.
  for (int32_t k = 0; k < FORMATION_SLOTS && slot < 0; ++k)
    if (words[static_cast<size_t>(4 * k)] == 0) slot = k;
  const int32_t wanted = cmdargs[4];
  if (wanted >= 0 && wanted < FORMATION_SLOTS && words[static_cast<size_t>(4 * wanted)] == 0) slot = wanted;
  if (slot >= 0) {
    const int32_t edge = enemy_picture_edge(enemy);
    const size_t at = static_cast<size_t>(4 * slot);
    words[at] = enemy + 1;
    // The edge is even, so the centre needs no rounding.
    words[at + 1] =
        static_cast<int32_t>(std::max<int64_t>(int64_t{std::min(cmdargs[2], FORMATION_MAX_X)} - edge / 2, 0));
    // The upper limit applies to the given position and the lower limit of 0 to the stored edge,
    // so a picture near the top or left is moved inwards.
    words[at + 2] = static_cast<int32_t>(std::max<int64_t>(int64_t{std::min(cmdargs[3], FORMATION_MAX_Y)} - edge, 0));
  }
  write_formation(words, formation);
  cmdresult = slot;
}

// Returns the slot of the n-th match, counted from 0; enemy -1 matches each filled slot. With
// enemies 2, 5 and 2 in slots 0, 1 and 3, looking for enemy 2 with n = 1 gives slot 3. With n = -1
// the early return is never taken, so the loop runs to the end and the number of matches is
// returned.
void cmd_find_enemy_in_formation(int32_t) {
  if (!check_formation_id(cmdargs[0], "find enemy in formation")) return;
  const FormationWords words = read_formation(cmdargs[0]);
  // Held in 64 bits so that adding one below cannot overflow.
  const int64_t enemy = cmdargs[1];
  const int32_t n = cmdargs[2];
  int32_t found = 0;
  for (int32_t k = 0; k < FORMATION_SLOTS; ++k) {
    const int32_t held = words[static_cast<size_t>(4 * k)];
    if (held <= 0 || (enemy != -1 && held != enemy + 1)) continue;
    if (found == n) {
      cmdresult = k;
      return;
    }
    ++found;
  }
  cmdresult = n == -1 ? found : -1;
}

void cmd_delete_enemy_from_formation(int32_t) {
  if (!check_formation_slot(cmdargs[0], cmdargs[1], "delete enemy from formation")) return;
  FormationWords words = read_formation(cmdargs[0]);
  // Clearing the enemy word alone frees the slot; the old position stays in the record until an
  // enemy is added there.
  words[static_cast<size_t>(4 * cmdargs[1])] = 0;
  write_formation(words, cmdargs[0]);
}

void cmd_formation_slot_enemy(int32_t) {
  cmdresult = -1;
  if (!check_formation_slot(cmdargs[0], cmdargs[1], "formation slot enemy")) return;
  // An empty slot holds 0 and so gives -1.
  cmdresult = read_formation(cmdargs[0])[static_cast<size_t>(4 * cmdargs[1])] - 1;
}

// The enemy's centre x (312) or bottom y (313).
void cmd_formation_slot_position(int32_t id) {
  if (!check_formation_slot(cmdargs[0], cmdargs[1], "formation slot x/y")) return;
  const FormationWords words = read_formation(cmdargs[0]);
  const size_t at = static_cast<size_t>(4 * cmdargs[1]);
  const bool isx = id == 312;
  const int32_t held = words[at];
  // Reverses the shift made when an enemy is added. An empty slot has no picture, so its position
  // words come back unchanged.
  const int32_t edge = held > 0 ? enemy_picture_edge(held - 1) : 0;
  cmdresult = isx ? words[at + 1] + edge / 2 : words[at + 2] + edge;
}

void cmd_read_enemy_data(int32_t) {
  EnemyRecord rec{};
  // The inner max keeps the upper bound at 0 or more, since std::clamp needs a low bound that is
  // not above the high one.
  read_enemy_words(rec, std::clamp(cmdargs[0], 0, std::max(gen[GEN_LAST_ENEMY], 0)), 1);
  cmdresult = rec[static_cast<size_t>(std::clamp(cmdargs[1], 0, ENEMY_RECORD_WORDS - 1))];
}

// Out-of-range enemies and words are refused rather than moved onto another
// word of the record.
void cmd_write_enemy_data(int32_t) {
  const int32_t enemy = cmdargs[0];
  const int32_t word = cmdargs[1];
  if (!range_check(enemy, 0, gen[GEN_LAST_ENEMY], "write enemy data", "enemy")) return;
  if (!range_check(word, 0, ENEMY_RECORD_WORDS - 1, "write enemy data", "enemy data word")) return;
  EnemyRecord rec{};
  read_enemy_words(rec, enemy, 1);
  // Keeps the low 16 bits and reads them as a signed word: 65535 is stored as -1 and 40000 as
  // -25536.
  rec[static_cast<size_t>(word)] =
      static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(cmdargs[2]) & 0xFFFFu));
  write_enemy_words(rec, enemy, 1);
}

void cmd_last_formation(int32_t) { cmdresult = lastbattleformation; }

void cmd_random_formation(int32_t) {
  // The set picker counts sets from 0, like the records.
  if (formation_set_in_range(cmdargs[0])) cmdresult = pickformationfromset(cmdargs[0] - 1);
}

void cmd_formation_set_frequency(int32_t) {
  if (formation_set_in_range(cmdargs[0])) cmdresult = read_formation_set(cmdargs[0])[0];
}

// round(hits * 100 / filled), halves to even.
void cmd_formation_probability(int32_t) {
  if (!formation_set_in_range(cmdargs[0])) return;
  const FormationSetWords words = read_formation_set(cmdargs[0]);
  // Entries hold formation + 1, so the wanted number is shifted the same way, in 64 bits to avoid
  // overflow.
  const int64_t wanted = int64_t{cmdargs[1]} + 1;
  int64_t hits = 0, filled = 0;
  for (int32_t i = 1; i <= FORMATION_SET_ENTRIES; ++i) {
    const int32_t entry = words[static_cast<size_t>(i)];
    if (entry > 0) ++filled;
    if (entry == wanted) ++hits;
  }
  // A set with no filled entries would divide by zero; cmdresult is left as it was.
  if (filled == 0) return;
  int64_t percent = hits * 100 / filled;
  // Comparing twice the remainder with the divisor rounds without fractions. One hit in 8 is 12
  // rest 4, an exact half, and stays at the even 12; three in 8 are 37 rest 4 and go up to 38.
  const int64_t twice_rest = 2 * (hits * 100 % filled);
  if (twice_rest > filled || (twice_rest == filled && percent % 2 != 0)) ++percent;
  cmdresult = static_cast<int32_t>(percent);
}

constexpr std::array<ScriptCommandBinding, 17> FORMATION_COMMANDS = {{
    {189, "get formation song", cmd_formation_song},
    {190, "set formation song", cmd_set_formation_song},
    {230, "read enemy data", cmd_read_enemy_data},
    {231, "write enemy data", cmd_write_enemy_data},
    {307, "formation song", cmd_formation_song},
    {308, "add enemy to formation", cmd_add_enemy_to_formation},
    {309, "find enemy in formation", cmd_find_enemy_in_formation},
    {310, "delete enemy from formation", cmd_delete_enemy_from_formation},
    {311, "formation slot enemy", cmd_formation_slot_enemy},
    {312, "formation slot x", cmd_formation_slot_position},
    {313, "formation slot y", cmd_formation_slot_position},
    {314, "set formation background", cmd_set_formation_background},
    {315, "get formation background", cmd_get_formation_background},
    {316, "last formation", cmd_last_formation},
    {317, "random formation", cmd_random_formation},
    {318, "formation set frequency", cmd_formation_set_frequency},
    {319, "formation probability", cmd_formation_probability},
}};

}  // namespace

void register_cmd_formations() { register_script_commands(FORMATION_COMMANDS); }
