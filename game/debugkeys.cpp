/*
 * Turns the debug keys into changes of shared play state and into views drawn over the game.
 * debug_keys runs once per step and either changes a setting at once or opens a view. The tag view
 * and NPC overlay draw one frame per call on the drawing page, while the whole-map and teleport
 * views run their own wait, input and draw loops until the player leaves. teleportview writes the
 * new map number and party place itself, but the caller must enter the map when it returns -1,
 * because the tileset slots may then hold another map's graphics.
 */
#include "game/debugkeys.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/boxes.h"
#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/util.h"
#include "engine/video.h"
#include "explore/camera.h"
#include "explore/mapentry.h"
#include "explore/textboxplay.h"
#include "game/framedraw.h"
#include "game/mainloop.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/maprecords.h"
#include "gamedata/names.h"
#include "gamedata/tilesets.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/valueeditor.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/playtime.h"
#include "state/savegame.h"

TagViewState tagviewstate;

namespace {

// Function keys and the keypad, by PC set-1 scan code.
constexpr int32_t SC_F1 = 59, SC_F2 = 60, SC_F3 = 61, SC_F4 = 62, SC_F5 = 63, SC_F6 = 64, SC_F7 = 65,
                  SC_F8 = 66, SC_F9 = 67, SC_F10 = 68, SC_F11 = 87;
constexpr int32_t SC_KEYPAD_MINUS = 74, SC_KEYPAD_PLUS = 78;

constexpr int32_t TILE_PIXELS = 20;
constexpr int32_t CAMERA_TRAIL_STEP = 5;       // trail points between walking heroes

// A key state above 1 is taken as a fresh press or repeat, and 1 as merely held down, which
// heldkey also accepts.
bool newkey(int32_t code) { return keystate(code) > 1; }
bool heldkey(int32_t code) { return keystate(code) > 0; }
bool ctrlheld() { return heldkey(SC_CTRL); }
bool pluskey() { return newkey(SC_KEYPAD_PLUS) || newkey(SC_PLUS); }
bool minuskey() { return newkey(SC_KEYPAD_MINUS) || newkey(SC_MINUS); }

void flip(int32_t& state) { state = state ? 0 : 1; }

void setticklength(int64_t ms) {
  // The callers widen tickms to 64 bits before adding or subtracting 1, so the clamp to 10..160
  // sees the true value even at the ends of the 32-bit range.
  tickms = static_cast<int32_t>(std::clamp<int64_t>(ms, TICKMS_FASTEST, TICKMS_SLOWEST));
  valuenote = numtext(tickms);
}

// The end of every modal view: a fresh key snapshot and the movement and
// action controls cleared, so the closing key does not act again in play.
void endview() {
  freshsnapshot();
  for (int32_t n = 0; n <= CTL_UNUSED; ++n) controls[n] = 0;
}

// The camera key: back to following the leader, or on to the next walking hero.
void cyclecamera() {
  if (gen[GEN_CAMERA_MODE] != CAMERA_FOLLOW_HERO) {
    gen[GEN_CAMERA_MODE] = CAMERA_FOLLOW_HERO;
    gen[GEN_CAMERA_ARG1] = 0;
  } else {
    const int32_t point = gen[GEN_CAMERA_ARG1];
    // The trail point runs 0, 5, 10, 15 and back to 0; a negative or larger value left by
    // something else also restarts at the leader.
    gen[GEN_CAMERA_ARG1] = (point >= 15 || point < 0) ? 0 : point + CAMERA_TRAIL_STEP;
  }
}

void snapleadertogrid() {
  // Integer division drops the part within the tile, so 47 becomes 40. The leader's movement is
  // cleared as well, as a step still under way would carry him off the tile edge again.
  trailx[0] = trailx[0] / TILE_PIXELS * TILE_PIXELS;
  traily[0] = traily[0] / TILE_PIXELS * TILE_PIXELS;
  partymovex[0] = 0;
  partymovey[0] = 0;
}

void pancamera() {
  if (gen[GEN_CAMERA_MODE] == CAMERA_PAN) return;
  // The position in this list is the direction number stored for the camera: up 0, right 1, down
  // 2, left 3.
  const std::array<int32_t, 4> arrows = {SC_UP, SC_RIGHT, SC_DOWN, SC_LEFT};
  for (int32_t direction = 0; direction < 4; ++direction) {
    if (!heldkey(arrows[static_cast<size_t>(direction)])) continue;
    gen[GEN_CAMERA_ARG1] = direction;
    debugcamerapan();
  }
}

// The script debugger's modes 0 off, 1 overlay, 2 interactive; a change of
// mode drops the stepping bits kept above the mode.
void nextdebuggermode() {
  // Only the low two bits count, so a mode 2 with a stepping bit set, such as 6, is read as 2 and
  // goes to 0.
  debugstates.scriptdebugmode = ((debugstates.scriptdebugmode & 3) + 1) % 3;
}

}  // namespace

