/*
 * Turns the attack chosen for the acting combatant into a script of opcodes on the value stack,
 * which play_attack() later runs tick by tick. build_attack() checks the attack, loads its
 * pictures, cleans the target list and gathers the fixed facts in a Build; write_pattern() then
 * picks the function that pushes approach, swings, sprite moves and effect steps. Nothing moves
 * while the script is written, so positions read here are those before the attack starts. The
 * words are pushed in playing order and reversed once at the end, because the stack gives back the
 * last word first.
 */
#include "battle/animbuild.h"

#include <algorithm>
#include <array>
#include <string>

#include "battle/animscript.h"
#include "battle/damage.h"
#include "battle/heromenus.h"
#include "battle/targeting.h"
#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/sprites.h"
#include "engine/util.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "state/inventory.h"
#include "state/party.h"

namespace {

// BIT_ numbers are tested with attack_bit() and BIT2_ numbers with attack_bit2(), two separate
// sets of bits. BIT_ELEMENT is the first of ELEMENTS bits in a row, one per element.
constexpr int32_t BIT_CURE = 0;
constexpr int32_t BIT_NEVER_MIRROR = 3;
constexpr int32_t BIT_EXACT_HITS = 49;
constexpr int32_t BIT_ELEMENT = 5;
constexpr int32_t BIT2_RECHECK_COSTS = 17;
constexpr int32_t BIT2_NO_RECOIL = 18;
constexpr int32_t ITEM_HANDLE_POINTS = 78;  // (x, y) of weapon frames 0 and 1
constexpr int32_t CAPTION_MAX = 38;
// Stands in for a length of 0 ticks; end_of_attack() clears such a caption when the script is
// over.
constexpr int32_t CAPTION_WHOLE_ATTACK = 16383;

// The order matters: approach() and return_home() test for values below ANIM_DASH to catch the
// normal and cast animations together.
enum Animation : int32_t {
  ANIM_NORMAL = 0, ANIM_CAST = 1, ANIM_DASH = 2, ANIM_SPIN = 3, ANIM_JUMP = 4, ANIM_LAND = 5, ANIM_STANDING_CAST = 7,
  ANIM_TELEPORT = 8,
};
enum Pattern : int32_t {
  PAT_NORMAL = 0, PAT_PROJECTILE = 1, PAT_REVERSE = 2, PAT_DROP = 3, PAT_CIRCLE = 4, PAT_WAVE = 5, PAT_SCATTER = 6,
  PAT_SEQUENCE = 7, PAT_METEOR = 8, PAT_DRIVEBY = 9, PAT_NONE = 10,
};

// What every piece of one attack's script needs to know.
struct Build {
  // References, not copies: the push functions leave the slots alone, so every position read
  // through them while building is still the one from before the attack.
  BattleState& state;
  const AttackRecord& attack;
  int32_t a;               // attacker slot
  bool hero;               // the attacker is a hero
  int32_t anim;            // word 14
  // Loops over the targets run while i <= others, so 0 means one target.
  int32_t others;          // targets - 1
  int32_t f;               // mirror of the attack sprites
  // Added to ax, it gives the point beside the attacker where projectiles start or, for the
  // reverse pattern, end.
  int32_t side;            // s: -50 for a hero, +50 for an enemy
  int32_t ax, ay;          // the attacker's position at build time

