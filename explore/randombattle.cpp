/*
 * Decides when a random battle starts and which formation it brings. When the battle countdown
 * stands at 0, random_battle_check takes a set number from the ridden vehicle or the leader's
 * tile, has pickformationfromset choose a formation, then fights it or hands it to the map's
 * script. The choice moves formationcursor, which all sets share, forward over the set's usable
 * slots. Set numbers count from 1 with 0 for none, but pickformationfromset takes an index from 0.
 */
#include "explore/randombattle.h"

#include <array>
#include <string>

#include "battle/battle.h"
#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/util.h"
#include "explore/doors.h"
#include "explore/mapentry.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/snapshots.h"
#include "explore/textboxplay.h"
#include "explore/vehicles.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/upgrade.h"
#include "menus/joystick.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "script/timers.h"
#include "slices/slices.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/vehicle.h"

int32_t formationcursor = 0;

namespace {

constexpr int32_t TILE_PIXELS = 20;
constexpr int32_t LAYER_FILE_HEADER_BYTES = 11;  // memory-image header, width and height words

// Pixel -1 gives -((1 + 19) / 20) = -1, where plain division would give tile 0.
int32_t tileof(int32_t pixels) {
  // Floor division: a pixel left of or above the map lies on tile -1.
  return pixels >= 0 ? pixels / TILE_PIXELS : -((-(int64_t{pixels}) + TILE_PIXELS - 1) / TILE_PIXELS);
}

int32_t gmapword(int32_t word) {
  return word >= 0 && static_cast<size_t>(word) < gmap.size() ? gmap[static_cast<size_t>(word)] : 0;
}

bool riding() { return veh[VEH_RIDING] != 0; }

// A formation word of a set holds a formation when it names one the game has.
bool formation_word_usable(int32_t word, int32_t set, int32_t slot) {
  if (word == 0) return false;
  if (word < 0 || int64_t{word} - 1 > gen[GEN_LAST_FORMATION]) {
    debuglogline("formation set " + std::to_string(set) + " slot " + std::to_string(slot) +
                 ": formation " + std::to_string(int64_t{word} - 1) + " does not exist; ignored");
    return false;
  }
  return true;
}

}  // namespace

int32_t formation_set_under_leader() {
  int32_t set = read_layer_byte_from_file(tileof(trailx[0]), tileof(traily[0]), map_tiles_wide(),
                                          map_tiles_high(), foemapfile);
  // Only a positive vehicle word replaces the tile's set; 0 or less leaves it in force.
  if (riding() && veh[VEH_BATTLES] > 0) set = veh[VEH_BATTLES];
  return set;
}

int32_t read_layer_byte_from_file(int32_t x, int32_t y, int32_t width, int32_t, std::FILE* file) {
  // A column past the width must be refused here, since its offset would land in the next row. A
  // row below the layer runs past the end of the file instead and reads as 0 through EOF.
  if (file == nullptr || x < 0 || y < 0 || width <= 0 || x >= width) return 0;
  const int64_t offset = int64_t{y} * width + x + LAYER_FILE_HEADER_BYTES;
  if (offset > INT32_MAX || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  const int byte = std::fgetc(file);
  return byte == EOF ? 0 : byte;
}

int32_t pickformationfromset(int32_t setindex) {
  if (setindex < 0 || setindex >= FORMATION_SETS) {
    debuglogline("pickformationfromset: formation set " + std::to_string(int64_t{setindex} + 1) +
                 " out of range 1.." + std::to_string(FORMATION_SETS));
    return -1;
  }
  std::array<int32_t, FORMATION_SET_RECORD_WORDS> words{};
  loadrecordfrom(words, game_lump("efs"), FORMATION_SET_RECORD_WORDS, setindex);
  std::array<bool, FORMATION_SET_SLOTS> usable{};
  bool any = false;
  for (int32_t i = 0; i < FORMATION_SET_SLOTS; ++i) {
    usable[static_cast<size_t>(i)] = formation_word_usable(words[static_cast<size_t>(i) + 1], setindex + 1, i + 1);
    any = any || usable[static_cast<size_t>(i)];
  }
  // Without this return the do-while below would never end, as it stops only on a usable slot.
  if (!any) return -1;
  if (formationcursor < 0 || formationcursor >= FORMATION_SET_SLOTS) formationcursor = 0;
  const double r = random_draw();
  // With r = 0.5 and a spread of 20 this is 11 advances; the + 1 makes the cursor leave its old
  // slot at least once, though it can come round to it again.
  const int32_t advances = static_cast<int32_t>(r * randomspread(19, 27)) + 1;
  for (int32_t a = 0; a < advances; ++a) {
    // Unusable slots don't count as advances: with only slots 0 and 5 usable, three advances from
    // 0 visit 5, 0, 5.
    do {
      formationcursor = (formationcursor + 1) % FORMATION_SET_SLOTS;
    } while (!usable[static_cast<size_t>(formationcursor)]);
  }
  return words[static_cast<size_t>(formationcursor) + 1] - 1;
}

void random_battle_check() {
  if (playstate.battlecountdown != 0) return;
  if (genbit(GEN_SUSPEND, SUSPEND_RANDOM_BATTLES) != 0) return;
  if (riding() && veh[VEH_BATTLES] <= -1) return;

  const int32_t set = formation_set_under_leader();
  if (set == 0) return;  // the countdown stays run out until the party reaches a set
  if (set < 0 || set > FORMATION_SETS) {
    // Only a vehicle's word can be out of range; the battle is skipped, not retried each tick.
    debuglogline("random battle: formation set " + std::to_string(set) + " out of range 1.." +
                 std::to_string(FORMATION_SETS) + "; no battle");
  } else {
    const int32_t formation = pickformationfromset(set - 1);
    if (formation >= 0) {
      const int32_t instead = gmapword(GMAP_INSTEAD_SCRIPT);
      if (instead <= 0) {
        gameoverflag = 0;
        int32_t f = formation;
        playstate.lastbattleresult = fight_formation(f, gameoverflag, stats) == 1 ? 1 : 0;
        rearm_expired_timers();
        entermap(-1, 0);
        fadepending = 2;
      } else if (start_script_instance(instead, nowscript + 1, true, "rand-battle", 1) == START_STARTED) {
        set_script_argument(0, formation);
        set_script_argument(1, set);
      }
    }
  }
  // Reached also when the set had no usable formation or the script did not start, so the next try
  // waits for a full countdown.
  playstate.battlecountdown = randomspread(100, 60);
}