void debug_keys() {
  const bool boxup = explore::textbox_up();
  if (newkey(SC_F2) && !boxup) writesaveslot(QUICK_SAVE_SLOT, stats);
  // Only a request is made here, as the slot number plus one: slot 32 is asked for as 33.
  if (newkey(SC_F3) && !boxup) pendingload = QUICK_SAVE_SLOT + 1;
  if (newkey(SC_F4)) {
    flip(debugstates.tagview);
    // The tag view and the script debugger exclude each other: either key switches the other one
    // off, whichever way its own setting goes.
    debugstates.scriptdebugmode = 0;
  }
  if (newkey(SC_F5)) {
    if (ctrlheld())
      snapleadertogrid();
    else
      cyclecamera();
  }
  if (heldkey(SC_F6)) pancamera();
  if (newkey(SC_F7)) {
    const int32_t bit = genbit(GEN_OPTION_BITS, OPT_EQUIP_BONUS_LEVELS) ? 0 : 1;
    setbit(std::span<int32_t>(gen), GEN_OPTION_BITS, OPT_EQUIP_BONUS_LEVELS, bit);
  }
  if (newkey(SC_F10)) {
    nextdebuggermode();
    debugstates.tagview = 0;
  }
  if (ctrlheld()) {
    // teleportview has already stored the new map number when it gives -1, so entermap works on
    // the chosen map; 0 means the party stayed on this map and nothing needs loading.
    if (newkey(SC_F1) && !explore::textbox_up() && teleportview(maptilesets) == -1) entermap(0, 0);
    // With the tag view up these keys set and clear its tag instead.
    if (!debugstates.tagview) {
      // Plus shortens the tick and so speeds the game up; minus does the reverse.
      if (pluskey()) setticklength(int64_t{tickms} - 1);
      if (minuskey()) setticklength(int64_t{tickms} + 1);
    }
    if (newkey(SC_F8)) slicedebugtest();
    if (newkey(SC_F11)) flip(debugstates.npcidoverlay);
  } else {
    if (newkey(SC_F1) && !explore::textbox_up()) minimapview(trailx[0], traily[0], maptilesets);
    if (newkey(SC_F8)) debug_value_editor(std::span<int32_t>(gen), "gen");
    if (newkey(SC_F9)) debug_value_editor(std::span<int32_t>(gmap), "gmap");
    if (newkey(SC_F11)) flip(debugstates.walkthroughwalls);
  }
}

// The tag view ------------------------------------------------------------------------

void tagdebugview() {
  TagViewState& view = tagviewstate;
  // The state is kept between frames and can be reached from elsewhere, so the cursor is brought
  // into range before it is used as a tag number.
  view.cursor = keep_in_range(view.cursor, 0, TAGVIEW_LAST_TAG);
  if (minuskey()) {
    if (ctrlheld())
      set_tag(view.cursor, 0);
    else
      view.cursor = std::max(view.cursor - 1, 0);
  }
  if (pluskey()) {
    if (ctrlheld())
      set_tag(view.cursor, 1);
    else
      view.cursor = std::min(view.cursor + 1, TAGVIEW_LAST_TAG);
  }
  // The list scrolls just enough to keep the cursor in its five rows: with top 3 and cursor 10,
  // top becomes 6 and tags 6 to 10 show. Starting from 0, top therefore stays within 0..1995.
  view.top = keep_in_range(view.top, view.cursor - 4, view.cursor);
  ditherbox(0, 0, 208, 50, ui_colour(14), drawpage);
  for (int32_t tag = view.top; tag <= view.top + 4; ++tag) {
    const int32_t row = tag - view.top;
    std::string text = numtext(tag) + " ";
    text += tag <= 1 ? std::string(" Reserved Tag") : " " + tag_condition_text(tag);
    printedged(text, 8, 10 * row, tag_is_on(tag) ? ui_colour(7) : ui_colour(2), drawpage);
    if (tag == view.cursor) printedged("->", 0, 10 * row, ui_colour(13), drawpage);
  }
}

