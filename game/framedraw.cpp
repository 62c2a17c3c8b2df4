/*
 * Paints one exploration frame back to front. Either the map layers with walkabouts, slices and
 * harm flash, or a backdrop copied from page 3, goes down first; the texts, menus and debug views
 * then go over it in both cases. Heroes and NPCs are kept in map pixels, and onscreen turns those
 * into screen positions relative to the camera. Drawing also changes state: tile animations step,
 * harmflash is cleared and the map name timer counts down, so drawframe has to run once a tick.
 */
#include "game/framedraw.h"

#include <array>
#include <cmath>

#include "battle/battle.h"
#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/packed.h"
#include "engine/records.h"
#include "engine/tilemap.h"
#include "engine/util.h"
#include "engine/video.h"
#include "explore/camera.h"
#include "explore/doors.h"
#include "explore/mapentry.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/randombattle.h"
#include "explore/snapshots.h"
#include "explore/textboxplay.h"
#include "explore/vehicles.h"
#include "game/debugkeys.h"
#include "game/mainloop.h"
#include "gamedata/gen.h"
#include "gamedata/tilesets.h"
#include "gamedata/upgrade.h"
#include "menus/browser/browser.h"
#include "menus/joystick.h"
#include "menus/menustack.h"
#include "script/debugger.h"
#include "script/scriptstate.h"
#include "slices/slices.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/vehicle.h"


namespace {

constexpr int32_t WALKABOUT_PAGE = 2;
constexpr int32_t WALKABOUT_FRAME_BYTES = 200;  // 20 by 20, two pixels a byte
constexpr int32_t WALKABOUT_FRAMES = 8;

int32_t mapword(int32_t word) { return at_or<int32_t>(gmap, word, "drawframe: map header"); }

// The 20 pixel margin on the left and top keeps a 20 by 20 sprite that is only partly in view.
// With camerax at 100, x from 80 to 440 passes. The sums are 64-bit so that a camera near the
// int32 limits cannot overflow.
bool visible(int32_t x, int32_t y) {
  return int64_t{camerax} - 20 <= x && x <= int64_t{camerax} + 340 && int64_t{cameray} - 20 <= y &&
         y <= int64_t{cameray} + 200;
}

// A walkabout frame number from a direction and a walk counter that may come
// from a save or a script; -1 (logged once) when it names no frame.
int32_t walkframe(int32_t direction, int32_t counter) {
  // Each direction has two frames and half the counter picks one: direction 2 with counter 3 gives
  // 4 + 1 = 5.
  const int64_t frame = 2 * int64_t{direction} + counter / 2;
  if (frame >= 0 && frame < WALKABOUT_FRAMES) return static_cast<int32_t>(frame);
  static bool logged = false;
  if (!logged) {
    debuglogline("drawframe: walkabout direction " + std::to_string(direction) + " and frame " +
                 std::to_string(counter) + " name no frame; not drawn");
    logged = true;
  }
  return -1;
}

void drawhero(int32_t k) {
  // The trail arrays hold five points a hero, so hero 2 is read at point 10.
  const int32_t point = 5 * k;
  int32_t sx = 0, sy = 0;
  if (!onscreen(trailx[point], saturate32(int64_t{traily[point]} + mapword(GMAP_WALKABOUT_YOFFSET)), sx, sy,
                map_width_pixels(), map_height_pixels(), mapword(GMAP_EDGE_MODE)))
    return;
  const int32_t frame = walkframe(traildir[point], partyframe[k]);
  if (frame < 0) return;
  // The set of the k-th walking hero lies in rows 5k.. of page 2 as raw record
  // bytes; its palette is one colour an element in partypalettes.
  std::array<int32_t, 2 + WALKABOUT_FRAME_BYTES / 2> sprite{};
  // Here point serves as the row on the page, while the frame is a byte offset along it: frame 3
  // starts at 600.
  grabpacked8(sprite, 0, frame * WALKABOUT_FRAME_BYTES, point, 20, 20, WALKABOUT_PAGE);
  std::array<int32_t, 8> palette{};
  // Two 8-bit colours share a palette word, the even one in the low byte: colours 2 and 3 go into
  // palette[1].
  for (int32_t c = 0; c < 16; ++c)
    palette[c / 2] |= (partypalettes[static_cast<size_t>(k * 16 + c)] & 0xFF) << (c % 2 == 0 ? 0 : 8);
  // The height is taken off only after the visibility test, so a raised hero is culled by his
  // place on the ground.
  drawpacked4(sprite, 0, palette, 0, sx, saturate32(int64_t{sy} - trailz[point]), drawpage, 1);
}

void drawlayer(int32_t layer, int32_t overhead, int32_t transparent) {
  drawmaplayer(camerax, cameray, layer, overhead, maptilesets[static_cast<size_t>(layer)], drawpage, transparent);
}

void drawwalkabouts() {
  if (mapword(GMAP_HEROES_FIRST) == 1) {
    drawparty();
    drawmapnpcs();
  } else {
    drawmapnpcs();
    drawparty();
  }
}

}  // namespace

