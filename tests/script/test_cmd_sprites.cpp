// Sprite commands: loading and replacing each sprite type by number, placing,
// showing, framing, flipping, cloning and freeing sprite slices, and what a
// bad handle or number does.
#include "slice_fixture.h"

namespace {

// Sprites are loaded by scripts after gen has been given the last valid number for their type,
// because the load and replace commands take their limit from there. What the script reads back
// through commands is checked in global[], and what it left behind is checked on the slice and its
// sprite data. A load that fails uses up no handle, so the first sprite that loads in a body gets
// the next free number.
class SpriteCommandTest : public SliceScriptTest {
 protected:
  // Gives the handle's lookup straight to SpriteData, so use it for a handle that should still be
  // alive.
  const SpriteSliceInfo* sprite(int32_t handle) { return SpriteData(slice_from_handle(handle)); }
};

// Every sprite type: its load and replace commands check the number against
// the type's own last sprite number.
TEST_F(SpriteCommandTest, LoadAndReplaceCheckTheNumberOfTheirType) {
  struct Pair {
    // genword is the index in gen of the type's last sprite number.
    int32_t load, replace, type, genword;
  };
  const Pair pairs[] = {
      {322, 327, SPRITE_HERO, GEN_LAST_HERO_PICTURE},         {333, 334, SPRITE_SMALL_ENEMY, GEN_LAST_SMALL_ENEMY},
      {335, 336, SPRITE_MEDIUM_ENEMY, GEN_LAST_MEDIUM_ENEMY}, {337, 338, SPRITE_LARGE_ENEMY, GEN_LAST_LARGE_ENEMY},
      {329, 330, SPRITE_WALKABOUT, GEN_LAST_WALKABOUT},       {331, 332, SPRITE_WEAPON, GEN_LAST_WEAPON},
      {339, 340, SPRITE_ATTACK, GEN_LAST_ATTACK_PICTURE},     {341, 342, SPRITE_BOX_BORDER, GEN_LAST_BOX_BORDER},
      {343, 344, SPRITE_PORTRAIT, GEN_LAST_PORTRAIT},
  };
  for (const Pair& p : pairs) {
    const std::string name = sprite_type_info(p.type)->name;
    SCOPED_TRACE(name);
    SetUp();
    // With 3 as the last number, 3 is the highest that loads and 4 the first that is refused. It
    // has to be set after SetUp and before the script runs.
    gen[p.genword] = 3;
    const std::string load = std::to_string(p.load), replace = std::to_string(p.replace);
    run_body("(:= &g0 (cmd " + load + " 4 0)) (:= &g1 (cmd " + load + " 3 6)) (cmd " + replace +
             " g1 4 1) (cmd " + replace + " g1 2 -1)");
    EXPECT_EQ(global[0], 0);
    EXPECT_TRUE(logged("load_sprite_plotslice/" + name + ": invalid sprite number 4"));
    // Handle 1 belongs to the second load, since the refused first one returned 0.
    ASSERT_EQ(global[1], 1);
    EXPECT_TRUE(logged("change_sprite_plotslice/" + name + ": invalid sprite number 4"));
    const SpriteSliceInfo* dat = sprite(1);
    ASSERT_NE(dat, nullptr);
    EXPECT_EQ(dat->spritetype, p.type);
    EXPECT_EQ(dat->record, 2) << "only the replace in range took effect";
    // The load set palette 6, and the accepted replace put -1 in its place.
    EXPECT_EQ(dat->pal, -1);
    TearDown();
  }
}

TEST_F(SpriteCommandTest, SettersAndGetters) {
  gen[GEN_LAST_HERO_PICTURE] = 9;
  run_body(
      "(:= &g0 (cmd 322 7 5)) (cmd 324 g0 30 -40) (cmd 325 g0 0) (cmd 326 g0 8) (cmd 328 g0 3)"
      "(:= &g1 (cmd 346 g0)) (:= &g2 (cmd 347 g0)) (:= &g3 (cmd 412 g0)) (:= &g4 (cmd 413 g0))"
      "(:= &g5 (cmd 414 g0)) (cmd 328 g0 8) (:= &g6 (cmd 346 g0))");
  ASSERT_EQ(global[0], 1);
  const Slice* sl = slice_from_handle(1);
  EXPECT_EQ(sl->x, 30);
  EXPECT_EQ(sl->y, -40);
  EXPECT_EQ(sl->visible, 0);
  EXPECT_EQ(global[1], 3) << "frame";
  EXPECT_EQ(global[2], 8) << "hero sprites have 8 frames";
  EXPECT_EQ(global[3], SPRITE_HERO);
  EXPECT_EQ(global[4], 7);
  EXPECT_EQ(global[5], 8) << "palette";
  // With 8 frames the valid ones are 0 to 7, so the request for 8 leaves frame 3 showing.
  EXPECT_EQ(global[6], 3) << "a frame beyond the frame count is refused";
}

TEST_F(SpriteCommandTest, FlipResetsThePaletteAndCloneCopiesFrameAndFlips) {
  gen[GEN_LAST_WALKABOUT] = 9;
  run_body(
      "(:= &g0 (cmd 329 4 5)) (cmd 328 g0 2) (cmd 388 g0 7) (:= &g1 (cmd 414 g0))"
      "(:= &g2 (cmd 390 g0)) (:= &g3 (cmd 391 g0)) (:= &g4 (cmd 345 g0))"
      "(cmd 389 g0 1) (cmd 388 g0 0) (:= &g5 (cmd 390 g0)) (:= &g6 (cmd 391 g0))");
  // The sprite was loaded with palette 5, which the flip drops.
  EXPECT_EQ(global[1], -1) << "flipping shows the default palette";
  // The script passed 7 as the flag and reads back 1.
  EXPECT_EQ(global[2], 1);
  EXPECT_EQ(global[3], 0);
  ASSERT_EQ(global[4], 2) << "the clone has its own handle";
  const SpriteSliceInfo* clone = sprite(2);
  EXPECT_EQ(clone->record, 4);
  EXPECT_EQ(clone->frame, 2);
  // The clone was made while only the horizontal flip was on. The original's flips are swapped
  // afterwards, and the clone must not follow them.
  EXPECT_NE(clone->flipHoriz, 0);
  EXPECT_EQ(clone->flipVert, 0);
  EXPECT_EQ(global[5], 0);
  EXPECT_EQ(global[6], 1);
}

TEST_F(SpriteCommandTest, FreeSpriteFreesOnlySprites) {
  gen[GEN_LAST_WALKABOUT] = 1;
  run_body(
      "(:= &g0 (cmd 370 10 10 -1)) (cmd 323 g0) (:= &g1 (cmd 329 1 -1)) (cmd 323 g1)"
      "(cmd 324 g1 5 5) (:= &g2 (cmd 412 g0)) (:= &g3 (cmd 371 g0))");
  // The refusal names the slice's real type, and the rectangle keeps its handle for the two reads
  // at the end of the script.
  EXPECT_TRUE(logged("free sprite: slice 1 is a Rectangle"));
  EXPECT_EQ(global[3], 1) << "the rectangle stays";
  EXPECT_EQ(slice_from_handle(2), nullptr);
  // The handle of a freed sprite is still recognised as one that was in use, so the message
  // differs from the one for a wrong type.
  EXPECT_TRUE(logged("place sprite: slice handle 2 has already been deleted"));
  EXPECT_EQ(global[2], 0);
  EXPECT_TRUE(logged("get sprite type: slice handle 1 is not a sprite"));
}

}  // namespace