// The NPC id overlay ----------------------------------------------------------------

void npcidoverlay() {
  const int32_t yoffset = at_or<int32_t>(gmap, GMAP_WALKABOUT_YOFFSET, "npcidoverlay: map header");
  const int32_t mapw = map_width_pixels(), maph = map_height_pixels();
  const int32_t edge = at_or<int32_t>(gmap, GMAP_EDGE_MODE, "npcidoverlay: map header");
  for (int32_t n = 0; n < NPC_SPOTS_PER_MAP; ++n) {
    const NpcSpot& npc = npcl[static_cast<size_t>(n)];
    // An id of 0 marks an empty spot, which is why the ids of used spots are stored one higher
    // than the definition.
    if (npc.id == 0) continue;
    int32_t sx = 0, sy = 0;
    if (!onscreen(npc.x, saturate32(int64_t{npc.y} + yoffset), sx, sy, mapw, maph, edge)) continue;
    // A hidden instance holds its definition + 1 negated; it shows as the
    // definition number with a minus sign (so definition 0 hidden is "-0").
    const int64_t definition = (npc.id > 0 ? int64_t{npc.id} : -int64_t{npc.id}) - 1;
    // An id of -3 in the spot with index 6 shows "-2" above "7"; the lower line counts spots from
    // 1.
    const std::array<std::string, 2> lines = {(npc.id < 0 ? "-" : "") + std::to_string(definition),
                                              std::to_string(n + 1)};
    const std::array<int32_t, 2> colours = {ui_colour(13), ui_colour(15)};
    for (size_t line = 0; line < lines.size(); ++line) {
      settextcolors(colours[line], 0);
      // Each line is cut to three characters, so "-100" shows as "-10"; they are drawn singly to
      // set them 7 pixels apart.
      const std::string shown = lines[line].substr(0, 3);
      for (size_t k = 0; k < shown.size(); ++k)
        printtext(shown.substr(k, 1), sx + 7 * static_cast<int32_t>(k), sy + 4 + 8 * static_cast<int32_t>(line),
                  drawpage);
    }
  }
}

// The whole-map view ----------------------------------------------------------------

void minimapview(int32_t x, int32_t y, std::span<TilesetSlot* const> tilesets) {
  // render_minimap leaves the scale it used here, in pixels per tile; the size and place of the
  // blinking mark depend on it.
  int32_t scale = -1;
  std::unique_ptr<SpriteFrame> picture = render_minimap(maptiles, tilesets, scale);
  if (!picture || picture->w <= 0 || picture->h <= 0) {
    debuglogline("minimapview: map " + std::to_string(playstate.map) + " has no tiles to show");
    return;
  }
  // The picture is centred on a 320 by 200 page: a width of 101 gives 109.5, which rounds to the
  // even 110.
  const int32_t left = round_half_even(160.0 - picture->w / 2.0);
  const int32_t top = round_half_even(100.0 - picture->h / 2.0);
  edgeboxstyle(left - 2, top - 2, picture->w + 4, picture->h + 4, 0, showpage);
  drawspriteframe(picture.get(), {}, left, top, 1, 0, showpage);
  picture.reset();
  play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  freshsnapshot();
  // The party's pixel position becomes tiles and then picture pixels: x = 70 at scale 4 lies 14
  // pixels right of the picture's edge. The fraction is kept until the rounding, so a leader
  // between two tiles is marked between them.
  const int32_t markx = saturate32(int64_t{left} + round_half_even(x / 20.0 * scale));
  const int32_t marky = saturate32(int64_t{top} + round_half_even(y / 20.0 * scale));
  for (int32_t tick = 0;; ++tick) {
    setwait(tickms);
    freshsnapshot();
    tickclock();
    update_controls();
    bool anykey = controls[CTL_USE] > 1 || controls[CTL_MENU] > 1;
    for (int32_t code = 1; code <= 99 && !anykey; ++code) anykey = newkey(code);
    if (anykey) break;
    // The mark is painted straight onto the shown page and always covers the same square, so the
    // picture around it needs no redrawing.
    fillbox(markx, marky, scale, scale, tick % 2 == 0 ? ui_colour(3) : ui_colour(0), showpage);
    presentpage(showpage);
    dowait();
  }
}