  const CombatantSlot& slot(int32_t s) const { return state.slots[s]; }
  const CombatantSlot& attacker() const { return state.slots[a]; }
  int32_t target(int32_t i) const { return attacker().targets[i]; }
  const CombatantSlot& t(int32_t i) const { return state.slots[target(i)]; }
  const CombatantSlot& t0() const { return t(0); }
  // Which side of the target the attacker stops on. With a target at x 100 and 32 wide, a hero
  // goes to 132 and an enemy to 68.
  int32_t d() const { return hero ? 1 : -1; }
  // Sprite height measured from the target's feet, so tall and short targets are hit at the same
  // level: y 60 and h 80 give 92.
  int32_t y0(int32_t i) const { return t(i).y + t(i).h - 48; }
  // A hero who targets himself has stepped 20 pixels left in approach() by the time the sprite
  // arrives, so its goal shifts with him; the standing cast takes no step and needs no shift.
  int32_t xo(int32_t i) const { return target(i) == a && hero && anim != ANIM_STANDING_CAST ? -20 : 0; }
  int32_t tx(int32_t i) const { return t(i).x + xo(i); }
  bool casting() const { return anim == ANIM_CAST || anim == ANIM_STANDING_CAST; }
};

int32_t sprite_of(int32_t i) { return FIRST_ATTACK_SPRITE + i; }

// Brings the attacker to where the swing starts. The landing animation has no part here because
// its swing does the placing, and an enemy moves here just for a dash or a teleport.
void approach(const Build& b) {
  const int32_t a = b.a;
  if (b.hero && (b.anim < ANIM_DASH || b.anim == ANIM_SPIN || b.anim == ANIM_JUMP)) {
    // Resetting the frame also toggles the hero's walking flag, which starts the walk; the next
    // push_frame() on him ends it.
    push_resetframe(a);
    // Five steps of 4 pixels to the left, 20 in all; return_home() walks the same 20 back for the
    // normal and cast animations.
    push_motion(a, -5, 0, 4, 0);
    push_waitmotion();
  } else if (b.anim == ANIM_DASH) {
    push_resetframe(a);
    // Heights are subtracted so that the attacker's feet come level with the target's, here 2
    // pixels lower. The move takes 6 ticks, hence the wait for motion; the teleport below arrives
    // at once and needs none.
    push_moveto(a, b.d() * b.t0().w + b.t0().x, b.t0().y + b.t0().h - b.attacker().h + 2, 6, 6);
    push_waitmotion();
  } else if (b.anim == ANIM_TELEPORT) {
    push_place(a, b.d() * b.t0().w + b.t0().x, b.t0().y + b.t0().h - b.attacker().h, 0);
  }
}

// Three turns of 2 ticks each, ending unflipped.
void spin(int32_t a) {
  for (int32_t n = 0; n < 3; ++n) {
    push_flip(a, 1);
    push_wait(1);
    push_flip(a, 0);
    push_wait(1);
  }
}

// The weapon held in the hero's hand: hand point `hand` of the hero, handle
// point `handle` of the equipped weapon.
void hold_weapon(const Build& b, int32_t hand, int32_t handle, int32_t weaponframe) {
  const HeroDef& def = b.state.herodefs[b.a];
  // Hand points are stored flat as x, y pairs, so hand 1 is at entries 2 and 3.
  const int32_t handx = def.hand_points[2 * hand];
  const int32_t handy = def.hand_points[2 * hand + 1];
  // Equipment is stored as item number plus one, and 0 means an empty hand: the handle then stays
  // at (0, 0).
  const int32_t weapon1 = eqstuff[b.a][0];
  int32_t handlex = 0, handley = 0;
  if (weapon1 >= 1) {
    const ItemRecord& item = battle_item(b.state, weapon1 - 1);
    handlex = item[ITEM_HANDLE_POINTS + 2 * handle];
    handley = item[ITEM_HANDLE_POINTS + 2 * handle + 1];
  }
  // The 16 added to y is taken back through the height z, leaving handy - handley as the net drop.
  // With handy 20 and handley 6, y grows by 16 and z becomes 2, so the weapon sits 14 below the
  // hero's top. The x offset brings the handle onto the hand in the same way.
  push_align(WEAPON_SLOT, b.a, 0, 0, handx - handlex, 16);
  push_z(WEAPON_SLOT, handley - handy + 16);
  push_frame(WEAPON_SLOT, weaponframe);
  // The weapon stays visible after the swing; each pattern hides it itself.
  push_show(WEAPON_SLOT);
}

// Pushes the hero's poses for one hit. The weapon slot does not follow him by itself, so every
// armed pose calls hold_weapon() again.
void hero_swing(const Build& b) {
  const int32_t a = b.a;
  switch (b.anim) {
    case ANIM_NORMAL:
    case ANIM_CAST:
    case ANIM_DASH:
    case ANIM_STANDING_CAST:
    case ANIM_TELEPORT:
      push_frame(a, 0);
      push_wait(3);
      // Both cast animations use frame 4 without a weapon; the others draw back with frame 2 and
      // strike with frame 3.
      if (b.casting()) {
        push_frame(a, 4);
      } else {
        push_frame(a, 2);
        hold_weapon(b, 0, 1, 0);
      }
      push_wait(3);
      if (!b.casting()) {
        push_frame(a, 3);
        hold_weapon(b, 1, 0, 1);
      }
      break;
    case ANIM_SPIN: spin(a); break;
    case ANIM_JUMP:
      push_frame(a, 4);
      push_relmove(a, -40, 0, 7, 0);
      // Rises 20 steps of 10, so he vanishes at height 200, the height from which the landing
      // animation starts. The sideways move is shorter, 7 ticks, and the wait covers both.
      push_zmotion(a, 20, 10);
      push_waitmotion();
      // Hidden after the wait, or he would vanish before leaving the ground. return_home() has no
      // step for a jump, so he stays hidden when the script ends.
      push_hide(a);
      push_frame(a, 0);
      break;
    case ANIM_LAND:
      // The height is set before he is shown, otherwise he would appear on the ground for a
      // moment.
      push_z(a, 200);
      push_frame(a, 2);
      push_show(a);
      push_centre(a, b.target(0), 0, 0);
      // Must follow the centring, which sets both x and y: this keeps the centred x and replaces y
      // so that his feet are level with the target's.
      push_edge(a, b.target(0), 2, 0);
      // Ten steps of 20 downwards, which bring the 200 above back to 0.
      push_zmotion(a, -10, 20);
      push_waitmotion();
      push_frame(a, 5);
      break;
    default: break;
  }
}

void enemy_swing(const Build& b) {
  const int32_t a = b.a;
  switch (b.anim) {
    case ANIM_NORMAL:
    case ANIM_CAST:
      // A hop of 2 pixels lasting one tick is the enemy's whole swing; the following effect steps
      // do the rest.
      push_z(a, 2);
      push_wait(1);
      push_z(a, 0);
      break;
    case ANIM_SPIN: spin(a); break;
    case ANIM_JUMP:
      push_moveto(a, b.ax + 50, b.ay, 7, 7);
      // Ten steps of 20, again up to 200; the sideways move ends after 7 ticks and the wait lasts
      // for the longer of the two.
      push_zmotion(a, 10, 20);
      push_waitmotion();
      push_hide(a);
      break;
    case ANIM_LAND:
      push_z(a, 200);
      push_show(a);
      push_place(a, b.t0().x, b.t0().y, 0);
      push_zmotion(a, -10, 20);
      push_waitmotion();
      break;
    default: break;
  }
}

void swing(const Build& b) {
  if (b.hero) {
    hero_swing(b);
  } else {
    enemy_swing(b);
  }
}

void sound(const Build& b) {
  // Sound numbers are stored plus one, so 0 is silence.
  const int32_t effect1 = attack_word(b.attack, ATKW_SOUND);
  if (effect1 >= 1) push_sound(effect1 - 1);
}

// recoil() and recover() ask the same question, so a target that was not pushed is not pulled back
// either.
bool steps_aside(const Build& b, int32_t t) {
  return b.slot(t).nostep == 0 && !attack_bit2(b.attack, BIT2_NO_RECOIL);
}

// The direction depends on the target's side, not the attacker's: heroes are pushed right and
// enemies left, 3 steps of 2 pixels. A new motion replaces any steps left from an earlier one, so
// a pause of 3 ticks before recover() lets the full 6 pixels run.
void recoil(const Build& b, int32_t t) {
  if (!steps_aside(b, t)) return;
  const bool herotarget = slot_is_hero(t) != 0;
  push_motion(t, herotarget ? 3 : -3, 0, 2, 0);
  // A hero who is cured shows frame 2 instead of the hurt frame 5.
  if (herotarget) push_frame(t, attack_bit(b.attack, BIT_CURE) ? 2 : 5);
}

void recover(const Build& b, int32_t t) {
  if (!steps_aside(b, t)) return;
  const bool herotarget = slot_is_hero(t) != 0;
  push_motion(t, herotarget ? -3 : 3, 0, 2, 0);
  if (herotarget) push_frame(t, 0);
}

// Walks the attacker home where the animation calls for it. Spin, jump and teleport get no walk,
// since the end of the script puts the combatants back at their home positions anyway.
void return_home(const Build& b) {
  const int32_t a = b.a;
  const bool backwards = b.anim == ANIM_DASH || b.anim == ANIM_LAND;
  if (!b.hero) {
    if (backwards) {
      push_z(a, 0);
      push_moveto(a, b.ax, b.ay, 6, 6);
      push_waitmotion();
    }
    return;
  }
  if (b.anim < ANIM_DASH) {
    push_resetframe(a);
    push_motion(a, 5, 0, 4, 0);
    push_waitmotion();
    push_frame(a, 0);
  } else if (backwards) {
    // Setting a frame clears the walking flag and the reset then toggles it on, so this order
    // makes sure that he walks home. Swapped, the frame would stop the walk at once.
    push_frame(a, 0);
    push_resetframe(a);
    push_z(a, 0);
    push_moveto(a, b.ax, b.ay, 6, 6);
    push_waitmotion();
    push_frame(a, 0);
  } else if (b.anim == ANIM_STANDING_CAST) {
    push_frame(a, 0);
  }
}

void effect_and_recoil_each(const Build& b) {
  for (int32_t i = 0; i <= b.others; ++i) {
    // The effect step carries an index into the target list, looked up when it is played, while
    // the recoil carries the slot number fixed now.
    push_effect(i, b.others);
    recoil(b, b.target(i));
  }
}

void hide_and_recover_each(const Build& b) {
  for (int32_t i = 0; i <= b.others; ++i) {
    push_hide(sprite_of(i));
    recover(b, b.target(i));
  }
}

void pattern_none(const Build& b, int32_t hits) {
  approach(b);
  // There is no sprite to accompany, so the sound plays once, ahead of all hits, and not once per
  // hit as in the other patterns.
  sound(b);
  for (int32_t hit = 0; hit < hits; ++hit) {
    swing(b);
    for (int32_t i = 0; i <= b.others; ++i) push_effect(i, b.others);
    push_hide(WEAPON_SLOT);
  }
}

// Normal, drop, scatter and the circle around several targets.
void pattern_normal(const Build& b, int32_t pattern, int32_t hits) {
  for (int32_t i = 0; i <= b.others; ++i) {
    // The sprites are placed while still hidden and shown after the swing. The circle starts one
    // target width above the goal.
    push_place(sprite_of(i), b.tx(i), pattern == PAT_CIRCLE ? b.y0(i) - b.t(i).w : b.y0(i), b.f);
    if (pattern == PAT_DROP) push_z(sprite_of(i), 180);
  }
  approach(b);
  for (int32_t hit = 0; hit < hits; ++hit) {
    swing(b);
    for (int32_t i = 0; i <= b.others; ++i) {
      push_show(sprite_of(i));
      if (pattern == PAT_CIRCLE) push_moveto(sprite_of(i), b.tx(i) - b.t(i).w, b.y0(i), 3, 3);
      if (pattern == PAT_DROP) push_zmotion(sprite_of(i), -10, 20);
      if (pattern == PAT_SCATTER) {
        // Drawn while building, afresh for each sprite and hit. y takes its random number before
        // x.
        const int32_t y = random_below(150);
        const int32_t x = random_below(270);
        push_moveto(sprite_of(i), x, y, 6, 6);
      }
    }
    sound(b);
    push_wait(2);
    if (pattern == PAT_DROP) push_wait(3);
    push_frame(b.a, 0);
    push_hide(WEAPON_SLOT);
    if (pattern == PAT_CIRCLE) {
      for (int32_t round = 0; round < 3; ++round) {
        for (int32_t i = 0; i <= b.others; ++i) {
          const int32_t w = b.t(i).w;
          const int32_t x = round == 1 ? b.tx(i) + w : b.tx(i);
          // Together with the first leg above this makes a diamond. For a goal of (100, 80) and
          // width 30 the sprite starts at (100, 50) and visits (70, 80), (100, 110), (130, 80) and
          // (100, 50), where the next hit can begin.
          const int32_t y = round == 0 ? b.y0(i) + w : round == 1 ? b.y0(i) : b.y0(i) - w;
          push_moveto(sprite_of(i), x, y, 3, 3);
        }
        push_waitmotion();
      }
    }
    effect_and_recoil_each(b);
    if (pattern != PAT_CIRCLE) push_wait(3);
    hide_and_recover_each(b);
    push_wait(2);
  }
}

void pattern_sequence(const Build& b, int32_t hits) {
  const int32_t sprite = sprite_of(0);
  approach(b);
  for (int32_t hit = 0; hit < hits; ++hit) {
    swing(b);
    // One sprite serves all targets: it starts beside the attacker and flies on from each target
    // to the next.
    push_place(sprite, b.ax + b.side, b.ay, b.f);
    push_show(sprite);
    sound(b);
    for (int32_t i = 0; i <= b.others; ++i) {
      push_moveto(sprite, b.tx(i), b.y0(i), 5, 5);
      push_waitmotion();
      push_effect(i, b.others);
      recoil(b, b.target(i));
      // Long enough for the 3 steps of the recoil to finish before recover() replaces them.
      push_wait(3);
      recover(b, b.target(i));
      if (i == 0) push_hide(WEAPON_SLOT);
    }
    // Leaves on the far side; at x -50 a sprite 50 pixels wide has its right edge at 0.
    push_moveto(sprite, b.hero ? -50 : 320, 100, 5, 5);
    push_waitmotion();
    push_hide(sprite);
  }
}

// Projectile, reverse projectile and meteor.
void pattern_projectile(const Build& b, int32_t pattern, int32_t hits) {
  approach(b);
  for (int32_t hit = 0; hit < hits; ++hit) {
    for (int32_t i = 0; i <= b.others; ++i) {
      // Placed anew for every hit, because the previous one left the sprites at the other end of
      // their flight.
      if (pattern == PAT_PROJECTILE) push_place(sprite_of(i), b.ax + b.side, b.ay, b.f);
      if (pattern == PAT_REVERSE) push_place(sprite_of(i), b.tx(i), b.y0(i), b.f);
      if (pattern == PAT_METEOR) {
        push_place(sprite_of(i), b.hero ? 320 : -50, 100, b.f);
        // The height falls by 6 steps of 30 below, exactly 180, in the same 6 ticks as the flight,
        // so a meteor lands as it arrives.
        push_z(sprite_of(i), 180);
      }
    }
    swing(b);
    for (int32_t i = 0; i <= b.others; ++i) {
      push_show(sprite_of(i));
      if (pattern == PAT_REVERSE) {
        push_moveto(sprite_of(i), b.ax + b.side, b.ay, 6, 6);
      } else {
        push_moveto(sprite_of(i), b.tx(i), b.y0(i), 6, 6);
      }
      if (pattern == PAT_METEOR) push_zmotion(sprite_of(i), -6, 30);
    }
    sound(b);
    // The flight takes 6 ticks, so the sprites have arrived when the effects begin.
    push_wait(8);
    push_hide(WEAPON_SLOT);
    push_frame(b.a, 0);
    effect_and_recoil_each(b);
    push_wait(3);
    hide_and_recover_each(b);
    push_wait(3);
  }
}

void pattern_driveby(const Build& b, int32_t hits) {
  approach(b);
  for (int32_t hit = 0; hit < hits; ++hit) {
    for (int32_t i = 0; i <= b.others; ++i) push_place(sprite_of(i), b.hero ? 320 : -50, b.y0(i), b.f);
    swing(b);
    for (int32_t i = 0; i <= b.others; ++i) {
      push_show(sprite_of(i));
      push_moveto(sprite_of(i), b.tx(i), b.y0(i), 8, 8);
    }
    sound(b);
    push_wait(4);
    push_hide(WEAPON_SLOT);
    push_frame(b.a, 0);
    // The sprites need 8 ticks and the wait above covers 4, so this waits out the rest before the
    // effects.
    push_waitmotion();
    for (int32_t i = 0; i <= b.others; ++i) {
      push_effect(i, b.others);
      recoil(b, b.target(i));
      // They carry on past the targets. The 7 vertical ticks count as motion even when there is no
      // height to cover, so the wait below lasts 7 ticks although x is done after 5.
      push_moveto(sprite_of(i), b.hero ? -50 : 320, b.y0(i), 5, 7);
    }
    push_waitmotion();
    hide_and_recover_each(b);
    push_wait(3);
  }
}

// Eight sprites close in from a ring on a single target, where the pattern for several targets
// lets one sprite circle each of them.
void pattern_circle_one(const Build& b, int32_t hits) {
  static constexpr std::array<std::array<int32_t, 2>, 8> offsets{
      {{0, -50}, {30, -30}, {50, 0}, {30, 30}, {0, 50}, {-30, 30}, {-50, 0}, {-30, -30}}};
  approach(b);
  const int32_t cx = b.tx(0);
  const int32_t cy = b.y0(0);
  for (int32_t hit = 0; hit < hits; ++hit) {
    for (int32_t k = 0; k < 8; ++k) push_place(sprite_of(k), cx + offsets[k][0], cy + offsets[k][1], b.f);
    swing(b);
    for (int32_t k = 0; k < 8; ++k) {
      push_show(sprite_of(k));
      push_moveto(sprite_of(k), cx, cy, 4, 4);
    }
    sound(b);
    // Twice the 4 ticks of the flight, so the sprites rest on the target before the effect.
    push_wait(8);
    push_hide(WEAPON_SLOT);
    push_frame(b.a, 0);
    push_effect(0, b.others);
    recoil(b, b.target(0));
    push_wait(3);
    for (int32_t k = 0; k < 8; ++k) push_hide(sprite_of(k));
    recover(b, b.target(0));
    push_wait(3);
  }
}

void pattern_wave(const Build& b, int32_t hits) {
  const int32_t y0 = b.y0(0);
  // With a single target, unless the target setting is 1, the sprites fly in line at its height;
  // otherwise they spread down the screen 15 pixels apart.
  const bool row = b.others == 0 && attack_word(b.attack, ATKW_TARGET_SETTING) != 1;
  approach(b);
  for (int32_t hit = 0; hit < hits; ++hit) {
    for (int32_t i = 0; i < ATTACK_SPRITES; ++i) push_place(sprite_of(i), b.hero ? 320 : -50, row ? y0 : 15 * i, b.f);
    swing(b);
    sound(b);
    for (int32_t i = 0; i < ATTACK_SPRITES; ++i) {
      push_show(sprite_of(i));
      // 16 steps of 24 are 384 pixels: from 320 to -64, or from -50 to 334, past the far side
      // either way. One tick between launches strings the sprites out.
      push_motion(sprite_of(i), b.hero ? -24 : 24, 0, 16, 0);
      push_wait(1);
    }
    push_wait(15);
    push_hide(WEAPON_SLOT);
    push_frame(b.a, 0);
    effect_and_recoil_each(b);
    // The last sprites are still under way when the effects run; hiding them must wait until they
    // are gone.
    push_waitmotion();
    for (int32_t i = 0; i < ATTACK_SPRITES; ++i) push_hide(sprite_of(i));
    for (int32_t i = 0; i <= b.others; ++i) recover(b, b.target(i));
    push_wait(2);
  }
}

// Writes the whole script for one pattern. An unknown pattern pushes not even an end opcode, and
// the player then treats the empty script as ended.
void write_pattern(const Build& b, int32_t pattern, int32_t hits) {
  switch (pattern) {
    case PAT_NONE: pattern_none(b, hits); break;
    case PAT_NORMAL:
    case PAT_DROP:
    case PAT_SCATTER: pattern_normal(b, pattern, hits); break;
    case PAT_CIRCLE:
      // The ring of eight serves one target; for more, each gets its own circling sprite.
      if (b.others >= 1) {
        pattern_normal(b, pattern, hits);
      } else {
        pattern_circle_one(b, hits);
      }
      break;
    case PAT_SEQUENCE: pattern_sequence(b, hits); break;
    case PAT_PROJECTILE:
    case PAT_REVERSE:
    case PAT_METEOR: pattern_projectile(b, pattern, hits); break;
    case PAT_DRIVEBY: pattern_driveby(b, hits); break;
    case PAT_WAVE: pattern_wave(b, hits); break;
    default: return;  // nothing: the attack ends at once
  }
  return_home(b);
  // The sequence pattern resets each target in recover() as it goes, and the pattern without
  // sprites has no recoil to undo.
  if (pattern != PAT_SEQUENCE && pattern != PAT_NONE)
    for (int32_t i = 0; i <= b.others; ++i) push_frame(b.target(i), 0);
  push_end();
}

void load_attack_sprites(BattleState& state) {
  const AttackRecord& attack = state.attack;
  const int32_t picture = attack_word(attack, ATKW_PICTURE);
  for (int32_t s = FIRST_ATTACK_SPRITE; s < WEAPON_SLOT; ++s) {
    CombatantSlot& slot = state.slots[s];
    slot.restframe = 0;
    // Clears the height that a falling pattern of an earlier attack may have left.
    slot.z = 0;
    slot.frames = 3;
    slot.frame = 0;
    // Fetch before releasing, so that the shared set stays in the cache.
    SpriteFrame* sprite = spritesetfetch(game_lump("pt6"), picture, 3, 50, 50);
    SpritePalette* palette = spritepalfetch(game_lump("pal"), attack_word(attack, ATKW_PALETTE), 6, picture);
    // The pointers are null until a first set has been loaded. Each slot fetches and releases for
    // itself, although all show the same picture.
    if (slot.sprite != nullptr) spriterelease(slot.sprite);
    if (slot.palette != nullptr) spritepalrelease(slot.palette);
    slot.sprite = sprite;
    slot.palette = palette;
    if (spritevalid(sprite) == 0) debuglogline("Failed to load attack sprites (#" + std::to_string(s) + ")");
    if (palette == nullptr) debuglogline("Failed to load palette (#" + std::to_string(s) + ")");
  }
}

// Called for heroes alone, since stats is indexed by party slot.
void load_weapon(BattleState& state, int32_t a) {
  CombatantSlot& slot = state.slots[WEAPON_SLOT];
  slot.frames = 2;
  // For this statistic the current value holds the picture and the maximum holds the palette, not
  // two levels of one number.
  const int32_t picture = stats[a][STAT_CUR][STAT_WEAPON_PIC];
  SpriteFrame* sprite = spritesetfetch(game_lump("pt5"), picture, 2, 24, 24);
  SpritePalette* palette = spritepalfetch(game_lump("pal"), stats[a][STAT_MAX][STAT_WEAPON_PIC], 5, picture);
  if (slot.sprite != nullptr) spriterelease(slot.sprite);
  if (slot.palette != nullptr) spritepalrelease(slot.palette);
  slot.sprite = sprite;
  slot.palette = palette;
  if (spritevalid(sprite) == 0)
    debuglogline("Could not load weapon sprite: " + lumpprefix + ".pt5#" + std::to_string(picture));
  if (palette == nullptr) debuglogline("Failed to load palette (#24)");
  slot.frame = 0;
}

// Fallen targets leave the list (unless the attack may target the fallen);
// the rest close up in order. Returns the number of targets.
int32_t clean_targets(CombatantSlot& attacker, const std::array<CombatantSlot, BATTLE_SLOTS>& slots,
                      const AttackRecord& attack) {
  const int32_t cls = attack_word(attack, ATKW_TARGET_CLASS);
  const bool fallen_ok = cls == 4 || cls == 10;
  // Clears what an earlier attack noted about its targets.
  attacker.maybedead.fill(0);
  std::array<int32_t, TARGET_ENTRIES> kept;
  kept.fill(-1);
  int32_t n = 0;
  // The last entry is left out, so the list keeps at least one -1 at its end.
  for (int32_t i = 0; i < TARGET_ENTRIES - 1; ++i) {
    const int32_t t = attacker.targets[i];
    if (!combatant_ok(t)) continue;
    // Fallen means no longer visible; HP is not asked. With targets 6, 7, 9 and 7 hidden, the list
    // becomes 6, 9 and the result is 2.
    if (slots[t].visible == 0 && !fallen_ok) continue;
    kept[n++] = t;
  }
  attacker.targets = kept;
  attacker.targeted.fill(0);
  return n;
}

// Gives every attack sprite its cycle, each picture lasting two ticks. The unused rest is -1, at
// which animate_slots() starts over. Random cycles also get the forward list, but animate_slots()
// draws their frames itself.
void set_frame_cycles(BattleState& state) {
  static constexpr std::array<int32_t, 6> forward{0, 0, 1, 1, 2, 2};
  static constexpr std::array<int32_t, 6> backward{2, 2, 1, 1, 0, 0};
  static constexpr std::array<int32_t, 8> bounce{0, 0, 1, 1, 2, 2, 1, 1};
  const int32_t cycle = attack_word(state.attack, ATKW_FRAME_CYCLE);
  std::span<const int32_t> frames = cycle == 1 ? std::span<const int32_t>(backward)
                                    : cycle == 2 ? std::span<const int32_t>(bounce)
                                                 : std::span<const int32_t>(forward);
  for (int32_t i = 0; i < ATTACK_SPRITES; ++i) {
    state.seqcounter[i] = 0;
    auto& seq = state.frameseq[i];
    seq.fill(-1);
    std::copy(frames.begin(), frames.end(), seq.begin());
  }
}

void set_caption(BattleState& state) {
  const AttackRecord& attack = state.attack;
  const int32_t ticks = attack_word(attack, ATKW_CAPTION_TICKS);
  // Negative ticks or an empty text mean no new caption.
  if (ticks < 0 || attack_word(attack, ATKW_CAPTION_LEN) == 0) return;
  const int32_t delay = attack_word(attack, ATKW_CAPTION_DELAY);
  state.caption.text = getpackedtext(attack, ATKW_CAPTION_LEN, CAPTION_MAX);
  state.caption.delay = delay;
  // The timer includes the delay: delay 5 and 20 ticks give 25. The sum is made in 64 bits and
  // then limited.
  state.caption.timer = saturate32(int64_t{delay} + (ticks == 0 ? CAPTION_WHOLE_ATTACK : ticks));
}

}  // namespace

