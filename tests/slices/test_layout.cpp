// Slice layout by alignment, anchor, padding and fill; the drawing order and
// visibility of a tree; the hit tests and clamping; the game's layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slices/slices.h"
#include "tests/harness/logcheck.h"

namespace {

// A Draw operation that records which slices drew, in order.
std::vector<const Slice*> drawn;
void recorddraw(Slice* sl, int32_t) { drawn.push_back(sl); }

// A null parent makes the top of a tree. The tests destroy only that top slice, which takes its
// children with it.
Slice* box(Slice* parent, int32_t x, int32_t y, int32_t w, int32_t h) {
  Slice* sl = NewPlainSlice(parent);
  sl->x = x;
  sl->y = y;
  sl->width = w;
  sl->height = h;
  return sl;
}

TEST(SliceLayout, AlignAnchorPaddingAndFill) {
  struct Case {
    const char* name;
    // Alignment picks a point in the parent's padded area and anchor a point in the child; the
    // position is the first minus the second plus the offset. Inside the padding the parent is 160
    // by 90, so centre on centre gives 20 + 10 + 80 - 50 = 60 across. Right edge with near anchor
    // and x 1 gives 220 - 30 + 1 = 191.
    int32_t alignh, alignv, anchorh, anchorv, fill;
    // With an alignment outside 0 to 2 the parent drops out altogether: offset 3, 4 lands at
    // screen 3, 4, not 33, 38. An anchor outside that range just subtracts nothing.
    int32_t x, y;
    int32_t expectx, expecty, expectw, expecth;
  };
  // The parent: screen position 20, 30, 200 by 100, padding left 10, right 30,
  // top 4, bottom 6. The child is 100 by 50 unless it fills.
  const Case cases[] = {
      {"top left", 0, 0, 0, 0, 0, 0, 0, 30, 34, 100, 50},
      {"offset", 0, 0, 0, 0, 0, 5, -3, 35, 31, 100, 50},
      {"centred on centre", 1, 1, 1, 1, 0, 0, 0, 20 + 10 + 80 - 50, 30 + 4 + 45 - 25, 100, 50},
      {"far edges", 2, 2, 2, 2, 0, 0, 0, 20 + 200 - 30 - 100, 30 + 100 - 6 - 50, 100, 50},
      {"right edge, near anchor", 2, 0, 0, 0, 0, 1, 0, 191, 34, 100, 50},
      {"unknown alignment is 0", 7, -1, 0, 0, 0, 3, 4, 3, 4, 100, 50},
      {"unknown anchor is 0", 0, 0, 5, -2, 0, 0, 0, 30, 34, 100, 50},
      {"fill ignores x, y and size", 2, 2, 1, 1, -1, 99, 99, 30, 34, 160, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slice* parent = box(nullptr, 20, 30, 200, 100);
    parent->paddingleft = 10;
    parent->paddingright = 30;
    parent->paddingtop = 4;
    parent->paddingbottom = 6;
    Slice* child = box(parent, c.x, c.y, 100, 50);
    child->alignhoriz = c.alignh;
    child->alignvert = c.alignv;
    child->anchorhoriz = c.anchorh;
    child->anchorvert = c.anchorv;
    child->fill = c.fill;
    RenderSliceTree(parent, 0);
    EXPECT_EQ(parent->screenx, 20);
    EXPECT_EQ(parent->screeny, 30);
    EXPECT_EQ(child->screenx, c.expectx);
    EXPECT_EQ(child->screeny, c.expecty);
    // Filling writes the padded size into the child itself, so its 100 by 50 is replaced by 160 by
    // 90.
    EXPECT_EQ(child->width, c.expectw);
    EXPECT_EQ(child->height, c.expecth);
    DestroySlice(parent);
  }
}

TEST(SliceLayout, CentredChildInPaddedScreenWideParent) {
  Slice* parent = box(nullptr, 0, 0, 320, 200);
  parent->paddingleft = 10;
  parent->paddingright = 30;
  Slice* child = box(parent, 0, 0, 100, 50);
  child->alignhoriz = 1;
  child->anchorhoriz = 1;
  // Works the position out without drawing. The padded width is 320 - 40 = 280, so its middle lies
  // at 10 + 140 = 150, and half the child's width taken off leaves 100.
  RecalcSliceScreenPos(child);
  EXPECT_EQ(child->screenx, 100);
  EXPECT_EQ(AnchorOffsetX(child), 50);
  EXPECT_EQ(AnchorOffsetY(child), 0);
  DestroySlice(parent);

  // Odd sizes: each half is rounded down. A 5 x 3 child centred on the centre
  // of a 21 x 11 box: 10 - 2 across and 5 - 1 down.
  parent = box(nullptr, 0, 0, 21, 11);
  child = box(parent, 0, 0, 5, 3);
  child->alignhoriz = child->alignvert = 1;
  child->anchorhoriz = child->anchorvert = 1;
  RecalcSliceScreenPos(child);
  EXPECT_EQ(AnchorOffsetX(child), 2);
  EXPECT_EQ(AnchorOffsetY(child), 1);
  EXPECT_EQ(child->screenx, 8);
  EXPECT_EQ(child->screeny, 4);
  DestroySlice(parent);
}

TEST(SliceLayout, PlacementParents) {
  Slice* parent = box(nullptr, 0, 0, 10, 10);
  Slice* other = box(nullptr, 0, 0, 10, 10);
  Slice* child = NewPlainSlice(parent);
  EXPECT_EQ(PlacementParentOf(child), parent);
  // The order of preference is the screen flag, then the attached slice, then the tree parent;
  // with none of these, or a null slice, it is the screen slice.
  child->attached = other;
  EXPECT_EQ(PlacementParentOf(child), other);
  child->attachtoscreen = 1;
  EXPECT_EQ(PlacementParentOf(child), ScreenSlice());
  EXPECT_EQ(PlacementParentOf(parent), ScreenSlice());
  EXPECT_EQ(PlacementParentOf(nullptr), ScreenSlice());
  DestroySlice(parent);
  DestroySlice(other);
}

TEST(SliceLayout, RecalcFollowsTheChainUpToTheScreen) {
  Slice* top = box(nullptr, 40, 50, 100, 100);  // placed against the screen: keeps its stored position
  top->screenx = 7;
  top->screeny = 8;
  Slice* middle = box(top, 3, 4, 50, 50);
  Slice* leaf = box(middle, 1, 2, 5, 5);
  // Starting at the leaf also updates middle: 7 + 3 = 10 and 8 + 4 = 12, then 11 and 14 for the
  // leaf. The 40 and 50 of top play no part.
  RecalcSliceScreenPos(leaf);
  EXPECT_EQ(top->screenx, 7);
  EXPECT_EQ(middle->screenx, 10);
  EXPECT_EQ(middle->screeny, 12);
  EXPECT_EQ(leaf->screenx, 11);
  EXPECT_EQ(leaf->screeny, 14);

  // Two slices attached to each other never reach the screen: the chain is
  // cut off with a log line instead of running forever.
  Slice* a = NewPlainSlice(nullptr);
  Slice* b = NewPlainSlice(nullptr);
  a->attached = b;
  b->attached = a;
  const size_t mark = debuglog_mark();
  RecalcSliceScreenPos(a);
  EXPECT_TRUE(logged_containing_since(mark, "RecalcSliceScreenPos: placement chain longer than"));
  DestroySlice(a);
  DestroySlice(b);
  DestroySlice(top);
}

TEST(SliceRender, ParentsFirstLaterSiblingsOnTopInvisibleSubtreesSkipped) {
  Slice* root = box(nullptr, 0, 0, 320, 200);
  Slice* a = box(root, 0, 0, 1, 1);
  Slice* a1 = box(a, 0, 0, 1, 1);
  Slice* b = box(root, 0, 0, 1, 1);
  Slice* b1 = box(b, 0, 0, 1, 1);
  Slice* c = box(root, 0, 0, 1, 1);
  for (Slice* sl : {root, a, a1, b, b1, c}) sl->draw = recorddraw;
  drawn.clear();
  RenderSliceTree(root, 0);
  // Each slice draws before its children, and a whole subtree is finished before the next sibling
  // starts.
  EXPECT_EQ(drawn, (std::vector<const Slice*>{root, a, a1, b, b1, c}));

  b->visible = 0;  // hides b1 too, though b1 is visible
  drawn.clear();
  RenderSliceTree(root, 0);
  EXPECT_EQ(drawn, (std::vector<const Slice*>{root, a, a1, c}));
  DestroySlice(root);
}

TEST(SliceRender, DeepTreeIsCutOffAtTheLimit) {
  Slice* top = NewPlainSlice(nullptr);
  Slice* at = top;
  for (int i = 0; i < SLICE_MAX_DEPTH + 50; ++i) {
    at = NewPlainSlice(at);
    at->x = 1;
    // top has no recording draw but still takes up one level, hence the limit minus one below.
    at->draw = recorddraw;
  }
  drawn.clear();
  // The notice is given once until it is forgotten, so an earlier deep tree would otherwise keep
  // the line out of the log.
  ForgetDeepSliceTreeNotice();
  size_t mark = debuglog_mark();
  RenderSliceTree(top, 0);
  EXPECT_EQ(drawn.size(), static_cast<size_t>(SLICE_MAX_DEPTH - 1));
  EXPECT_TRUE(logged_containing_since(mark, "RenderSliceTree: slices nested deeper than"));
  mark = debuglog_mark();
  RenderSliceTree(top, 0);
  EXPECT_FALSE(logged_containing_since(mark, "nested deeper than")) << "reported once, not every frame";
  DestroySlice(top);
}

TEST(SliceHits, PointOverlapEnclosure) {
  Slice* root = box(nullptr, 0, 0, 320, 200);
  // s1 covers columns 0 to 9. s2 starts at 9 and shares one column with it, while s3 starts at 10
  // and shares none.
  Slice* s1 = box(root, 0, 0, 10, 10);
  Slice* s2 = box(root, 9, 0, 10, 10);
  Slice* s3 = box(root, 10, 0, 10, 10);
  Slice* inner = box(root, 2, 2, 5, 5);
  Slice* tall = box(root, 3, -5, 2, 30);  // crosses s1 without a corner inside it

  struct Case {
    const char* name;
    Slice* first;
    Slice* second;
    // Both use -1 for true and 0 for false. Overlap holds in either order, but enclosure needs the
    // second slice to lie wholly within the first; a slice encloses itself.
    int32_t overlap, encloses;
  };
  const Case cases[] = {
      {"touching by one pixel", s1, s2, -1, 0}, {"the other order", s2, s1, -1, 0},
      {"side by side", s1, s3, 0, 0},           {"side by side reversed", s3, s1, 0, 0},
      {"inside", s1, inner, -1, -1},            {"around", inner, s1, -1, 0},
      {"itself", s1, s1, -1, -1},               {"crossing bar", s1, tall, 0, 0},
      {"no slice", s1, nullptr, 0, 0},          {"no first slice", nullptr, s1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SlicesOverlap(c.first, c.second), c.overlap);
    EXPECT_EQ(SliceEncloses(c.first, c.second), c.encloses);
  }

  struct Point {
    int32_t x, y, hit;
  };
  // The far edges are exclusive: 9 is the last hit of a 10-pixel slice at 0, and 10 is a miss.
  const Point points[] = {{0, 0, -1}, {9, 9, -1}, {10, 5, 0}, {5, 10, 0}, {-1, 0, 0}};
  for (const Point& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(SliceHitsPoint(s1, p.x, p.y), p.hit);
  }
  EXPECT_EQ(SliceHitsPoint(nullptr, 0, 0), 0);

  // The point test uses the stored position as it is.
  s3->x = 100;
  // No render has run, so the stored 10 comes from the overlap and enclosure calls above; the new
  // x of 100 has not reached it yet.
  EXPECT_EQ(SliceHitsPoint(s3, 12, 5), -1);
  EXPECT_EQ(SliceHitsPoint(s3, 105, 5), 0);
  DestroySlice(root);
}

TEST(SliceHits, ClampMovesOnlyXAndY) {
  struct Case {
    const char* name;
    int32_t x, y, w, h;
    int32_t expectx, expecty;
  };
  const Case cases[] = {
      {"past the right edge", 300, 10, 50, 10, 270, 10},
      {"left of the left edge", -7, 10, 50, 10, 0, 10},
      {"above and below", 0, -3, 10, 10, 0, 0},
      {"past the bottom", 0, 195, 10, 10, 0, 190},
      {"inside already", 5, 5, 10, 10, 5, 5},
      {"wider than the root", -10, 0, 400, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The root is 320 by 200, so a 50-wide slice at 300 is moved to 320 - 50 = 270. When a slice
    // is wider than the root both edges cannot fit, and the left one wins, giving x 0.
    Slice* root = NewSliceByType(SL_ROOT, nullptr);
    Slice* sl = box(root, c.x, c.y, c.w, c.h);
    SliceClamp(root, sl);
    EXPECT_EQ(sl->x, c.expectx);
    EXPECT_EQ(sl->y, c.expecty);
    EXPECT_EQ(sl->width, c.w);
    DestroySlice(root);
  }
  Slice* root = NewSliceByType(SL_ROOT, nullptr);
  Slice* filler = box(root, 500, 0, 10, 10);
  filler->fill = -1;
  const size_t mark = debuglog_mark();
  SliceClamp(root, filler);
  EXPECT_TRUE(logged_since(mark, "SliceClamp cannot move slices with .Fill=ON"));
  EXPECT_EQ(filler->x, 500);
  SliceClamp(nullptr, filler);
  DestroySlice(root);
}

TEST(GameSlices, LayersAreBuiltFreedAndRebuilt) {
  SliceModuleStart();
  BuildGameSliceLayers();
  ASSERT_NE(rootslice, nullptr);
  EXPECT_EQ(rootslice->slicetype, SL_ROOT);
  EXPECT_EQ(rootslice->numchildren, 5);
  EXPECT_EQ(layer1slice, rootslice->firstchild);
  EXPECT_EQ(scriptlayer, layer1slice->nextsibling);
  EXPECT_TRUE(scriptlayer->fill);
  EXPECT_EQ(scriptlayer->width, 320);
  EXPECT_EQ(scriptlayer->height, 200);

  // Owned by scriptlayer, so the rebuild below frees it and the pointer must not be used after
  // that.
  Slice* scripted = NewSliceByType(SL_CONTAINER, scriptlayer);
  scripted->draw = recorddraw;
  drawn.clear();
  render_game_slices(0);
  EXPECT_EQ(drawn.size(), 2u);  // once in the layer's pass and once in the root's

  BuildGameSliceLayers();  // a game reset: the old tree goes, a fresh one comes
  EXPECT_EQ(rootslice->numchildren, 5);
  EXPECT_EQ(scriptlayer->numchildren, 0);

  // A layer destroyed by other hands is forgotten, not left dangling.
  DestroySlice(scriptlayer);
  EXPECT_EQ(scriptlayer, nullptr);
  // Rendering has to cope with the layer pointer being null.
  render_game_slices(0);
  FreeGameSliceLayers();
  EXPECT_EQ(rootslice, nullptr);
  EXPECT_EQ(layer1slice, nullptr);
  // A second free is allowed, as the first one left the pointers null.
  FreeGameSliceLayers();
}

}  // namespace