void minimapview_at_party() { minimapview(trailx[0], traily[0], maptilesets); }

// Teleporting -------------------------------------------------------------------------

namespace {

// The picture of a map the teleport view scrolls over, and where it sits.
struct TeleportPreview {
  TileGrid othergrid;  // the tiles of a map other than the current one
  std::unique_ptr<SpriteFrame> picture;
  int32_t scale = 5;
  int32_t mapw = 0, maph = 0;  // tiles
  // The area is the part of the page the picture may fill, in page pixels; the view offset below
  // is counted in picture pixels from its top left corner.
  int32_t areax = 0, areay = 0, areaw = PAGE_WIDTH, areah = PAGE_HEIGHT;
  int32_t viewx = 0, viewy = 0;
  // The slots hold another map's tilesets (a preview of that map loaded them).
  bool slotsforeign = false;
};

// The working state of one teleport session. Stage 1 picks the map and stage 2 the tile; a
// confirmed map leads to stage 2, and the menu key there leads back to stage 1.
struct TeleportView {
  std::span<TilesetSlot*> tilesets;
  TeleportPreview preview;
  int32_t cursorx = 0, cursory = 0;
  int32_t chosenmap = 0;
  int32_t backpage = -1;  // the scene under the view
  int32_t stage = 1;
  // Ticks left until the preview is rebuilt for the chosen map; 0 means no rebuild is pending.
  int32_t rebuild = 0;
  int32_t blink = 0;
  std::array<int32_t, 6> liststate = {0, 1, 0, 0, 1, 22};  // cursor, top, first, last, page size
  std::array<std::string, 2> lines;

  void build(int32_t map) {
    TeleportPreview& p = preview;
    const TileGrid* grid = &maptiles;
    if (map == playstate.map) {
      // The current map's tiles are still in memory, so only its tilesets are loaded again, and
      // only if another map's preview replaced them.
      if (p.slotsforeign) load_map_tilesets(tilesets, gmap, 0);
      p.slotsforeign = false;
      p.othergrid.clear();
    } else {
      int32_t w = 0, h = 0;
      read_tile_grid(map_lump_path(map, 't'), p.othergrid, MAP_TILE_LAYERS, w, h);
      std::vector<int32_t> header(gmap.size(), 0);
      read_map_header(map, header);
      load_map_tilesets(tilesets, header, 0);
      // From here the caller's slots no longer match the current map; leaving without a move must
      // load its own tilesets back.
      p.slotsforeign = true;
      grid = &p.othergrid;
    }
    // The first two entries of a grid are its width and height in tiles; a grid too short to hold
    // them, or a negative size, counts as an empty map.
    p.mapw = grid->size() >= 2 ? std::max((*grid)[0], 0) : 0;
    p.maph = grid->size() >= 2 ? std::max((*grid)[1], 0) : 0;
    if (p.mapw == 0 || p.maph == 0) debuglogline("teleportview: map " + std::to_string(map) + " has no tiles");
    // The largest whole scale that fits both ways, where the inner max prevents a division by
    // zero. On a 320 by 200 page a 40 by 20 map gets min(8, 10) = 8, while 100 by 100 gets 2,
    // raised to 5 below, and has to scroll.
    const int32_t fit = std::min(PAGE_WIDTH / std::max(p.mapw, 1), PAGE_HEIGHT / std::max(p.maph, 1));
    p.scale = keep_in_range(fit, 5, 20);
    // A copy is passed, so p.scale keeps the value that the cursor and scrolling sums use.
    int32_t zoom = p.scale;
    p.picture = render_minimap(*grid, tilesets, zoom);
    const int32_t w = p.picture ? p.picture->w : 0;
    const int32_t h = p.picture ? p.picture->h : 0;
    // A picture 200 wide leaves 60 pixels on each side and an area of 200; one wider than the page
    // would give a negative edge, so it is held at 0 and the area is the full width.
    p.areax = std::max(round_half_even(160.0 - w / 2.0), 0);
    p.areay = std::max(round_half_even(100.0 - h / 2.0), 0);
    p.areaw = PAGE_WIDTH - 2 * p.areax;
    p.areah = PAGE_HEIGHT - 2 * p.areay;
  }

