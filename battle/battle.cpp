/*
 * Runs a battle in a frame loop of its own: battle_enter once, battle_tick_body until it returns
 * false, then battle_exit. One BattleState carries everything between the steps. Within a tick,
 * input and running away come first, then the attack in progress, then the scans that hand out
 * turns, then menus and enemy choices, and drawing last. Turns pass through indexes in state.turn,
 * where -1 means free, so a scan fills a place only when nobody holds it.
 */
#include "battle/battle.h"

#include <algorithm>
#include <memory>
#include <string>

#include "battle/animbuild.h"
#include "battle/animscript.h"
#include "battle/battledraw.h"
#include "battle/death.h"
#include "battle/enemychoice.h"
#include "battle/heromenus.h"
#include "battle/meters.h"
#include "battle/setup.h"
#include "battle/targeting.h"
#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/valuestack.h"
#include "engine/video.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "state/playtime.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "menus/menulayout.h"
#include "script/scriptstate.h"
#include "script/timers.h"

namespace {

constexpr int32_t BACKDROP_PAGE = 2;
constexpr int32_t KEY_F4 = 62;
constexpr int32_t KEY_F5 = 63;
constexpr int32_t KEY_F11 = 87;
// flee_step adds one per tick from a start of 1 and stops above this, so its tenth call ends the
// battle.
constexpr int32_t FLEE_TICKS = 10;
constexpr int32_t CANNOT_RUN_TICKS = 10;
constexpr int32_t F5_EXPERIENCE = 1000000;

BattleTickObserver tickobserver = nullptr;

bool victory_idle(const BattleState& state) { return state.victory.state == VICTORY_IDLE; }

void fill_standing_pages() {
  for (int32_t page = 0; page < 4; ++page) pagefillrows(page, ui_colour(0), 0, 199);
}

// The next backdrop of the formation's animation into the backdrop page.
void animate_backdrop(BattleState& state) {
  const auto& f = state.formation;
  if (f[FORMW_BACKDROP_FRAMES] <= 0 || gen[GEN_FORMAT_VERSION] <= 5) return;
  // The max keeps the upper bound from falling below the lower one when the formation holds a
  // negative tick count.
  state.backdroptick = wrap_step(state.backdroptick, 0, std::max(f[FORMW_BACKDROP_TICKS], 0), 1);
  if (state.backdroptick != 0) return;
  state.backdropframe =
      wrap_step(state.backdropframe, f[FORMW_BACKDROP], f[FORMW_BACKDROP] + f[FORMW_BACKDROP_FRAMES], 1);
  const int32_t count = gen[GEN_BACKDROP_COUNT];
  if (count <= 0) {
    debuglogline("battle backdrop animation: the game has no backdrops");
    return;
  }
  // The double remainder also brings negative numbers into range: with 5 backdrops, frame 7 loads
  // 2 and frame -1 loads 4.
  loadpage(game_lump("mxs"), ((state.backdropframe % count) + count) % count, BACKDROP_PAGE);
}

void debug_keys(BattleState& state) {
  if (genbit(GEN_OPTION_BITS, OPT_NO_DEBUG_KEYS) != 0) return;
  // This is already past the limit, so flee_step ends the battle later in the same tick instead of
  // showing the run.
  if (keystate(KEY_F4) > 1) state.fleeing = FLEE_TICKS + 1;
  if (keystate(KEY_F5) > 1) state.loot.experience = F5_EXPERIENCE;
  if (keystate(KEY_F11) > 1) state.debugview = state.debugview != 0 ? 0 : 1;
}

// Everything stops until a key: the loop does not run meanwhile.
void pause_battle(const BattleState& state) {
  // Drawn on the page already on screen, because this tick's frame does not exist yet.
  ditherbox(0, 0, 320, 200, ui_colour(18), showpage);
  printedged(state.pausecaption, centertextx(state.pausecaption, 160), 95, ui_colour(13), showpage);
  presentpage(showpage);
  waitanyinput();
}

void heroes_stop_running(BattleState& state) {
  for (int32_t i = 0; i < HERO_SLOTS; ++i) {
    state.slots[i].flip = 0;
    state.walking[i] = 0;
  }
}

// The heroes run off to the right; false when they are gone (the battle is fled).
bool flee_step(BattleState& state) {
  if (state.fleeing <= 0) return true;
  for (int32_t i = 0; i < HERO_SLOTS; ++i) {
    CombatantSlot& hero = state.slots[i];
    // Fallen or hidden heroes stay where they are; the others get their steps afresh each tick, so
    // the motion cannot run out before the count does.
    if (state.cstats[i].cur[CSTAT_HP] <= 0 || hero.visible != 1) continue;
    hero.xsteps = 10;
    hero.xspeed = 6;
    state.walking[i] = 1;
    hero.flip = 1;
  }
  ++state.fleeing;
  if (state.fleeing > FLEE_TICKS) {
    // Fleeing gives result 0 but leaves defeated alone, which is how a caller tells it from a lost
    // battle.
    state.result = 0;
    return false;
  }
  return true;
}

void attack_step(BattleState& state) {
  // Phase and attack are tested again after building, so an attack that is ready can start playing
  // in the same tick. Fleeing holds back only the playing.
  if (state.turn.curattack >= 0 && victory_idle(state) && state.animphase == 0) build_attack(state);
  if (state.turn.curattack >= 0 && state.animphase == 1 && victory_idle(state) && state.fleeing == 0)
    play_attack(state);
}

void turn_scans(BattleState& state) {
  FightState& turn = state.turn;
  state.meterscan = wrap_step(state.meterscan, 0, COMBATANTS - 1, 1);
  // Battle time advances only in here, so it stands still while an attack is under way.
  if (turn.curattack == -1 && victory_idle(state)) {
    battle_time_step(state);
    CombatantSlot& who = state.slots[state.meterscan];
    if (who.queued > 0 && state.delay[state.meterscan] == 0) {
      // queued holds the attack id plus one, with 0 for nothing: a queued 5 starts attack 4.
      // attack_step has already run this tick, so the attack is built on the next one.
      turn.curattack = who.queued - 1;
      turn.actor = state.meterscan;
      state.animphase = 0;
      who.queued = 0;
    }
  }
  turn.heroscan = wrap_step(turn.heroscan, 0, HERO_SLOTS - 1, 1);
  if (turn.heromenu == -1 && state.slots[turn.heroscan].ready != 0 &&
      state.cstats[turn.heroscan].cur[CSTAT_HP] > 0 && turn.endstate == 0) {
    turn.heromenu = turn.heroscan;
    state.menucursor = 0;
    turn.menumode = 0;
  }
  // Enemies have their own scan and their own turn holder, so an enemy can act while a hero's menu
  // is open.
  turn.enemyscan = wrap_step(turn.enemyscan, FIRST_ENEMY_SLOT, COMBATANTS - 1, 1);
  if (turn.enemyturn == -1 && state.slots[turn.enemyscan].ready != 0 &&
      state.cstats[turn.enemyscan].cur[CSTAT_HP] > 0 && turn.endstate == 0)
    turn.enemyturn = turn.enemyscan;
}

void choices(BattleState& state) {
  if (!victory_idle(state)) return;
  FightState& turn = state.turn;
  if (turn.enemyturn >= 0) enemy_choose(state);
  if (turn.heromenu >= 0 && turn.targetmode == 0) {
    // One test after the other, so a list that closes hands over to the main menu.
    if (turn.menumode == 2) item_list(state);
    if (turn.menumode == 1) spell_list(state);
    if (turn.menumode == 0) hero_menu(state);
  }
  // targetmode is read again because a menu above may have just changed it; targeting then begins
  // in the same tick.
  if (turn.heromenu >= 0 && turn.targetmode > 0) targeting_tick(state);
}

void cannot_run_caption(BattleState& state) {
  if (state.cannotruntimer <= 0) return;
  --state.cannotruntimer;
  centerbox_dithered(160, 190, 100, 16, 3, drawpage);
  printedged(state.cannotruncaption, 160 - 4 * static_cast<int32_t>(state.cannotruncaption.size()), 185,
             ui_colour(3 + state.parity), drawpage);
}

// The count of the first timer that shows one, at the bottom right.
void timer_string() {
  for (const ScriptTimer& timer : scripttimers) {
    if (timer.speed <= 0 || timer.flags == 0 || timer.string == 0) continue;
    // The stored number is one higher than the index, as 0 means the timer shows nothing. An index
    // out of range ends the search; later timers are not tried.
    const int32_t index = timer.string - 1;
    if (index < 0 || index >= SCRIPT_STRING_COUNT) {
      debuglogline("battle timer string " + std::to_string(index) + " out of range");
      return;
    }
    const std::string& text = scriptstrings[index].text;
    printedged(text, 320 - 10 * static_cast<int32_t>(text.size()), 185, ui_colour(13), drawpage);
    return;
  }
}

}  // namespace

