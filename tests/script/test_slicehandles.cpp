// Script slice handles: how handles are given out and freed, the checks run
// on a handle before a command touches its slice, and the making and
// changing of sprite and rectangle slices for scripts.
#include "slice_fixture.h"

namespace {

// The tests make slices below scriptlayer and address them as scripts do, through integer handles
// that start at 1, with 0 for no slice. Refusals are checked twice over: by the result of the call
// and by the line it logs.
class SliceHandleTest : public SliceScriptTest {};

// The table starts with 64 entries and never shrinks, so an earlier test in
// the same process may have left it larger: the test fills whatever it holds.
TEST_F(SliceHandleTest, HandlesGrowAndFreedEntriesAreReused) {
  const int32_t size = slice_handle_count();
  ASSERT_GE(size, 64);
  std::vector<Slice*> made;
  // One slice more than the table has entries, so the last handle forces it to grow. Handles start
  // at 1, which puts the slice with handle h at made[h - 1].
  for (int32_t i = 1; i <= size + 1; ++i) {
    made.push_back(NewSliceByType(SL_CONTAINER, scriptlayer));
    ASSERT_EQ(new_slice_handle(made.back()), i);
  }
  // The table grew by exactly the one entry that was needed.
  EXPECT_EQ(slice_handle_count(), size + 1);
  EXPECT_EQ(slice_handle_of(made[10]), 11) << "an existing handle is found, not a new one made";
  EXPECT_EQ(slice_handle_of(nullptr), 0);

  // Deleting a slice (and with it its children) frees their handles.
  Slice* child = NewSliceByType(SL_CONTAINER, made[2]);
  // The child has no handle yet, so asking for one creates it, at the first number after those in
  // use.
  EXPECT_EQ(slice_handle_of(child), size + 2);
  // made[2] is the slice with handle 3. Its child goes with it, so entries 3 and size + 2 both
  // become free, and made[2] must not be used after this line.
  DestroySlice(made[2]);
  EXPECT_EQ(slice_from_handle(3), nullptr);
  EXPECT_EQ(slice_from_handle(size + 2), nullptr);
  Slice* next = NewSliceByType(SL_CONTAINER, scriptlayer);
  // Of the two free entries the lower one is given out first.
  EXPECT_EQ(new_slice_handle(next), 3);

  clear_slice_handle_table();
  EXPECT_EQ(slice_from_handle(1), nullptr);
  EXPECT_EQ(slice_handle_count(), size + 2) << "the table keeps its size";
}

TEST_F(SliceHandleTest, ChecksLogWhatIsWrongWithTheHandle) {
  Slice* rect = MakeRectangleSlice(scriptlayer, RectangleSliceInfo{});
  Slice* box = NewSliceByType(SL_CONTAINER, scriptlayer);
  Slice* text = MakeTextSlice(scriptlayer, TextSliceInfo{});
  const int32_t hrect = new_slice_handle(rect);  // 1
  const int32_t hbox = new_slice_handle(box);    // 2
  const int32_t htext = new_slice_handle(text);  // 3
  Slice* gone = NewSliceByType(SL_CONTAINER, scriptlayer);
  const int32_t hgone = new_slice_handle(gone);  // 4
  // Nothing may ask for a new handle between here and the checks: entry 4 is free again and would
  // be reused, and the "already been deleted" case would find a live slice.
  DestroySlice(gone);
  // A rectangle that fills its parent can be resized only if the caller asks for filling to be
  // ignored, which is the third argument of check_resizable_handle.
  rect->fill = -1;

  struct Case {
    int32_t result;
    std::string line;  // "" when nothing is logged
  };
  // The checks run while this list is being built, from top to bottom. The loop below only looks
  // at their stored results and at the log. The text slice is refused even with filling ignored,
  // because its type is the obstacle.
  const std::vector<Case> cases = {
      {check_slice_handle(0, "ctx"), "ctx: invalid slice handle 0"},
      {check_slice_handle(100000, "ctx"), "ctx: invalid slice handle 100000"},
      {check_slice_handle(-7, "ctx"), "ctx: invalid slice handle -7"},
      {check_slice_handle(hgone, "ctx"), "ctx: slice handle 4 has already been deleted"},
      {check_sprite_handle(hrect, "ctx"), "ctx: slice handle 1 is not a sprite"},
      {check_rect_handle(hbox, "ctx"), "ctx: slice handle 2 is not a rect"},
      {check_resizable_handle(hrect, "ctx", false), "ctx: slice handle 1 cannot be resized while filling parent"},
      {check_resizable_handle(htext, "ctx", true), "ctx: slice handle 3 is not resizeable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0) << c.line;
    EXPECT_TRUE(logged(c.line)) << c.line;
  }
  // Taken after the failing checks have logged their lines, so an unchanged mark shows that the
  // four valid calls added none.
  const size_t before = debuglog_mark();
  EXPECT_EQ(check_slice_handle(hrect, "ctx"), -1);
  EXPECT_EQ(check_rect_handle(hrect, "ctx"), -1);
  EXPECT_EQ(check_resizable_handle(hrect, "ctx", true), -1) << "filling is allowed when ignored";
  EXPECT_EQ(check_resizable_handle(hbox, "ctx", false), -1);
  EXPECT_EQ(debuglog_mark(), before) << "valid handles log nothing";
}

TEST_F(SliceHandleTest, SpriteSlicesAreMadeOnlyForNumbersInRange) {
  // The limit is the last valid number, so 5 can be loaded and 6 can't.
  gen[GEN_LAST_WALKABOUT] = 5;
  const int32_t before = children_of(scriptlayer);
  EXPECT_EQ(load_sprite_plotslice(SPRITE_WALKABOUT, 6, 2), 0);
  EXPECT_TRUE(logged("load_sprite_plotslice/Walkabout: invalid sprite number 6"));
  EXPECT_EQ(children_of(scriptlayer), before) << "no slice is made";

  const int32_t handle = load_sprite_plotslice(SPRITE_WALKABOUT, 5, 2);
  // The refused load above used up no handle, so this is still the first one.
  ASSERT_EQ(handle, 1);
  Slice* sl = slice_from_handle(handle);
  EXPECT_EQ(sl->parent, scriptlayer);
  const SpriteSliceInfo* dat = SpriteData(sl);
  ASSERT_NE(dat, nullptr);
  EXPECT_EQ(dat->spritetype, SPRITE_WALKABOUT);
  EXPECT_EQ(dat->record, 5);
  EXPECT_EQ(dat->pal, 2);
  EXPECT_EQ(sl->width, 20) << "sized by its sprite type";

  // Sprite number 9 is out of range while the palette 3 is a new value. The palette must stay 2,
  // which shows that the number is checked before anything is written.
  change_sprite_plotslice(handle, SPRITE_WALKABOUT, 9, 3, 1, -1, -2);
  EXPECT_TRUE(logged("change_sprite_plotslice/Walkabout: invalid sprite number 9"));
  EXPECT_EQ(dat->record, 5) << "a refused change changes nothing";
  EXPECT_EQ(dat->pal, 2);
  change_sprite_plotslice(handle, SPRITE_WALKABOUT, 4, 3, 1, -1, -2);
  EXPECT_EQ(dat->record, 4);
  EXPECT_EQ(dat->pal, 3);
  EXPECT_EQ(dat->frame, 1);
  EXPECT_NE(dat->flipHoriz, 0);
  // The -1 switched the horizontal flip on, but the -2 passed for the vertical one leaves it off.
  EXPECT_EQ(dat->flipVert, 0);
}

TEST_F(SliceHandleTest, RectangleChangesNeedARectangle) {
  const int32_t hbox = new_slice_handle(NewSliceByType(SL_CONTAINER, scriptlayer));
  change_rect_plotslice(hbox, 3, -1, -1, -2, -2);
  // For a live slice of the wrong type the message names the type, not the handle. The handle
  // number appears only when no slice could be found for it.
  EXPECT_TRUE(logged("change_rect_plotslice: Container is not a rect"));
  change_rect_plotslice(100000, 3, -1, -1, -2, -2);
  EXPECT_TRUE(logged("change_rect_plotslice: invalid slice handle 100000"));

  Slice* rect = MakeRectangleSlice(scriptlayer, RectangleSliceInfo{});
  // The first value is -2 here, so the colours, border and translucency given after it are the
  // ones that must end up in the slice.
  change_rect_plotslice(new_slice_handle(rect), -2, 7, 9, 2, 1);
  const RectangleSliceInfo* dat = RectangleData(rect);
  EXPECT_EQ(dat->bgcol, 7);
  EXPECT_EQ(dat->fgcol, 9);
  EXPECT_EQ(dat->border, 2);
  EXPECT_NE(dat->translucent, 0);
}

}  // namespace