// The checks come first and the script last, so a cancelled attack leaves no words on the stack.
// Success is marked by animphase 1, cancelling by curattack -1.
void build_attack(BattleState& state) {
  FightState& turn = state.turn;
  const int32_t a = turn.actor;
  state.others = 0;
  if (!combatant_ok(a)) {
    debuglogline("build_attack: bad attacker slot " + std::to_string(a));
    turn.curattack = -1;
    return;
  }
  CombatantSlot& attacker = state.slots[a];
  // A cancelled attack spends neither its item nor its level-MP charge.
  auto cancel = [&] {
    turn.curattack = -1;
    release_action_charges(state, a);
  };
  // The range is tested first, so that a slot beyond the inventory is never used as an index.
  if (attacker.iteminuse >= 0 && (attacker.iteminuse >= INVENTORY_SLOTS || inventory[attacker.iteminuse].used == 0)) {
    // The last one went to an earlier use: this one is cancelled, and nothing is owed.
    cancel();
    return;
  }
  state.attack = battle_attack(state, turn.curattack);
  const AttackRecord& attack = state.attack;
  // Asks again, at the moment of acting, whether the attacker can pay.
  if (attack_bit2(attack, BIT2_RECHECK_COSTS) && attack_usable(attack, a, SPELLKIND_MP, 0, state.cstats) == 0) {
    cancel();
    return;
  }
  load_attack_sprites(state);
  // Makes the first effect step pay the costs, and no later one.
  state.costspending = 1;
  const int32_t mirror = slot_is_enemy(a) != 0 ? 1 : 0;
  const int32_t targets = clean_targets(attacker, state.slots, attack);
  state.others = targets - 1;
  // These flags are -1 for yes and 0 for no. An attack with element bits 5 and 7 sets elements 0
  // and 2 to -1 and nonelemental to 0.
  turn.nonelemental = -1;
  for (int32_t c = 0; c < ELEMENTS; ++c) {
    turn.elements[c] = attack_bit(attack, BIT_ELEMENT + c) ? -1 : 0;
    if (turn.elements[c] != 0) turn.nonelemental = 0;
  }
  // No target was left after cleaning.
  if (state.others == -1) {
    cancel();
    return;
  }
  const bool hero = slot_is_hero(a) != 0;
  if (hero) load_weapon(state, a);

  int64_t hits = attack_word(attack, ATKW_HITS);
  // Adds 0 up to the extra hits: a statistic of 3 adds 0 to 3. The + 1 is done in 64 bits so the
  // largest value cannot overflow.
  if (!attack_bit(attack, BIT_EXACT_HITS))
    hits += random_below(saturate32(int64_t{state.cstats[a].cur[CSTAT_EXTRA_HITS]} + 1));
  // With 0 hits the script has no effect step, so nothing is paid and end_of_attack() releases the
  // charges.
  hits = std::clamp<int64_t>(hits, 0, ATTACK_HITS_CAP);

  // Filled by position, so the values must keep the order of the members of Build.
  const Build b{state,
                attack,
                a,
                hero,
                attack_word(attack, ATKW_ANIMATION),
                state.others,
                attack_bit(attack, BIT_NEVER_MIRROR) ? 0 : mirror,
                hero ? -50 : 50,
                attacker.x,
                attacker.y};
  write_pattern(b, attack_word(attack, ATKW_PATTERN), static_cast<int32_t>(hits));
  set_frame_cycles(state);
  set_caption(state);
  // Goes down to scriptbase only; words below it belong to others and stay.
  reverse_bstack(state.scriptbase);
  // curattack becomes -1 when the script ends, but the end check still needs to know which attack
  // it was.
  turn.lastattack = turn.curattack;
  state.animphase = 1;
}

// Reads the definition anew at each call. A frame or yflag outside 0 and 1 gives 0; frame 1 with
// yflag 1 reads entry 3.
int32_t hero_hand_point(int32_t heroid, int32_t frame, int32_t yflag) {
  if (frame < 0 || frame > 1 || yflag < 0 || yflag > 1) return 0;
  HeroDef hero;
  read_hero_def(hero, heroid);
  return hero.hand_points[2 * frame + yflag];
}

// Frame 1 with yflag 1 reads word 81 of the item, the last of its four handle words.
int32_t item_handle_point(int32_t itemid, int32_t frame, int32_t yflag) {
  if (itemid < 0 || frame < 0 || frame > 1 || yflag < 0 || yflag > 1) return 0;
  ItemRecord item;
  loaditemdata(item, itemid);
  return item[ITEM_HANDLE_POINTS + 2 * frame + yflag];
}
