/*
 * Checks how a text box opens, shows its lines, applies its effects and closes, and how insert
 * codes and box heights are worked out. The first two tests call the helpers directly; the others
 * turn TextBox values into stored words, load them as game data and open them by number. Opening
 * may redirect to another box or a script, drawing reveals the lines, and finishing applies the
 * effects and may open the next box of a chain. Tags, party, money, controls and the active box
 * are globals, so each test sets the ones it depends on before it opens a box.
 */
#include <gtest/gtest.h>

#include "engine/input.h"
#include "explore/npcuse.h"
#include "explore/textboxplay.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "tests/game/playfixture.h"
#include "tests/harness/logcheck.h"

namespace {

// Blanks the box first, so fields that a test does not set hold the blank values. The lines go in
// from index 0 without a bounds check, so a caller must not pass more than box.text holds.
TextBox boxwithlines(std::initializer_list<const char*> lines, int32_t shrink = -1) {
  TextBox box;
  BlankTextBox(box);
  size_t i = 0;
  for (const char* line : lines) box.text[i++] = line;
  box.shrink = shrink;
  return box;
}

TEST(TextCodes, EachCodeAndItsBounds) {
  // The tables hold hero id + 1, with 0 for an empty slot. They are globals that outlive the test,
  // so it clears them here and again at the end.
  heroes.fill(0);
  names.fill("");
  heroes[0] = 3;  // hero id 2 in slot 0
  names[0] = "Ann";
  heroes[2] = 5;  // hero id 4 in slot 2: rank 1 of the active party
  names[2] = "Bo";
  global[0] = 17;
  global[4095] = -3;
  scriptstrings[31].text = "end";
  struct Case {
    const char* text;
    const char* expected;
  };
  // A well-formed code whose number finds nothing mostly gives an empty text, as with S32 or
  // V4096, but P40 stays as written. An unknown letter, a missing or signed number or a missing
  // brace also leaves the text alone. P counts party slots and C counts filled slots, so Bo is P2
  // but C1.
  const Case cases[] = {
      {"Hi ${H2}!", "Hi Ann!"},
      {"${H9}.", "."},  // nobody with that id
      {"${h4}", "Bo"},  // the letter in either case
      {"${P0}${P2}", "AnnBo"},  // back to back
      {"${P1}|", "|"},
      {"${P40}", "${P40}"},
      {"${C0}/${C1}/${C2}", "Ann/Bo/"},
      {"${V0}", "17"},
      {"${V4095}", "-3"},
      {"${V4096}", ""},
      {"${S31}", "end"},
      {"${S32}", ""},
      {"${Hx}", "${Hx}"},
      {"${H-1}", "${H-1}"},
      {"${H00}", ""},  // zeros only is the number 0: nobody has hero id 0 here
      {"${Q1}", "${Q1}"},
      {"${H}", "${H}"},
      {"${H2", "${H2"},
      {"no codes", "no codes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    explore::expandtextcodes(text, 0);
    EXPECT_EQ(text, c.expected);
  }
  // Taken after the table, whose S32 is also out of range, so only the call below can supply the
  // log line.
  const size_t mark = debuglog_mark();
  std::string text = "${S40}";
  explore::expandtextcodes(text, 0);
  EXPECT_TRUE(logged_containing_since(mark, "${S#} text box insert"));
  text = "Hello ${P0} and ${P2}";
  // The limit applies to the expanded text: "Hello Ann and Bo" cut to 8 characters is "Hello An".
  // The calls with 0 above are not cut.
  explore::expandtextcodes(text, 8);
  EXPECT_EQ(text, "Hello An");
  heroes.fill(0);
  names.fill("");
}

TEST(TextBoxHeight, ByShrinkAndByTheLastLine) {
  struct Case {
    TextBox box;
    int32_t height;
  };
  // A shrink of -1 takes the height from the last line with text: the blank line between "a" and
  // "c" still counts, giving 40. A shrink of 0 or more takes 4 pixels a step off 88, so 5 gives 88
  // - 20 = 68. A box without text also gets 88.
  const Case cases[] = {
      {boxwithlines({}), 88},
      {boxwithlines({"a"}), 16},
      {boxwithlines({"a", "b"}), 32},
      {boxwithlines({"a", "", "c"}), 40},
      {boxwithlines({"", "  ", "", "", "", "", "", "h"}), 90},
      {boxwithlines({"a"}, 0), 88},
      {boxwithlines({"a"}, 5), 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(textbox_box_height(c.box), c.height);
  }
}

class TextBoxPlay : public PlayFixture {
 protected:
  // Box 1 says hello (the default game); further boxes as given.
  void loadwith(std::vector<fixture::TextBoxSpec> extra, std::function<void(fixture::GameSpec&)> change = {}) {
    fixture::GameSpec desc = fixture::default_game();
    // The default game already has box 1, so the first extra box is number 2, the next 3, and so
    // on.
    for (auto& box : extra) desc.textboxes.push_back(box);
    // Runs after the boxes are added and before the game is loaded, so a test can still alter any
    // part of the description. The default is an empty function, which must not be called.
    if (change) change(desc);
    loadgame(desc);
    startplay();
    explore::clear_textbox_view();
  }

  static void reveal() {
    // Seven draws, one line each, are what textbox_fully_shown needs before it returns true.
    for (int32_t i = 0; i < 7; ++i) explore::draw_text_box();
  }
};

// Condition words as the stored record places them (see TextBox in gamedata/textboxes.h).
fixture::TextBoxSpec storedbox(const TextBox& box) {
  // A stored word is two bytes, hence half the record's byte size. The array starts at zero, and
  // only nonzero words are passed on below.
  std::array<int32_t, TEXTBOX_RECORD_BYTES / 2> words{};
  textbox_to_words(box, words);
  fixture::TextBoxSpec desc;
  desc.lines = box.text;
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] != 0) desc.words[static_cast<int>(i)] = words[i];
  return desc;
}

TEST_F(TextBoxPlay, OpensRevealsALineATickAndCloses) {
  loadwith({});
  int32_t box = 1;
  explore::opentextbox(box);
  EXPECT_TRUE(explore::textbox_up());
  EXPECT_EQ(activetextbox.box.text[0], "Hello!");
  for (int32_t frame = 1; frame <= 7; ++frame) {
    EXPECT_FALSE(explore::textbox_fully_shown());
    explore::draw_text_box();
    EXPECT_EQ(activetextbox.linesrevealed, frame);
  }
  EXPECT_TRUE(explore::textbox_fully_shown());
  // 2 is a new key press. finishtextbox must use it up, or the same press would still be there for
  // whatever reads the controls next.
  controls[CTL_USE] = 2;
  explore::finishtextbox();
  EXPECT_FALSE(explore::textbox_up());
  EXPECT_EQ(activetextbox.id, -1);
  EXPECT_EQ(controls[CTL_USE], 0);  // the closing press does nothing else
}

TEST_F(TextBoxPlay, InsteadRedirectsAndALoopStops) {
  TextBox two = boxwithlines({"two"});
  two.instead_tag = -1;  // always
  two.instead = 3;
  TextBox three = boxwithlines({"three"});
  three.instead_tag = -1;
  three.instead = 2;
  loadwith({storedbox(two), storedbox(three)});
  const size_t mark = debuglog_mark();
  // opentextbox writes the number of the box it really shows back into its argument. Box 2 leads
  // to 3, and 3 leads to 2, which the chain has already visited, so it stops at 3.
  int32_t box = 2;
  explore::opentextbox(box);
  EXPECT_EQ(box, 3);
  EXPECT_EQ(activetextbox.id, 3);
  EXPECT_EQ(activetextbox.box.text[0], "three");
  EXPECT_TRUE(logged_containing_since(mark, "leads back into its own chain"));
}

TEST_F(TextBoxPlay, AfterEffectsRunInOrderAndTheChainKeepsItsNpc) {
  // Box 2: a choice whose tag 5 enables every later effect, then box 3.
  TextBox two = boxwithlines({"Pick"});
  two.choice_enabled = -1;
  two.choice = {"Yes", "No"};
  // The chosen tag is applied before the other conditions are tested. The first choice turns tag 5
  // on, which lets the money, item and after effects below run; the second turns it off.
  two.choice_tag = {5, -5};
  two.money_tag = 5;
  two.money = -500;
  two.item_tag = 5;
  two.item = 1;
  two.after_tag = 5;
  two.after = 3;
  TextBox three = boxwithlines({"Done"});
  three.money_tag = -1;
  three.money = 7;
  loadwith({storedbox(two), storedbox(three)}, [](fixture::GameSpec& desc) { desc.maps[0].npcdefs[0].facing = 1; });
  partymoney = 100;
  // The villager (instance 0) opened it and turned toward the party.
  explore::set_talked_to_npc(0);
  // Set by hand, because the box is opened directly here; closing the last box restores this
  // facing.
  activetextbox.oldfacing = 3;
  int32_t box = 2;
  explore::opentextbox(box);
  reveal();
  explore::finishtextbox();
  EXPECT_EQ(tag_is_on(5), 1);
  // 100 - 500 is held at 0. Box 3 is already open at this point, but its own 7 is added only when
  // it is finished.
  EXPECT_EQ(partymoney, 0);  // never below 0
  EXPECT_EQ(count_inventory_item(1), 1);
  EXPECT_EQ(activetextbox.id, 3);
  EXPECT_EQ(activetextbox.talkednpc, 0);
  EXPECT_EQ(npcl[0].dir, 2);  // turns back only when the chain ends
  reveal();
  explore::finishtextbox();
  EXPECT_EQ(partymoney, 7);
  EXPECT_FALSE(explore::textbox_up());
  EXPECT_EQ(npcl[0].dir, 3);
  EXPECT_EQ(activetextbox.talkednpc, -1);

  // The second choice clears the tag: nothing further happens.
  box = 2;
  explore::opentextbox(box);
  explore::set_textbox_choice(1);
  reveal();
  explore::finishtextbox();
  EXPECT_EQ(tag_is_on(5), 0);
  // Tag 5 was still on from the first round. Had it not been cleared before the effects ran, 7 -
  // 500 would have left 0 here.
  EXPECT_EQ(partymoney, 7);
  EXPECT_FALSE(explore::textbox_up());
}

TEST_F(TextBoxPlay, AnAlwaysAfterLoopStopsButAConditionalOneGoesOn) {
  TextBox two = boxwithlines({"two"});
  two.after_tag = -1;
  two.after = 3;
  TextBox three = boxwithlines({"three"});
  three.after_tag = -1;
  three.after = 2;
  TextBox four = boxwithlines({"again?"});  // repeats itself while tag 8 is on
  four.after_tag = 8;
  four.after = 4;
  loadwith({storedbox(two), storedbox(three), storedbox(four)});
  const size_t mark = debuglog_mark();
  int32_t box = 2;
  explore::opentextbox(box);
  // Finishing does not wait for the lines to be revealed, so no draws are needed.
  explore::finishtextbox();
  EXPECT_EQ(activetextbox.id, 3);
  explore::finishtextbox();
  EXPECT_FALSE(explore::textbox_up());
  EXPECT_TRUE(logged_containing_since(mark, "always leads back into its own chain"));

  // A loop that hangs on a tag can end when the tag changes, so it is allowed to repeat; only
  // links that hold unconditionally are cut.
  set_tag(8, 1);
  box = 4;
  explore::opentextbox(box);
  for (int32_t i = 0; i < 3; ++i) {
    explore::finishtextbox();
    EXPECT_EQ(activetextbox.id, 4);
  }
  set_tag(8, 0);
  explore::finishtextbox();
  EXPECT_FALSE(explore::textbox_up());
}

TEST_F(TextBoxPlay, MoneyStaysWithinItsLimits) {
  TextBox rich = boxwithlines({"Rich"});
  rich.money_tag = -1;
  rich.money = 32000;
  loadwith({storedbox(rich)});
  // Below, across and at the limit: 1999990000 + 32000 would be 2000022000 and is held at
  // 2000000000.
  for (int32_t start : {0, 1999990000, 2000000000}) {
    partymoney = start;
    int32_t box = 2;
    explore::opentextbox(box);
    explore::finishtextbox();
    EXPECT_EQ(partymoney, std::min<int64_t>(int64_t{start} + 32000, 2000000000));
  }
}

TEST_F(TextBoxPlay, PartyEffectsAddAndSwapHeroes) {
  TextBox add = boxwithlines({"Join"});
  add.hero_tag = -1;
  // The sign picks add or remove, and the size is the hero id + 1, so that hero 0 can be named.
  add.hero_addrem = 1;  // hero 0
  TextBox remove = boxwithlines({"Leave"});
  remove.hero_tag = -1;
  remove.hero_addrem = -1;
  loadwith({storedbox(add), storedbox(remove)});
  ASSERT_EQ(count_party_heroes(LAST_PARTY_SLOT), 1);
  int32_t box = 2;
  explore::opentextbox(box);
  explore::finishtextbox();
  EXPECT_EQ(count_party_heroes(LAST_PARTY_SLOT), 2);
  // Two heroes are present, so the first removal leaves one and the other two must change nothing.
  for (int32_t i = 0; i < 3; ++i) {
    box = 3;
    explore::opentextbox(box);
    explore::finishtextbox();
  }
  EXPECT_EQ(count_party_heroes(LAST_PARTY_SLOT), 1);  // the last hero never leaves
}

// Leaving a vehicle opens its dismount box before the ride is cleared: a box
// that sets a tag while the riding tag is on sets it.
TEST_F(TextBoxPlay, TheDismountBoxOpensWhileTheRideHoldsItsTag) {
  TextBox onfoot = boxwithlines({"On foot"});
  onfoot.settag_tag = 12;
  onfoot.settag1 = 20;
  loadwith({storedbox(onfoot)});
  veh.fill(0);
  veh[VEH_RIDING] = -1;
  veh[VEH_RIDING_TAG] = 12;
  veh[VEH_ON_DISMOUNT] = 2;
  veh[VEH_OLD_SPEED] = 3;
  set_tag(12, 1);
  explore::leavevehicle(2);
  EXPECT_TRUE(explore::textbox_up());
  EXPECT_EQ(activetextbox.id, 2);
  EXPECT_EQ(tag_is_on(20), 1) << "the box saw the ride";
  EXPECT_EQ(tag_is_on(12), 0);
  // The stored speed of 3 is not taken over as it is; the party gets 10.
  EXPECT_EQ(partyspeed[0], 10);
  EXPECT_EQ(veh, VehicleState{});
}

TEST_F(TextBoxPlay, AnInsteadScriptShowsNoBoxAndReleasesTheNpc) {
  TextBox script = boxwithlines({"never"});
  script.instead_tag = -1;
  script.instead = -5;
  loadwith({storedbox(script)});
  // A negative instead value runs a script, here number 5. The empty handler swallows the
  // resulting error message.
  scripterr_display = [](std::string_view) {};  // the game has no script 5
  explore::set_talked_to_npc(0);
  int32_t box = 2;
  explore::opentextbox(box);
  EXPECT_FALSE(explore::textbox_up());
  // No box is left whose closing could release the NPC, so opening has to do it.
  EXPECT_EQ(activetextbox.talkednpc, -1);
}

TEST_F(TextBoxPlay, AChoiceIsChosenByKeysAndTheClosingPressDoesNothingElse) {
  TextBox ask = boxwithlines({"Which?"});
  ask.choice_enabled = -1;
  ask.choice = {"This", "That"};
  ask.choice_tag = {6, 7};
  loadwith({storedbox(ask)});
  // The leader faces the villager, whose own box would open on a use press.
  trailx.fill(160);
  traily.fill(100);
  traildir.fill(0);
  int32_t box = 2;
  explore::opentextbox(box);
  // Seven ticks reveal the lines; the eighth is spare.
  for (int32_t tick = 0; tick < 8; ++tick) mainlooptick();
  ASSERT_TRUE(explore::textbox_fully_shown());
  sp.tap(SC_DOWN, sp.next_tick());
  mainlooptick();
  EXPECT_EQ(explore::textbox_choice(), 1);
  sp.tap(SC_SPACE, sp.next_tick());
  mainlooptick();
  EXPECT_EQ(tag_is_on(7), 1);
  EXPECT_EQ(tag_is_on(6), 0);
  EXPECT_FALSE(explore::textbox_up());
  // One more tick without a new press: a use press that had leaked through would open the
  // villager's box now.
  mainlooptick();
  EXPECT_FALSE(explore::textbox_up()) << "the closing press also used the NPC ahead";
}

}  // namespace