// The plain position is tried first, then on a wrapping map the eight copies one map size away,
// sides before corners; the first hit wins. With camerax 600 on a map 640 wide, x 10 fails, but
// 650 passes and gives screenx 50. On 0 the screen position is left as the caller set it.
int32_t onscreen(int32_t x, int32_t y, int32_t& screenx, int32_t& screeny, int32_t mapw, int32_t maph,
                 int32_t edgemode) {
  const auto tryat = [&](int64_t px, int64_t py) {
    // A shifted copy can leave the int32 range, so it is turned down before the casts below could
    // cut it short.
    if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return false;
    if (!visible(static_cast<int32_t>(px), static_cast<int32_t>(py))) return false;
    screenx = static_cast<int32_t>(px - camerax);
    screeny = static_cast<int32_t>(py - cameray);
    return true;
  };
  if (tryat(x, y)) return -1;
  if (edgemode != EDGE_WRAP) return 0;
  const int64_t w = mapw, h = maph;
  const std::array<std::array<int64_t, 2>, 8> shifts = {{
      {-w, 0}, {w, 0}, {0, -h}, {0, h}, {-w, -h}, {w, -h}, {-w, h}, {w, h}}};
  for (const auto& s : shifts)
    if (tryat(x + s[0], y + s[1])) return -1;
  return 0;
}

void drawparty() {
  const bool riding = veh[VEH_RIDING] != 0;
  // Riders are hidden inside the vehicle, except while boarding or getting off, or when an option
  // asks for the leader or the whole party to be drawn.
  if (riding && !readbit(veh, VEH_PHASE, VEHPHASE_BOARDING) && !readbit(veh, VEH_PHASE, VEHPHASE_LEAVING) &&
      !readbit(veh, VEH_PHASE, VEHPHASE_STEPPING_OFF) && !readbit(veh, VEH_OPTIONS, VEHOPT_ONLY_LEADER) &&
      !readbit(veh, VEH_OPTIONS, VEHOPT_PARTY_DRAWN))
    return;
  if (genbit(GEN_OPTION_BITS, OPT_CATERPILLAR) && (!riding || !readbit(veh, VEH_OPTIONS, VEHOPT_ONLY_LEADER))) {
    // Smallest screen y first; among equals the highest position number first,
    // so the leader is drawn last and stands on top.
    std::array<bool, WALKING_HEROES> drawn{};
    // Each round draws one hero not yet drawn, so pick is always set. The strict comparison with k
    // counting down keeps the higher position on a tie: with heroes 0 and 2 both at y 100, hero 2
    // goes first.
    for (int32_t n = 0; n < WALKING_HEROES; ++n) {
      int32_t pick = -1;
      for (int32_t k = WALKING_HEROES - 1; k >= 0; --k) {
        if (drawn[static_cast<size_t>(k)]) continue;
        if (pick < 0 || traily[static_cast<size_t>(5 * k)] < traily[static_cast<size_t>(5 * pick)]) pick = k;
      }
      drawn[static_cast<size_t>(pick)] = true;
      drawhero(pick);
    }
  } else {
    drawhero(0);
  }
}