void set_battle_tick_observer(BattleTickObserver observer) { tickobserver = observer; }

// The counter decides the stage: from 1 to 3 letting go of the control resets it, at 4 the
// formation may forbid running, and from 5 on the heroes turn and each tick draws for escape.
// battle_tick_body raises it before calling this.
void battle_run_away(BattleState& state) {
  int32_t& runs = state.runcounter;
  if (runs >= 1 && runs < 4 && controls[CTL_CANCEL2] == 0) {
    runs = 0;
    heroes_stop_running(state);
  }
  if (runs == 4 && cannot_run(state.cstats, state.slots) != 0) {
    runs = 0;
    state.cannotruntimer = CANNOT_RUN_TICKS;
  }
  if (runs < 5) return;
  for (int32_t i = 0; i < HERO_SLOTS; ++i) {
    CombatantSlot& hero = state.slots[i];
    if (state.cstats[i].cur[CSTAT_HP] != 0) hero.flip = 1;
    state.walking[i] = 1;
    // Trying to run costs the hero the queued action, the ready turn and meter: with meter 50 and
    // speed 30, 50 - 60 is held at 0. The 64-bit sum keeps large stats from overflowing.
    drop_queued_action(state, i);
    hero.ready = 0;
    state.meter[i] = static_cast<int32_t>(
        std::max<int64_t>(0, int64_t{state.meter[i]} - 2 * int64_t{state.cstats[i].cur[CSTAT_SPEED]}));
  }
  if (controls[CTL_CANCEL2] == 0) {
    runs = 0;
    heroes_stop_running(state);
  }
  // Faster enemies make escape harder and a higher counter makes it easier. Two enemies of speed
  // 50 give 500, so a draw of 0.011 yields 5.5: it fails at counter 5 and succeeds at 6.
  int64_t speeds = 400;
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s)
    if (state.formation[4 * (s - FIRST_ENEMY_SLOT)] > 0) speeds += state.cstats[s].cur[CSTAT_SPEED];
  if (random_draw() * static_cast<double>(speeds) >= runs) return;
  state.fleeing = 1;
  runs = 2;
  for (int32_t i = 0; i < HERO_SLOTS; ++i) {
    state.meter[i] = 0;
    state.slots[i].ready = 0;
  }
}

