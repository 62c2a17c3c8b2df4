#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "engine/video.h"
#include "game/framedraw.h"
#include "state/savegame.h"
#include "tests/game/playfixture.h"

namespace {

std::vector<std::string> steps;
void recordstep(std::string_view step) { steps.emplace_back(step); }

int32_t menublocks() { return 0; }

// A tick hook that asks to leave the game when the frame is drawn.
ScriptedPlatform* platformforhooks = nullptr;
int32_t leaveafterdraws = 0;
void leaveatdraw(std::string_view step) {
  if (step == "draw" && --leaveafterdraws <= 0) leavegame = 1;
}
void gameoveratbattlecheck(std::string_view step) {
  if (step == "random battle") gameoverflag = 1;
}
// Leaves at the draw and presses Escape a little later, for the title screen
// that follows.
int32_t draws = 0;
void leaveandcanceltitle(std::string_view step) {
  if (step != "draw") return;
  ++draws;
  leavegame = 1;
  platformforhooks->hold(SC_ESCAPE, platformforhooks->next_tick() + 1, platformforhooks->next_tick() + 3);
}

class MainLoop : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    steps.clear();
    platformforhooks = &sp;
  }
  void TearDown() override {
    platformforhooks = nullptr;
    PlayFixture::TearDown();
  }
  fixture::GameSpec game() {
    fixture::GameSpec desc = fixture::default_game();
    desc.maps[0].header[fixture::HDR_NAME_TICKS] = 10;
    return desc;
  }
  void writesave(std::initializer_list<int> usedslots) {
    std::string bytes(static_cast<size_t>(SAVE_SLOT_BYTES) * 4, '\0');
    for (int slot : usedslots) bytes[static_cast<size_t>(slot) * SAVE_SLOT_BYTES] = 3;
    std::ofstream(savepath, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

const std::vector<std::string> BLOCKED_TICK = {"timer", "menu states", "menu keys", "draw", "present", "fade", "wait"};
const std::vector<std::string> FULL_TICK = {
    "timer",       "menu states", "menu keys",   "on-key",       "debugger",     "scheduler",
    "timers",      "main menu",   "walking",     "text box advance", "vehicle",  "text box choice",
    "party step",  "npc moves",   "debug keys",  "pending load", "random battle", "game over",
    "draw",        "present",     "fade",        "wait"};

TEST_F(MainLoop, TickRunsItsStepsInOrderAndAMenuStopsPlay) {
  loadgame(game());
  startplay();
  ticktrace = recordstep;

  sp.hold(SC_DOWN, sp.next_tick(), sp.next_tick() + 5);
  const int64_t frames = sp.frame_count();
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(steps, FULL_TICK);
  EXPECT_EQ(sp.frame_count(), frames + 1);
  EXPECT_LT(partymovey[0], 0);  // a step down began (the party step may have moved it on)
  EXPECT_EQ(traildir[0], 2);

  // A menu that does not let the game run: no scripts, walking or battles,
  // but the frame is still drawn and presented.
  partymovey[0] = 0;
  steps.clear();
  gameplaygate = menublocks;
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(steps, BLOCKED_TICK);
  EXPECT_EQ(sp.frame_count(), frames + 2);
  EXPECT_EQ(partymovey[0], 0);
}

TEST_F(MainLoop, WalkingWaitsForAFadeAndTheSuspendBit) {
  loadgame(game());
  startplay();
  struct Case {
    const char* name;
    int32_t fade, suspendplayer, key, signx, signy, dir;
  };
  // The remaining movement counts toward 0: positive is up or left.
  const Case cases[] = {
      {"up", 0, 0, SC_UP, 0, 1, 0},
      {"left", 0, 0, SC_LEFT, 1, 0, 3},
      {"right", 0, 0, SC_RIGHT, -1, 0, 1},
      {"fade pending", 2, 0, SC_UP, 0, 0, 2},
      {"player suspended", 0, 1, SC_UP, 0, 0, 2},
  };
  const auto sign = [](int32_t n) { return (n > 0) - (n < 0); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    partymovex[0] = partymovey[0] = 0;
    traildir[0] = 2;
    fadepending = c.fade;
    gen[GEN_SUSPEND] = c.suspendplayer ? (1 << SUSPEND_PLAYER) : 0;
    sp.hold(c.key, sp.next_tick(), sp.next_tick());
    mainlooptick();
    EXPECT_EQ(sign(partymovex[0]), c.signx);
    EXPECT_EQ(sign(partymovey[0]), c.signy);
    EXPECT_EQ(traildir[0], c.dir);
    trailx[0] = 60;
    traily[0] = 100;
  }
}

TEST_F(MainLoop, GameOverWithoutADeathScriptFadesToRedAndIsNotPresented) {
  loadgame(game());
  startplay();
  gen[GEN_DEATH_SCRIPT] = 0;
  ticktrace = gameoveratbattlecheck;
  const int64_t frames = sp.frame_count();
  EXPECT_FALSE(mainlooptick());
  EXPECT_EQ(sp.frame_count(), frames);
  EXPECT_EQ(masterpal[40].r, 255);
  EXPECT_EQ(masterpal[40].g, 0);
  EXPECT_EQ(masterpal[40].b, 0);
}

TEST_F(MainLoop, LeavingEndsTheLoopAfterTheFrameIsDrawn) {
  loadgame(game());
  startplay();
  leaveafterdraws = 3;
  ticktrace = leaveatdraw;
  const int64_t frames = sp.frame_count();
  mainloop();
  EXPECT_EQ(sp.frame_count(), frames + 2);
  EXPECT_EQ(leavegame, 1);
}

TEST_F(MainLoop, PendingLoadOfASlotTheReaderRefusesLeavesPlayAlone) {
  loadgame(game());
  startplay();
  partymoney = 900;
  ASSERT_TRUE(writesaveslot(0, stats));
  std::string whole;
  {
    std::ifstream in(savepath, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto put = [&](const std::string& bytes) {
    std::ofstream(savepath, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  std::string otherversion = whole;
  otherversion[0] = 4;
  // A whole slot of the right version whose map (word 1) the game lacks.
  auto onmap = [&](int32_t map) {
    std::string bytes = whole;
    bytes[2] = static_cast<char>(map & 0xFF);
    bytes[3] = static_cast<char>((map >> 8) & 0xFF);
    return bytes;
  };
  const std::string pastlastmap = onmap(gen[GEN_LAST_MAP] + 1);
  const std::string negativemap = onmap(-1);
  const std::string lastmapnote = "(0.." + std::to_string(gen[GEN_LAST_MAP]) + ")";
  const std::string pastlastline = "save slot 0: map " + std::to_string(gen[GEN_LAST_MAP] + 1) + " is not a map of this game " + lastmapnote;
  const std::string negativeline = "save slot 0: map -1 is not a map of this game " + lastmapnote;
  struct Case {
    const char* name;
    int32_t slot;
    std::function<void()> make;
    const char* logline;
  };
  const Case cases[] = {
      {"one byte short", 0, [&] { put(whole.substr(0, whole.size() - 1)); }, "save slot 0 is short (59999 bytes)"},
      {"the version word only", 0, [&] { put(whole.substr(0, 2)); }, "save slot 0 is short (2 bytes)"},
      {"another version", 0, [&] { put(otherversion); }, "save slot 0: unknown save version 4"},
      {"a map past the game's last", 0, [&] { put(pastlastmap); }, pastlastline.c_str()},
      {"a negative map", 0, [&] { put(negativemap); }, negativeline.c_str()},
      {"the quick slot, never saved", 32, [&] { put(whole); }, "save slot 32 is short (0 bytes)"},
      {"no save file", 0, [] {}, "save slot 0: cannot read"},
      {"a pipe", 0, [&] { ASSERT_EQ(::mkfifo(savepath.c_str(), 0600), 0); }, "is not a regular file"},
      {"a folder", 0, [&] { fs::create_directory(savepath); }, "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(savepath);
    c.make();
    // What a load would replace: the party, the map, the money.
    heroes[0] = 1;
    heroes[1] = 2;
    stats[1][STAT_CUR][0] = 44;
    partymoney = 321;
    trailx[0] = 140;
    const int32_t map = playstate.map;
    pendingload = c.slot + 1;
    const size_t mark = debuglog_mark();
    EXPECT_TRUE(mainlooptick());
    EXPECT_EQ(pendingload, 0);
    EXPECT_EQ(heroes[0], 1);
    EXPECT_EQ(heroes[1], 2);
    EXPECT_EQ(stats[1][STAT_CUR][0], 44);
    EXPECT_EQ(partymoney, 321);
    EXPECT_EQ(trailx[0], 140);
    EXPECT_EQ(playstate.map, map);
    EXPECT_EQ(fadepending, 0);
    const std::vector<std::string> lines = debuglog_lines();
    ASSERT_EQ(lines.size(), mark + 1);
    EXPECT_NE(lines.back().find("pending load"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(c.logline), std::string::npos) << lines.back();
  }
  // The whole slot loads.
  fs::remove_all(savepath);
  put(whole);
  pendingload = 1;
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(partymoney, 900);
  EXPECT_EQ(heroes[1], 0);
}

// A loaded game keeps the NPCs as they were saved (turned, walked), with their
// definitions and sprites loaded; the next map entry takes them from the map.
TEST_F(MainLoop, PendingLoadKeepsTheNpcsTheSaveHeld) {
  loadgame(game());
  startplay();
  const NpcSpot placed = npcl[0];
  ASSERT_EQ(placed.id, 1);
  npcl[0].x = placed.x + 20;
  npcl[0].dir = placed.dir == 0 ? 1 : 0;
  const NpcSpot saved = npcl[0];
  ASSERT_TRUE(writesaveslot(0, stats));
  npcl[0] = placed;
  pendingload = 1;
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(npcl[0].x, saved.x);
  EXPECT_EQ(npcl[0].dir, saved.dir);
  EXPECT_EQ(npcl[0].id, 1);
  EXPECT_NE(npcdefs[0].sprite, nullptr);
  EXPECT_EQ(playstate.keepnpcs, 0);

  entermap(0, 0);
  EXPECT_EQ(npcl[0].x, placed.x);
  EXPECT_EQ(npcl[0].dir, placed.dir);
}

// A load while a map that keeps its NPCs is current stores nothing of the
// loaded game under that map: going back to it finds its own NPCs.
TEST_F(MainLoop, PendingLoadStoresNothingUnderTheMapItLeaves) {
  fixture::GameSpec desc = game();
  desc.maps[0].header[fixture::HDR_NPC_STATE] = MAPSTATE_LOAD_AND_KEEP;
  fixture::MapSpec cellar = desc.maps[0];
  cellar.name = "Cellar";
  for (auto& npc : cellar.npcs) npc.x += 3;
  desc.maps.push_back(cellar);
  loadgame(desc);
  startplay();
  const int32_t roomx = npcl[0].x;
  playstate.map = 1;
  entermap(0, 0);
  const int32_t cellarx = npcl[0].x;
  ASSERT_NE(cellarx, roomx);
  ASSERT_TRUE(writesaveslot(0, stats));
  playstate.map = 0;
  entermap(0, 0);
  ASSERT_EQ(npcl[0].x, roomx);

  pendingload = 1;
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(playstate.map, 1);
  EXPECT_EQ(npcl[0].x, cellarx);
  playstate.map = 0;
  entermap(0, 0);
  EXPECT_EQ(npcl[0].x, roomx) << "the room was stored with the loaded cellar's NPCs";
}

TEST_F(MainLoop, TitleLoopExitMatrix) {
  loadgame(game());
  struct Case {
    const char* name;
    bool skiptitle, skipload;
    int32_t leave;
    std::initializer_list<int> used;
    bool ends;
  };
  const Case cases[] = {
      {"title shown: back to the title", false, false, 1, {}, false},
      {"title shown, load menu skipped", false, true, 2, {}, false},
      {"no title, no load menu", true, true, 1, {0}, true},
      {"no title, no used slot", true, false, 1, {}, true},
      {"no title, a used slot", true, false, 1, {2}, false},
      {"no title, Exit in a script's load menu", true, false, 2, {2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gen[GEN_OPTION_BITS] = (c.skiptitle ? 1 << OPT_SKIP_TITLE : 0) | (c.skipload ? 1 << OPT_SKIP_LOAD_MENU : 0);
    leavegame = c.leave;
    writesave(c.used);
    EXPECT_EQ(leave_title_after_play(), c.ends);
  }
}

TEST_F(MainLoop, TitleLoopRunsPlayThroughsUntilTheGameEnds) {
  // Title and load menu skipped: straight into a new game; leaving it ends the game.
  fixture::GameSpec desc = game();
  desc.gen_words[GEN_OPTION_BITS] = (1 << OPT_SKIP_TITLE) | (1 << OPT_SKIP_LOAD_MENU);
  loadgame(desc);
  leaveafterdraws = 2;
  ticktrace = leaveatdraw;
  const int64_t frames = sp.frame_count();
  titleloop();
  EXPECT_EQ(sp.frame_count(), frames + 1);
  EXPECT_EQ(heroes[0], 0);  // the play-through's state was cleared
  EXPECT_EQ(playstate.map, 0);

  // With the title screen: Enter starts a game; after it, Escape on the title ends.
  fs::remove_all(root / "game");
  desc.gen_words[GEN_OPTION_BITS] = 0;
  loadgame(desc);
  ticktrace = leaveandcanceltitle;
  draws = 0;
  sp.tap(SC_ENTER, sp.next_tick() + 2);
  titleloop();
  EXPECT_EQ(draws, 1);  // one play-through, then the title again, cancelled
}

TEST_F(MainLoop, ALoadAtTheStartOfPlayThatTheReaderRefusesBringsTheTitleBack) {
  loadgame(game());
  startplay();
  ASSERT_TRUE(writesaveslot(0, stats));
  fs::resize_file(savepath, SAVE_SLOT_BYTES - 1);
  clearplaystate(stats, valuenote);
  // A play-through would leave at its first frame and cancel the title.
  ticktrace = leaveandcanceltitle;
  draws = 0;
  const size_t mark = debuglog_mark();
  const int64_t tick = sp.next_tick();
  sp.tap(SC_ENTER, tick + 2);              // the title
  sp.tap(SC_ENTER, tick + 6);              // slot 0 in the load menu
  sp.hold(SC_ESCAPE, tick + 14, tick + 16);  // the title, shown again
  titleloop();
  EXPECT_EQ(draws, 0);
  EXPECT_TRUE(logged_containing_since(mark, "load game: save slot 0 is short (59999 bytes); not loaded"));
}

TEST_F(MainLoop, FrameShowsTheMapTheNpcTheHeroAndTheMapName) {
  const fixture::GameSpec desc = game();
  loadgame(desc);
  startplay();
  EXPECT_EQ(playstate.mapname, "Room");
  EXPECT_EQ(playstate.mapnametimer, 10);
  mainlooptick();
  const CapturedFrame first = sp.last_frame();
  // Layer 0 with the camera at 0, 0: every tile of the top three rows, where
  // nothing stands, is the tile set's picture of the map's tile byte.
  const std::vector<uint8_t> tileset = fixture::builder_tileset("meadow");
  int mismatches = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 320; ++x) {
      const int t = desc.maps[0].layers[0][static_cast<size_t>((y / 20) * 16 + x / 20)];
      const uint8_t want = tileset[static_cast<size_t>(((t / 16) * 20 + y % 20) * 320 + (t % 16) * 20 + x % 20)];
      mismatches += first.at(x, y) != want;
    }
  EXPECT_EQ(mismatches, 0);
  // Hero at tile (3, 5), the villager at tile (8, 4); the camera at 0, 0.
  const auto region_differs = [](const CapturedFrame& a, const CapturedFrame& b, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (a.at(x, y) != b.at(x, y)) return true;
    return false;
  };
  // Move both walkers away and draw again: only their squares and the name change.
  trailx.fill(13 * 20);
  npcl[0].x = 13 * 20;
  npcl[0].y = 7 * 20;
  playstate.mapnametimer = 0;
  mainlooptick();
  const CapturedFrame second = sp.last_frame();
  EXPECT_TRUE(region_differs(first, second, 60, 100, 20, 20));
  EXPECT_TRUE(region_differs(first, second, 160, 80, 20, 20));
  EXPECT_TRUE(region_differs(first, second, 0, 180, 320, 8));
  EXPECT_FALSE(region_differs(first, second, 0, 0, 320, 60));
}

TEST_F(MainLoop, BackdropAndHarmFlashReplaceTheMap) {
  loadgame(game());
  startplay();
  playstate.mapnametimer = 0;
  gmap[GMAP_HARM_FLASH] = 77;
  harmflash = -1;
  drawframe();
  EXPECT_EQ(readpixel(5, 5, drawpage), 77);
  EXPECT_EQ(readpixel(300, 150, drawpage), 77);
  EXPECT_EQ(harmflash, 0);

  pagefillrows(3, 9, 0, 199);
  gen[GEN_BACKDROP_SHOWN] = 1;
  harmflash = -1;
  drawframe();
  EXPECT_EQ(readpixel(5, 5, drawpage), 9);
  EXPECT_EQ(readpixel(160, 120, drawpage), 9);
  EXPECT_EQ(harmflash, -1);  // the flash waits for the map to be shown
}

}  // namespace

namespace {

class FrameDrawing : public MainLoop {
 protected:
  void SetUp() override {
    MainLoop::SetUp();
    loadgame(game());
    startplay();
    playstate.mapnametimer = 0;
  }
};

TEST_F(FrameDrawing, CaterpillarHeroesDrawTopToBottomLeaderLastAmongEquals) {
  // Four walking heroes: the one loaded set copied to the rows of sets 1..3,
  // each with a palette of its own colour, so the pixel on top names the hero.
  for (int32_t k = 1; k < 4; ++k) pagecopyrows(2, 2, 0, 5 * k, 5 * k + 4);
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t c = 1; c < 16; ++c) partypalettes[static_cast<size_t>(k * 16 + c)] = 200 + k;
  gen[GEN_OPTION_BITS] |= 1 << OPT_CATERPILLAR;
  camerax = cameray = 0;
  const auto topcolour = [&] {
    drawframe();
    // The most common hero colour in the square of the walkabout.
    std::array<int, 4> counts{};
    for (int y = 100; y < 120; ++y)
      for (int x = 60; x < 80; ++x) {
        const int c = readpixel(x, y, drawpage) - 200;
        if (c >= 0 && c < 4) ++counts[static_cast<size_t>(c)];
      }
    return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  };
  for (int32_t k = 0; k < 4; ++k) {
    trailx[static_cast<size_t>(5 * k)] = 60;
    traily[static_cast<size_t>(5 * k)] = 100;
  }
  EXPECT_EQ(topcolour(), 0);  // equal y: 3, 2, 1, then the leader
  traily[10] = 101;           // lowest on the screen: drawn last
  EXPECT_EQ(topcolour(), 2);
  // Without the caterpillar only the leader walks.
  gen[GEN_OPTION_BITS] &= ~(1 << OPT_CATERPILLAR);
  EXPECT_EQ(topcolour(), 0);
}

TEST_F(FrameDrawing, HoveringVehicleCastsAShadowUnlessTold) {
  npcl[0].x = 100;
  npcl[0].y = 60;
  camerax = cameray = 0;
  veh[VEH_RIDING] = -1;
  veh[VEH_NPC] = 0;
  struct Case {
    const char* name;
    int32_t height, noshadow;
    bool shadow;
  };
  const Case cases[] = {
      {"hovering", 8, 0, true},
      {"on the ground", 0, 0, false},
      {"hovering without a shadow", 8, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trailz[0] = c.height;
    veh[VEH_OPTIONS] = c.noshadow ? 1 << VEHOPT_NO_SHADOW : 0;
    drawframe();
    // The shadow's lower box reaches below the raised sprite.
    EXPECT_EQ(readpixel(100 + 5, 60 + 16, drawpage) == uicolors[17], c.shadow);
  }
}

}  // namespace