  // The view offset held within the picture.
  void boundview() {
    TeleportPreview& p = preview;
    // A 100 tile map at scale 5 in an area of 320 scrolls by at most 180. The limit is held at 0
    // for pictures that fit, since the clamp needs an upper bound no lower than its lower one.
    const int64_t maxx = std::max<int64_t>(int64_t{p.scale} * p.mapw - p.areaw, 0);
    const int64_t maxy = std::max<int64_t>(int64_t{p.scale} * p.maph - p.areah, 0);
    p.viewx = static_cast<int32_t>(std::clamp<int64_t>(p.viewx, 0, maxx));
    p.viewy = static_cast<int32_t>(std::clamp<int64_t>(p.viewy, 0, maxy));
  }

  void centreview() {
    preview.viewx = saturate32(int64_t{preview.scale} * cursorx - preview.areaw / 2);
    preview.viewy = saturate32(int64_t{preview.scale} * cursory - preview.areah / 2);
    boundview();
  }

  void limitcursor() {
    // An empty map puts the cursor at 0, so it is never negative.
    cursorx = keep_in_range(cursorx, 0, std::max(preview.mapw - 1, 0));
    cursory = keep_in_range(cursory, 0, std::max(preview.maph - 1, 0));
  }

  void drawbackground() {
    const TeleportPreview& p = preview;
    // The saved scene is copied back first, which wipes the previous box and picture when the new
    // preview is smaller.
    pagecopyrows(backpage, showpage, 0, 0, PAGE_HEIGHT - 1);
    edgeboxstyle(p.areax - 2, p.areay - 2, p.areaw + 4, p.areah + 4, 0, showpage);
    drawspriteframe(p.picture.get(), {}, p.areax - p.viewx, p.areay - p.viewy, 1, 1, showpage);
  }

  void rebuildnow() {
    // The order matters: build sets the map size, scale and area, limitcursor brings the cursor
    // onto the new map, and only then can the view be centred on it and drawn.
    rebuild = 0;
    build(chosenmap);
    limitcursor();
    centreview();
    drawbackground();
  }

  void positionline() { lines[1] = "Position X = " + std::to_string(cursorx) + " Y = " + std::to_string(cursory); }

  // Stage 1; false when the view was cancelled.
  bool listkeys() {
    listcursor_state(liststate);
    if (controls[CTL_MENU] > 1) {
      // Cancelling makes teleportview return 0, after which its caller loads nothing, so the
      // current map's tilesets must be put back here.
      if (preview.slotsforeign) load_map_tilesets(tilesets, gmap, 0);
      preview.slotsforeign = false;
      return false;
    }
    if (liststate[1] == 0 && editintkeys(chosenmap, 0, std::max(gen[GEN_LAST_MAP], 0), SC_LEFT, SC_RIGHT)) {
      lines[0] = "Map " + std::to_string(chosenmap) + " " + map_title(chosenmap);
      // Every change of the number starts the 12 tick wait afresh, so running quickly through the
      // maps does not load each one on the way.
      rebuild = 12;
    }
    if (confirmkeyhit()) {
      stage = 2;
      // The position is chosen on the map that was picked, not on the last
      // one the preview caught up with.
      if (rebuild > 0) rebuildnow();
    }
    return true;
  }