void battle_enter(BattleState& state, int32_t formation, PartyStats& st) {
  lastbattleformation = formation;
  state.formationid = formation;
  // battle_exit drops the value stack back to this depth, so it must be taken before anything in
  // the battle pushes.
  state.scriptbase = valuestackdepth();
  // Won is the starting assumption; fleeing and defeat set it to 0, and a script timer's end
  // leaves it as it is.
  state.result = 1;
  playstate.songbeforebattle = currentsong;
  state.mpcaption = caption_text(1, "MP", 10);
  state.cancelcaption = caption_text(51, "(CANCEL)", 10);
  state.pausecaption = caption_text(54, "PAUSE", 10);
  state.cannotruncaption = caption_text(147, "CANNOT RUN!", 20);
  state.cannotruntimer = 0;
  fade_out_to(240, 240, 240);
  state.fadeinpending = 1;
  state.turn = FightState{};
  init_victory(state);
  init_battle_combatants(state);
  // The defaults are written into gen itself, so they stay after the battle.
  if (gen[GEN_POISON_LETTER] < 1) gen[GEN_POISON_LETTER] = 161;
  if (gen[GEN_STUN_LETTER] < 1) gen[GEN_STUN_LETTER] = 159;
  if (gen[GEN_MUTE_LETTER] < 1) gen[GEN_MUTE_LETTER] = 163;
  // This blanks the backdrop page too, so nothing that puts the backdrop there may come earlier.
  fill_standing_pages();
  battle_setup(state, st);
  // The animation starts at its first backdrop so that its wrap stays in range.
  state.backdropframe = state.formation[FORMW_BACKDROP];
  pagecopyrows(BACKDROP_PAGE, drawpage, 0, 0, 199);
  snapshotkeys();
}