void drawmapnpcs() {
  const int32_t mapw = map_width_pixels(), maph = map_height_pixels(), edge = mapword(GMAP_EDGE_MODE);
  const int32_t yoffset = mapword(GMAP_WALKABOUT_YOFFSET);
  for (int32_t i = 0; i < NPC_SPOTS_PER_MAP; ++i) {
    const NpcSpot& spot = npcl[static_cast<size_t>(i)];
    // NPC ids count from 1, hence the id - 1 below; zero or less marks a spot with nothing to
    // draw.
    if (spot.id <= 0) continue;
    int32_t sx = 0, sy = 0;
    if (!onscreen(spot.x, saturate32(int64_t{spot.y} + yoffset), sx, sy, mapw, maph, edge)) continue;
    const NpcDefinition* def = at_ptr<const NpcDefinition>(npcdefs, spot.id - 1, "drawmapnpcs: NPC definition");
    if (!def) continue;
    // The NPC being ridden takes its height from the leader. Its shadow uses sy without the raise,
    // so it stays on the ground.
    const int32_t raise = (veh[VEH_RIDING] != 0 && veh[VEH_NPC] == i) ? trailz[0] : 0;
    if (raise != 0 && !readbit(veh, VEH_OPTIONS, VEHOPT_NO_SHADOW)) {
      fillbox(sx + 6, sy + 13, 8, 5, uicolors[17], drawpage);
      fillbox(sx + 5, sy + 14, 10, 3, uicolors[17], drawpage);
    }
    const int32_t frame = walkframe(spot.dir, spot.frame);
    // A sprite set may hold fewer frames than walkframe allows, so its own count is checked as
    // well.
    if (frame < 0 || !def->sprite || frame >= def->sprite->framecount) continue;
    spritedrawscaled(spriteframe_at(def->sprite, frame), def->pal, sx, saturate32(int64_t{sy} - raise), 1, 1,
                     drawpage);
  }
}

void drawscriptstrings() {
  for (const ScriptString& s : scriptstrings) {
    if ((s.bits & SCRIPT_STRING_SHOWN) == 0) continue;
    if (s.bits & SCRIPT_STRING_ON_BACKGROUND) {
      settextcolors(s.color, s.bgcolor);
      printtext(s.text, s.x, s.y, drawpage);
    } else {
      printedged(s.text, s.x, s.y, s.color, drawpage);
    }
  }
}

void drawframe() {
  if (gen[GEN_TEXTBOX_BACKDROP] == 0 && gen[GEN_BACKDROP_SHOWN] == 0) {
    // The game steps leave the passability grid bound as both grids (see bindpassability), so the
    // tiles must be bound again before any layer is drawn.
    bindmaparrays(maptiles, mappass, 0, 0);
    // When set, layer 0 is drawn in one pass below the walkabouts; otherwise it takes two, mode 1
    // below them and mode 2 above.
    const bool overheadunder = genbit(GEN_SUSPEND, SUSPEND_OVERHEAD) != 0;
    drawlayer(0, overheadunder ? 0 : 1, 0);
    if (mapword(GMAP_LAYER_FLAGS) & 1) drawlayer(1, 0, 1);
    drawwalkabouts();
    if (mapword(GMAP_LAYER_FLAGS) & 2) drawlayer(2, 0, 1);
    if (!overheadunder) drawlayer(0, 2, 0);
    render_game_slices(drawpage);
    step_tile_animations(maptilesets);
    // The fill covers the whole map picture for a single frame. Under a backdrop this branch is
    // not reached, so a flash waits.
    if (harmflash) {
      fillbox(0, 0, PAGE_WIDTH, PAGE_HEIGHT, mapword(GMAP_HARM_FLASH), drawpage);
      harmflash = 0;
    }
  } else {
    pagecopyrows(3, drawpage, 0, 0, PAGE_HEIGHT - 1);
  }

  if (explore::textbox_up()) explore::draw_text_box();

  // A timer of 3 shows the name for three frames. One above the map's own limit is dropped to 0
  // without showing anything.
  if (playstate.mapnametimer > 0 && playstate.mapnametimer <= mapword(GMAP_NAME_TICKS)) {
    playstate.mapnametimer -= 1;
    printedged(playstate.mapname, centertextx(playstate.mapname, 160), 180, uicolors[13], drawpage);
  } else {
    playstate.mapnametimer = 0;
  }

  draw_open_menus(drawpage);
  printedged(valuenote, 0, 190, uicolors[13], drawpage);
  drawscriptstrings();

  if (debugstates.npcidoverlay) npcidoverlay();
  if (debugstates.tagview) tagdebugview();
  if (debugstates.scriptdebugmode != 0) script_debugger_screen(debugstates.scriptdebugmode, 1);
}