  // Stage 2; true when the position was confirmed.
  bool positionkeys() {
    if (controls[CTL_USE] > 1) {
      // A map without tiles has no place to stand on, so confirming it is refused with a log line
      // and the view stays open.
      if (preview.mapw > 0 && preview.maph > 0) return true;
      debuglogline("teleportview: map " + std::to_string(chosenmap) + " has no tiles; not moved there");
    }
    // The rest of the step still runs, so the position line and the view are up to date when stage
    // 1 takes over.
    if (controls[CTL_MENU] > 1) stage = 1;
    const bool shift = heldkey(SC_LSHIFT) || heldkey(SC_RSHIFT);
    const int32_t stepx = shift ? 8 : 1, stepy = shift ? 5 : 1;
    const int32_t lastx = std::max(preview.mapw - 1, 0), lasty = std::max(preview.maph - 1, 0);
    if (keystate(SC_UP, 1, 1) > 1) cursory = std::max(cursory - stepy, 0);
    if (keystate(SC_DOWN, 1, 1) > 1) cursory = std::min(cursory + stepy, lasty);
    if (keystate(SC_LEFT, 1, 1) > 1) cursorx = std::max(cursorx - stepx, 0);
    if (keystate(SC_RIGHT, 1, 1) > 1) cursorx = std::min(cursorx + stepx, lastx);
    TeleportPreview& p = preview;
    const int32_t oldx = p.viewx, oldy = p.viewy;
    const int64_t s = p.scale;
    // The cursor stays 40 pixels across and 30 down inside the preview area.
    p.viewx = saturate32(std::max<int64_t>(p.viewx, (int64_t{cursorx} + 1) * s + 40 - p.areaw));
    p.viewx = saturate32(std::min<int64_t>(p.viewx, s * cursorx - 40));
    p.viewy = saturate32(std::max<int64_t>(p.viewy, (int64_t{cursory} + 1) * s + 30 - p.areah));
    p.viewy = saturate32(std::min<int64_t>(p.viewy, s * cursory - 30));
    // The bounds come last, so the margins give way at the picture's edges. At scale 5 in an area
    // of 320, cursor column 60 keeps the offset within 25..260, but column 0 asks for at most -40
    // and gets 0.
    boundview();
    // The background stays on the shown page between ticks and is redrawn only when the offset
    // moved.
    if (p.viewx != oldx || p.viewy != oldy) drawbackground();
    positionline();
    return false;
  }

  void draw() {
    const TeleportPreview& p = preview;
    // The mark and the text go onto a fresh copy of the background each tick, so neither has to be
    // erased.
    pagecopyrows(showpage, drawpage, 0, 0, PAGE_HEIGHT - 1);
    // The tile's place in the picture is shifted by the area's edge and the scroll offset: column
    // 60 at scale 5, edge 0 and offset 25 gives 300 - 25 = 275.
    const int64_t markx = int64_t{p.scale} * cursorx + p.areax - p.viewx;
    const int64_t marky = int64_t{p.scale} * cursory + p.areay - p.viewy;
    fillbox(saturate32(markx), saturate32(marky), p.scale, p.scale, blink ? ui_colour(3) : ui_colour(0), drawpage);
    OpenMenuState state;
    // Element 0 of the list state is not passed on; element 1 is the selected row, 0 for the map
    // line and 1 for the position line.
    state.pt = liststate[1];
    state.top = liststate[2];
    state.first = liststate[3];
    state.last = liststate[4];
    state.size = liststate[5];
    state.blink = blink ? 0 : 1;  // draw_string_list flips it before drawing
    draw_string_list(lines, state, 0, 182, drawpage, true, stage == 2);
    presentpage(drawpage);
  }
};

}  // namespace