bool battle_tick_body(BattleState& state, PartyStats& st, int32_t& defeated) {
  snapshotkeys();
  state.parity ^= 1;
  tickclock();
  update_controls();
  state.framecounter = wrap_step(state.framecounter, 0, 14, 1);
  animate_backdrop(state);
  debug_keys(state);
  if (keystate(SC_PAUSE) > 1) pause_battle(state);
  if (controls[CTL_MENU] > 1 && genbit(GEN_COMPAT_BITS, COMPAT_RUN_FROM_BATTLE) == 0) ++state.runcounter;
  battle_run_away(state);
  // A return from here skips drawing, so the last presented page stays on screen until battle_exit
  // fades it.
  if (!flee_step(state)) return false;
  attack_step(state);
  animate_slots(state);
  turn_scans(state);
  choices(state);
  // The full copy wipes what an earlier frame left on this page, so it has to come before all
  // drawing.
  pagecopyrows(BACKDROP_PAGE, drawpage, 0, 0, 199);
  draw_combatants(state);
  draw_battle_ui(state);
  // LEAVING becomes LEFT here and ends the battle further down in the same tick, without another
  // victory display.
  if (state.victory.state == VICTORY_LEAVING)
    state.victory.state = VICTORY_LEFT;
  else if (state.victory.state > 0)
    victory_display(state, st);
  if (state.debugview != 0) draw_debug_view(state);
  // Rewards wait until the last enemy has finished dying, and the idle test keeps them from being
  // granted again once the victory display has begun.
  if (state.turn.endstate == 1 && victory_idle(state) && count_dying_enemies(state.slots) == 0)
    grant_victory_rewards(state, st);
  if (state.victory.state == VICTORY_LEFT) return false;
  if (state.turn.endstate == 2) {
    defeated = 1;
    return false;
  }
  cannot_run_caption(state);
  if (count_down_timers_battle() == -1) {
    defeated = 0;
    return false;
  }
  timer_string();
  std::swap(drawpage, showpage);
  presentpage(showpage);
  // The fade-in waits for the first finished frame to be presented; earlier it would reveal the
  // blanked page.
  if (state.fadeinpending == 1) {
    state.fadeinpending = 0;
    fade_in_master();
    snapshotkeys();
  }
  return true;
}

int32_t battle_exit(BattleState& state, PartyStats& st, int32_t defeated) {
  copy_hp_mp_to_party(st, state.cstats);
  if (defeated != 0) state.result = 0;
  drop_bstack(state.scriptbase);
  // Dropping can only shorten the stack, so a depth below the base means something popped values
  // the battle did not own.
  if (valuestackdepth() < state.scriptbase)
    fatalprompt("bstack underflow" + numtext(valuestackdepth()) + numtext(state.scriptbase));
  fade_out_to(0, 0, 0);
  fill_standing_pages();
  release_battle_sprites(state);
  return state.result;
}

int32_t fight_formation(int32_t& formation, int32_t& defeated, PartyStats& st) {
  // The battle's state is large; it lives on the heap for the battle's duration.
  auto state = std::make_unique<BattleState>();
  battle_enter(*state, formation, st);
  while (true) {
    setwait(tickms);
    const bool going = battle_tick_body(*state, st, defeated);
    // Called for the final tick as well, before battle_exit releases the sprites.
    if (tickobserver != nullptr) tickobserver(*state);
    if (!going) break;
    dowait();
  }
  return battle_exit(*state, st, defeated);
}
