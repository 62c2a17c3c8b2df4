// Slice records and tree operations: linking, detaching, reparenting, the
// sibling moves, the two sorts, type replacement and subtree destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "slices/slices.h"
#include "slices/slicetypes.h"
#include "tests/harness/logcheck.h"

namespace {

// Names slices by a letter kept in extra[0], so orders read as "ABC".
std::string order(const Slice* parent) {
  // Follows only firstchild and nextsibling. The backward links are left to expectconsistent, so
  // tests that move slices call both.
  std::string names;
  for (const Slice* child = parent->firstchild; child; child = child->nextsibling)
    names += static_cast<char>(child->extra[0]);
  return names;
}

// The links of a parent's children agree with each other and the count.
void expectconsistent(const Slice* parent) {
  // Walks forward and compares each prevsibling with the slice visited just before. For the first
  // child that is null, so a stale link to a removed sibling is caught as well.
  int count = 0;
  const Slice* prev = nullptr;
  for (const Slice* child = parent->firstchild; child; child = child->nextsibling) {
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->prevsibling, prev);
    prev = child;
    ++count;
  }
  EXPECT_EQ(parent->numchildren, count);
}

// A root with one child per letter. kids keeps the order of creation, so kids[0] is "A" wherever
// it moves in the tree. The destructor frees only what still hangs under root, so a test that
// detaches a slice has to put it back or destroy it.
struct Family {
  Slice* root = NewPlainSlice(nullptr);
  std::vector<Slice*> kids;
  explicit Family(const std::string& names, const std::vector<int>& ys = {}) {
    for (size_t i = 0; i < names.size(); ++i) {
      Slice* sl = NewPlainSlice(root);
      sl->extra[0] = names[i];
      // Sets both keys, so the same family serves the sort by y and the custom sort. Children
      // beyond the end of ys keep their defaults.
      if (i < ys.size()) sl->y = sl->sorter = ys[i];
      kids.push_back(sl);
    }
  }
  ~Family() { DestroySlice(root); }
};

// Filled by the hook, which is a plain function and so needs a list at file level. Each test
// clears it first. The entries point to freed slices and may only be counted or compared, never
// dereferenced.
std::vector<Slice*> freed;
void recordfreed(Slice* sl) { freed.push_back(sl); }