int32_t teleportview(std::span<TilesetSlot*> tilesets) {
  TeleportView view;
  view.tilesets = tilesets;
  view.backpage = newtemppage();
  if (view.backpage < 0) {
    debuglogline("teleportview: no free page for the view");
    // Without a page to save the scene on, the view does not open, and 0 tells the caller that no
    // map needs entering.
    return 0;
  }
  view.chosenmap = playstate.map;
  view.build(playstate.map);
  view.cursorx = trailx[0] / TILE_PIXELS;
  view.cursory = traily[0] / TILE_PIXELS;
  view.limitcursor();
  view.centreview();
  view.lines[0] = "Teleport to map... " + std::to_string(playstate.map) + " " + map_title(playstate.map);
  view.lines[1] = "Teleport to position... X = " + std::to_string(view.cursorx) + " Y = " +
                  std::to_string(view.cursory);
  // The scene must be saved before drawbackground, which copies it back from this page and then
  // draws over the shown one.
  pagecopyrows(showpage, view.backpage, 0, 0, PAGE_HEIGHT - 1);
  view.drawbackground();
  play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  freshsnapshot();
  int32_t result = 0;
  for (;;) {
    setwait(tickms);
    freshsnapshot();
    flip(view.blink);
    // A due rebuild runs before the keys are read, so this tick's input already meets the new
    // map's size.
    if (view.rebuild > 0 && --view.rebuild == 0) view.rebuildnow();
    update_controls();
    if (view.stage == 1) {
      if (!view.listkeys()) break;
    } else if (view.positionkeys()) {
      // The result is worked out before playstate.map is overwritten, as the comparison would
      // otherwise always find the same map.
      result = view.chosenmap != playstate.map ? -1 : 0;
      playstate.map = view.chosenmap;
      // The whole trail is set to the chosen tile, so the heroes who walk behind the leader gather
      // there instead of following points from the old place.
      for (int32_t point = 0; point < TRAIL_POINTS; ++point) {
        trailx[static_cast<size_t>(point)] = view.cursorx * TILE_PIXELS;
        traily[static_cast<size_t>(point)] = view.cursory * TILE_PIXELS;
      }
      break;
    }
    view.draw();
    dowait();
  }
  view.preview.picture.reset();
  // Both ways out of the loop pass here, so the temporary page is given back after a move and
  // after a cancel alike.
  releasetemppage(view.backpage);
  endview();
  play_menu_sound(gen[GEN_SOUND_CANCEL]);
  return result;
}

// Slice test and NPC dump -------------------------------------------------------------

void slicedebugtest() {
  static Slice* testbox = nullptr;
  if (!testbox) {
    // Without a layer to build under, the pointer stays null and a later call tries again.
    if (!layer1slice) {
      debuglogline("slicedebugtest: no slice tree to build in");
      return;
    }
    RectangleSliceInfo box;
    box.bgcol = ui_colour(2);
    box.fgcol = ui_colour(1);
    testbox = MakeRectangleSlice(layer1slice, box);
    // Destroying the tree clears the pointer, so the next use builds it again.
    watch_slice_reference(&testbox);
    testbox->x = 110;
    testbox->y = 25;
    testbox->width = 100;
    testbox->height = 150;
    testbox->paddingtop = testbox->paddingleft = testbox->paddingright = testbox->paddingbottom = 4;
    Slice* menu = MakeMenuSlice(testbox, MenuSliceInfo{});
    const std::array<const char*, 3> captions = {"Test", "Test 2", "Test 3"};
    for (int32_t k = 0; k < 3; ++k) {
      MenuItemSliceInfo item;
      item.ordinal = k;
      item.caption = captions[static_cast<size_t>(k)];
      MakeMenuItemSlice(menu, item);
    }
  }
  // The box keeps its place between calls, and each call moves it 2 pixels for every arrow key
  // newly pressed.
  if (newkey(SC_UP)) testbox->y -= 2;
  if (newkey(SC_DOWN)) testbox->y += 2;
  if (newkey(SC_LEFT)) testbox->x -= 2;
  if (newkey(SC_RIGHT)) testbox->x += 2;
}

void dumpnpcs() {
  debuglogline("NPC types:");
  for (size_t n = 0; n < npcdefs.size(); ++n)
    debuglogline(" ID " + std::to_string(n) + ": pic=" + std::to_string(npcdefs[n].fields[NPC_PICTURE]) +
                 " pal=" + std::to_string(npcdefs[n].fields[NPC_PALETTE]));
  debuglogline("NPC instances:");
  for (size_t n = 0; n < NPC_SPOTS_PER_MAP; ++n) {
    // Empty spots are listed too, and the id is the stored number: definition 2 appears as 3, or
    // -3 when hidden. Spots count from 0 here, so spot 6 is the one the overlay labels 7.
    const NpcSpot& npc = npcl[n];
    const int32_t sx = saturate32(int64_t{npc.x} - camerax);
    const int32_t sy = saturate32(int64_t{npc.y} - cameray);
    debuglogline(std::to_string(n) + ": ID=" + std::to_string(npc.id) + " x=" + std::to_string(npc.x) +
                 " y=" + std::to_string(npc.y) + " screenx=" + std::to_string(sx) + " screeny=" + std::to_string(sy));
  }
}