TEST(SliceTree, NewSlicesByType) {
  struct Case {
    int32_t type;
    int32_t expecttype;
    bool hasdata;
  };
  // 8 and -1 lie just outside the known types. They fall back to SL_SPECIAL, without data and with
  // a warning.
  const Case cases[] = {{SL_ROOT, SL_ROOT, false},       {SL_SPECIAL, SL_SPECIAL, false},
                        {SL_CONTAINER, SL_CONTAINER, false}, {SL_RECTANGLE, SL_RECTANGLE, true},
                        {SL_SPRITE, SL_SPRITE, true},     {SL_TEXT, SL_TEXT, true},
                        {SL_MENU, SL_MENU, true},         {SL_MENUITEM, SL_MENUITEM, true},
                        {8, SL_SPECIAL, false},           {-1, SL_SPECIAL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const size_t mark = debuglog_mark();
    Slice* parent = NewPlainSlice(nullptr);
    Slice* sl = NewSliceByType(c.type, parent);
    EXPECT_EQ(sl->slicetype, c.expecttype);
    EXPECT_EQ(sl->sliceddata != nullptr, c.hasdata);
    EXPECT_EQ(sl->parent, parent);
    EXPECT_EQ(sl->visible, -1);
    // Compares two truth values, so it fails both when a replaced type gives no warning and when a
    // valid type gives one.
    EXPECT_EQ(logged_since(mark, "NewSliceByType: Warning! type " + std::to_string(c.type) + " is invalid"),
              c.expecttype != c.type);
    if (c.type == SL_ROOT) {
      EXPECT_EQ(sl->attachtoscreen, 1);
      EXPECT_EQ(sl->width, 320);
      EXPECT_EQ(sl->height, 200);
    }
    if (c.type == SL_SPRITE) {
      EXPECT_EQ(SpriteData(sl)->pal, -1);
    }
    // Takes sl with it, since sl is a child of parent.
    DestroySlice(parent);
  }
}

TEST(SliceTree, TypeNames) {
  EXPECT_EQ(SliceTypeToText(SL_MENUITEM), "MenuItem");
  EXPECT_EQ(SliceTypeToText(8), "Unknown");
  EXPECT_EQ(SliceTypeToText(-1), "Unknown");
  for (int32_t type = 0; type < SLICE_TYPE_COUNT; ++type) EXPECT_EQ(SliceTypeFromText(SliceTypeToText(type)), type);
  // The lookup is case-sensitive, and an unknown name gives SL_ROOT. The result alone therefore
  // cannot tell a misspelt name from a real root.
  EXPECT_EQ(SliceTypeFromText("rectangle"), SL_ROOT);
  EXPECT_EQ(SliceTypeFromText(""), SL_ROOT);
}

TEST(SliceTree, DestroyFreesTheWholeSubtreeOnce) {
  freed.clear();
  set_slice_freed_hook(recordfreed);
  Family f("ABC");
  Slice* grandchild = NewPlainSlice(f.kids[1]);
  NewSliceByType(SL_TEXT, grandchild);
  // DestroySlice sets the pointer it is given to null. Working on a copy keeps the old address in
  // f.kids[1] for the comparison with freed[0].
  Slice* middle = f.kids[1];
  DestroySlice(middle);
  EXPECT_EQ(middle, nullptr);
  // "B", its child and the text slice below that.
  EXPECT_EQ(freed.size(), 3u);
  EXPECT_EQ(freed[0], f.kids[1]);  // a parent before its children
  EXPECT_EQ(order(f.root), "AC");
  EXPECT_EQ(f.kids[0]->nextsibling, f.kids[2]);
  EXPECT_EQ(f.kids[2]->prevsibling, f.kids[0]);
  expectconsistent(f.root);

  // The first child going moves the parent's first child on.
  Slice* first = f.kids[0];
  DestroySlice(first);
  EXPECT_EQ(f.root->firstchild, f.kids[2]);
  expectconsistent(f.root);
  // Taken off before f's destructor frees the rest, and so that later tests do not record into the
  // list.
  set_slice_freed_hook(nullptr);

  Slice* none = nullptr;
  DestroySlice(none);  // nothing for none
}

// With one level of recursion per slice, a chain this long could exhaust the stack. The expected
// count is the 20000 slices from the loop plus the top one.
TEST(SliceTree, DestroysAChainFarDeeperThanTheDrawingLimit) {
  freed.clear();
  set_slice_freed_hook(recordfreed);
  Slice* top = NewPlainSlice(nullptr);
  Slice* at = top;
  for (int i = 0; i < 20000; ++i) at = NewPlainSlice(at);
  DestroySlice(top);
  EXPECT_EQ(freed.size(), 20001u);
  set_slice_freed_hook(nullptr);
}

TEST(SliceTree, WatchedReferencesAreClearedOnDestroy) {
  // Static, so that the registered address stays valid after the test has returned.
  static Slice* watched = nullptr;
  watch_slice_reference(&watched);
  Slice* top = NewPlainSlice(nullptr);
  // Two levels below the slice that is destroyed, which shows that references into the subtree are
  // cleared and not just those to its top.
  watched = NewPlainSlice(NewPlainSlice(top));
  DestroySlice(top);
  EXPECT_EQ(watched, nullptr);
}

TEST(SliceTree, ReparentAndLineage) {
  Family f("AB");
  Slice* child = NewPlainSlice(f.kids[0]);
  Slice* grandchild = NewPlainSlice(child);

  const size_t mark = debuglog_mark();
  // grandchild lies below "A", so linking the two would close a loop. The move is refused only
  // after "A" has left its old parent, which is why it ends up with no parent at all.
  ReparentSlice(f.kids[0], grandchild);
  EXPECT_TRUE(logged_since(mark, "Detected inbreeding in slice system!"));
  EXPECT_EQ(f.kids[0]->parent, nullptr);
  EXPECT_EQ(order(f.root), "B");
  expectconsistent(f.root);
  EXPECT_EQ(child->parent, f.kids[0]);  // its own children stay with it

  // A new mark, because the first one would also find the message logged earlier.
  const size_t mark2 = debuglog_mark();
  ReparentSlice(f.kids[0], f.kids[0]);
  EXPECT_TRUE(logged_since(mark2, "Detected inbreeding in slice system!"));

  // A reparented slice goes to the end of the new parent's children, hence "BA" and not "AB".
  ReparentSlice(f.kids[0], f.root);
  EXPECT_EQ(order(f.root), "BA");
  expectconsistent(f.root);
  ReparentSlice(f.kids[1], nullptr);  // no new parent: stays detached
  EXPECT_EQ(f.kids[1]->parent, nullptr);
  EXPECT_EQ(order(f.root), "A");
  // Puts "B" back under the root, both for the checks below and so that the destructor frees it.
  ReparentSlice(f.kids[1], f.root);

  // The answer is 0 when the second slice lies below the first, since making it the parent would
  // close a loop, and -1 when the link is allowed. A null first slice also gives 0.
  EXPECT_EQ(SliceLineageOk(f.kids[0], grandchild), 0);
  EXPECT_EQ(SliceLineageOk(grandchild, f.kids[0]), -1);
  EXPECT_EQ(SliceLineageOk(nullptr, f.root), 0);
  EXPECT_EQ(FinalChildSlice(f.root), f.kids[1]);
  EXPECT_EQ(FinalChildSlice(grandchild), nullptr);
}

TEST(SliceTree, SiblingMoves) {
  struct Case {
    const char* name;
    std::function<void(Family&)> op;
    const char* expected;
    const char* message;  // "" for none
  };
  // InsertSiblingSlice puts its second argument in front of its first: with "B" and "D", ABCD
  // becomes ADBC. Refused calls log their message and leave the order of the root's children as it
  // was.
  const Case cases[] = {
      {"swap ends", [](Family& f) { SwapSiblingSlices(f.kids[0], f.kids[3]); }, "DBCA", ""},
      {"swap neighbours", [](Family& f) { SwapSiblingSlices(f.kids[2], f.kids[1]); }, "ACBD", ""},
      {"swap with itself", [](Family& f) { SwapSiblingSlices(f.kids[1], f.kids[1]); }, "ABCD", ""},
      {"swap with none", [](Family& f) { SwapSiblingSlices(f.kids[1], nullptr); }, "ABCD", ""},
      {"swap with a stranger",
       [](Family& f) { SwapSiblingSlices(f.kids[1], NewPlainSlice(f.kids[0])); }, "ABCD",
       "SwapSiblingSlices: slices are not siblings"},
      {"insert before first", [](Family& f) { InsertSiblingSlice(f.kids[0], f.kids[2]); }, "CABD", ""},
      {"insert before next", [](Family& f) { InsertSiblingSlice(f.kids[2], f.kids[1]); }, "ABCD", ""},
      {"insert later one back", [](Family& f) { InsertSiblingSlice(f.kids[1], f.kids[3]); }, "ADBC", ""},
      {"insert from elsewhere",
       [](Family& f) {
         // The new slice starts as a child of "D", so the insert has to unlink it from another
         // parent and lower that parent's count to 0.
         Slice* other = NewPlainSlice(f.kids[3]);
         other->extra[0] = 'E';
         InsertSiblingSlice(f.kids[1], other);
         EXPECT_EQ(f.kids[3]->numchildren, 0);
       },
       "AEBCD", ""},
      {"insert itself", [](Family& f) { InsertSiblingSlice(f.kids[1], f.kids[1]); }, "ABCD", ""},
      {"insert no slice", [](Family& f) { InsertSiblingSlice(nullptr, f.kids[1]); }, "ABCD",
       "InsertSiblingSlice: null sl"},
      {"insert no new slice", [](Family& f) { InsertSiblingSlice(f.kids[1], nullptr); }, "ABCD",
       "InsertSiblingSlice: null newsl"},
      {"insert beside the root", [](Family& f) { InsertSiblingSlice(f.root, f.kids[1]); }, "ABCD",
       "InsertSiblingSlice: Root shouldn't have siblings"},
      {"insert an ancestor",
       [](Family& f) { InsertSiblingSlice(NewPlainSlice(f.kids[0]), f.kids[0]); }, "ABCD",
       "slice inbreeding detected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new family for each case, so that moves do not add up from one case to the next.
    Family f("ABCD");
    const size_t mark = debuglog_mark();
    c.op(f);
    EXPECT_EQ(order(f.root), c.expected);
    expectconsistent(f.root);
    if (*c.message) {
      EXPECT_TRUE(logged_since(mark, c.message));
    }
  }
}

TEST(SliceTree, SortsAreStable) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool custom;
    const char* expected;
  };
  // For the keys 5, 3, 5, 1 the order is D (1), B (3), then A and C, which share 5 and keep the
  // order they had.
  const Case cases[] = {
      {"y with a tie", {5, 3, 5, 1}, false, "DBAC"},
      {"y already sorted", {1, 2, 3, 4}, false, "ABCD"},
      {"y reversed", {4, 3, 2, 1}, false, "DCBA"},
      {"custom with ties", {2, -1, 2, -1}, true, "BDAC"},
      {"one child", {7}, true, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One letter per key, so a case with a single key gets only "A".
    std::string names = std::string("ABCD").substr(0, c.keys.size());
    Family f(names, c.keys);
    if (c.custom) {
      // With y wiped, only the sorter field can produce the expected order.
      for (size_t i = 0; i < f.kids.size(); ++i) f.kids[i]->y = 0;
      CustomSortChildSlices(f.root, 0);
    } else {
      YSortChildSlices(f.root);
    }
    EXPECT_EQ(order(f.root), c.expected);
    expectconsistent(f.root);
    EXPECT_EQ(FinalChildSlice(f.root)->nextsibling, nullptr);
  }
  // Enough children for the sort to merge runs: equal keys keep their order.
  {
    Slice* parent = NewPlainSlice(nullptr);
    for (int i = 0; i < 500; ++i) {
      Slice* sl = NewPlainSlice(parent);
      // The keys run 0, 2, 4, 1, 3 over and over, so each of the five values occurs 100 times.
      // extra[0] records the order of creation.
      sl->y = (i * 7) % 5;
      sl->extra[0] = i;
    }
    YSortChildSlices(parent);
    // Pairs compare by y first and by order of creation second. The list is therefore sorted only
    // if slices with equal keys kept their order.
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (Slice* sl = parent->firstchild; sl; sl = sl->nextsibling) seen.emplace_back(sl->y, sl->extra[0]);
    EXPECT_EQ(seen.size(), 500u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    expectconsistent(parent);
    DestroySlice(parent);
  }
  Family wiped("AB", {3, 1});
  // A second argument of 1 resets the sorter of each child after sorting, where the 0 passed above
  // leaves it alone.
  CustomSortChildSlices(wiped.root, 1);
  EXPECT_EQ(order(wiped.root), "BA");
  EXPECT_EQ(wiped.kids[0]->sorter, 0);
  EXPECT_EQ(wiped.kids[1]->sorter, 0);

  Slice* empty = NewPlainSlice(nullptr);
  YSortChildSlices(empty);
  EXPECT_EQ(empty->firstchild, nullptr);
  DestroySlice(empty);

  const size_t mark = debuglog_mark();
  YSortChildSlices(nullptr);
  CustomSortChildSlices(nullptr, 1);
  // A null parent is logged by all four functions and otherwise ignored.
  std::vector<Slice*> list;
  UnlinkChildren(nullptr, list);
  RelinkChildren(nullptr, list);
  EXPECT_TRUE(logged_since(mark, "YSortChildSlices: null ptr"));
  EXPECT_TRUE(logged_since(mark, "CustomSortChildSlices: null ptr"));
  EXPECT_TRUE(logged_since(mark, "UnlinkChildren: null ptr"));
  EXPECT_TRUE(logged_since(mark, "RelinkChildren: null ptr"));
}

TEST(SliceTree, ReplaceSliceTypeKeepsPlaceAndChildren) {
  Family f("AB");
  Slice* sl = f.kids[0];
  sl->x = 7;
  sl->width = 33;
  NewPlainSlice(sl);

  // This slice has a parent, so the call is refused: sl keeps its type and the pointer is not
  // cleared. It is freed later along with its parent.
  Slice* parented = NewSliceByType(SL_TEXT, f.kids[1]);
  const size_t mark = debuglog_mark();
  ReplaceSliceType(sl, parented);
  EXPECT_TRUE(logged_since(mark, "ReplaceSliceType: Only works with orphaned slices"));
  EXPECT_EQ(sl->slicetype, SL_SPECIAL);
  EXPECT_NE(parented, nullptr);

  Slice* text = NewSliceByType(SL_TEXT, nullptr);
  TextData(text)->s = "hello";
  // Kept to show that the data block itself moves over to sl and is not copied.
  void* data = text->sliceddata;
  ReplaceSliceType(sl, text);
  // The donor slice is used up by the call, and the caller's pointer to it is set to null.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(sl->slicetype, SL_TEXT);
  EXPECT_EQ(sl->sliceddata, data);
  // The draw function has to change along with the type, or sl would be painted as the old type
  // with the new data.
  EXPECT_EQ(sl->draw, &PaintTextSlice);
  EXPECT_EQ(sl->x, 7);
  EXPECT_EQ(sl->width, 33);
  EXPECT_EQ(sl->numchildren, 1);
  EXPECT_EQ(order(f.root), "AB");

  // Replacing again frees the old data (ASan would report a leak otherwise).
  Slice* rect = NewSliceByType(SL_RECTANGLE, nullptr);
  ReplaceSliceType(sl, rect);
  EXPECT_EQ(sl->slicetype, SL_RECTANGLE);
  EXPECT_EQ(DescribeSliceType(sl), "Rectangle");
}

}  // namespace
