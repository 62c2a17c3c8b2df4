// Slice records and the operations that build and change the tree.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"

namespace {

// Keeps slices in a tree of doubly linked child lists, where the parent holds the first child and
// a count, and each child points to its parent and neighbours. New slices join through appendchild
// at the end of a list, while InsertSiblingSlice links one in ahead of a given sibling. Sorting
// and swapping copy the children into a vector, reorder it and rebuild the links with
// RelinkChildren. Destruction ends in freeone, which tells the hook and clears watched pointers
// before the memory goes.
SliceFreedHook freedhook = nullptr;
std::vector<Slice**> watchedrefs;

// Indexed by the SliceTypes value, so the order must follow the enum; SliceTypeFromText returns
// the index it finds here.
const std::array<const char*, SLICE_TYPE_COUNT> typenames = {"Root", "Special", "Container", "Rectangle",
                                                             "Sprite", "Text", "Menu", "MenuItem"};

// Takes a slice out of its parent's child list; its own links are left alone.
void unlinkfromparent(Slice* sl) {
  // Works from the slice's own links, so callers may clear those only afterwards.
  if (sl->prevsibling) sl->prevsibling->nextsibling = sl->nextsibling;
  if (sl->nextsibling) sl->nextsibling->prevsibling = sl->prevsibling;
  if (sl->parent) {
    if (sl->parent->firstchild == sl) sl->parent->firstchild = sl->nextsibling;
    sl->parent->numchildren--;
  }
}

// Expects a slice that is in no list: the old links are overwritten without telling a former
// parent or siblings.
void appendchild(Slice* parent, Slice* sl) {
  sl->parent = parent;
  sl->nextsibling = nullptr;
  // Looked up before sl is linked in, by walking the whole list, so each append costs time in
  // proportion to the number of children.
  sl->prevsibling = FinalChildSlice(parent);
  if (sl->prevsibling)
    sl->prevsibling->nextsibling = sl;
  else
    parent->firstchild = sl;
  parent->numchildren++;
}

// Frees one slice that is already out of the tree, with its type data.
void freeone(Slice* sl) {
  // The hook runs first, while the slice and its type data are still intact.
  if (freedhook) freedhook(sl);
  for (Slice** ref : watchedrefs)
    if (*ref == sl) *ref = nullptr;
  if (sl->freedata) sl->freedata(sl);
  delete sl;
}

// Sorts the children on a key; equal keys keep their order. The keys are
// read once into a list beside the slices, which a stable merge sort orders.
template <class Key>
void sortchildren(Slice* parent, Key key) {
  if (!parent->firstchild) return;
  struct Keyed {
    int32_t key;
    Slice* slice;
  };
  std::vector<Keyed> keyed;
  // The count only sizes the buffer; max keeps a negative one from turning into a huge size_t.
  keyed.reserve(static_cast<size_t>(std::max(parent->numchildren, 0)));
  for (Slice* child = parent->firstchild; child; child = child->nextsibling) keyed.push_back({key(child), child});
  // Children A, B, C with keys 5, 2, 5 come out as B, A, C.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<Slice*> children;
  children.reserve(keyed.size());
  for (const Keyed& k : keyed) children.push_back(k.slice);
  RelinkChildren(parent, children);
}

}  // namespace

Slice* ScreenSlice() {
  // Built once and kept at one address, so other code can recognise the screen slice by comparing
  // pointers.
  static Slice screen = [] {
    Slice made;
    made.width = 320;
    made.height = 200;
    return made;
  }();
  return &screen;
}

void set_slice_freed_hook(SliceFreedHook hook) { freedhook = hook; }

void watch_slice_reference(Slice** ref) {
  // Each address is stored once. The pointer it names must outlive later slice destruction,
  // because freeone reads through it every time.
  if (ref && std::find(watchedrefs.begin(), watchedrefs.end(), ref) == watchedrefs.end()) watchedrefs.push_back(ref);
}

// With a null parent the slice is an orphan that the caller must place or destroy.
Slice* NewPlainSlice(Slice* parent) {
  Slice* sl = new Slice;
  if (parent) appendchild(parent, sl);
  return sl;
}

Slice* NewSliceByType(int32_t type, Slice* parent) {
  switch (type) {
    case SL_ROOT: {
      Slice* sl = NewPlainSlice(parent);
      sl->slicetype = SL_ROOT;
      // Makes PlacementParentOf choose the screen slice even when this slice has a parent.
      sl->attachtoscreen = 1;
      sl->width = 320;
      sl->height = 200;
      return sl;
    }
    case SL_SPECIAL:
    case SL_CONTAINER: {
      Slice* sl = NewPlainSlice(parent);
      sl->slicetype = type;
      return sl;
    }
    case SL_RECTANGLE: return MakeRectangleSlice(parent, RectangleSliceInfo{});
    case SL_SPRITE: return MakeSpriteSlice(parent, SpriteSliceInfo{});
    case SL_TEXT: return MakeTextSlice(parent, TextSliceInfo{});
    case SL_MENU: return MakeMenuSlice(parent, MenuSliceInfo{});
    case SL_MENUITEM: return MakeMenuItemSlice(parent, MenuItemSliceInfo{});
    default:
      debuglogline("NewSliceByType: Warning! type " + std::to_string(type) + " is invalid");
      // An invalid type still yields a usable slice, with the default type SL_SPECIAL and no
      // operations.
      return NewPlainSlice(parent);
  }
}

// Pass a pointer variable of your own, not a link such as parent->firstchild: unlinking rewrites
// those links while sl still refers to them.
void DestroySlice(Slice*& sl) {
  if (!sl) return;
  if (sl == ScreenSlice()) {
    debuglogline("DestroySlice: the screen slice is never destroyed");
    return;
  }
  unlinkfromparent(sl);
  sl->parent = nullptr;
  if (!sl->firstchild) {
    freeone(sl);
    sl = nullptr;
    return;
  }
  // The subtree is freed without recursion, parents before their children and
  // children first to last, so a tree of any depth is freed and each slice once.
  // The children go on the pending list last first, so the first is taken next.
  std::vector<Slice*> pending{sl};
  while (!pending.empty()) {
    Slice* current = pending.back();
    pending.pop_back();
    const size_t first = pending.size();
    for (Slice* child = current->firstchild; child; child = child->nextsibling) {
      child->parent = nullptr;  // never left pointing at a freed slice
      pending.push_back(child);
    }
    // Children A, B, C are pushed in that order and turned to C, B, A, so A is popped next and its
    // whole subtree goes before B.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    // Freed only now, since the loop above starts from its firstchild.
    freeone(current);
  }
  sl = nullptr;
}

void DetachSlice(Slice* sl) {
  if (!sl) return;
  unlinkfromparent(sl);
  sl->parent = nullptr;
  sl->nextsibling = nullptr;
  sl->prevsibling = nullptr;
}

int32_t SliceLineageOk(Slice* sl, Slice* parent) {
  if (!sl) return 0;
  // The walk starts at parent itself, so a slice is also refused as its own parent; a null parent
  // passes.
  for (Slice* up = parent; up; up = up->parent)
    if (up == sl) return 0;
  return -1;
}

void ReparentSlice(Slice* sl, Slice* parent) {
  if (!sl) return;
  // Detaching comes before the lineage check, so a refused move leaves sl an orphan. Moving to the
  // same parent puts it last.
  DetachSlice(sl);
  if (!parent) return;
  if (!SliceLineageOk(sl, parent)) {
    debuglogline("Detected inbreeding in slice system!");
    return;
  }
  appendchild(parent, sl);
}

Slice* FinalChildSlice(Slice* parent) {
  if (!parent) return nullptr;
  Slice* last = parent->firstchild;
  while (last && last->nextsibling) last = last->nextsibling;
  return last;
}

void UnlinkChildren(Slice* parent, std::vector<Slice*>& children) {
  children.clear();
  if (!parent) {
    debuglogline("UnlinkChildren: null ptr");
    return;
  }
  // Collected in full before any link is cleared, as clearing during the walk would lose the next
  // child. The parent's firstchild and count stay as they were, so RelinkChildren has to follow.
  for (Slice* child = parent->firstchild; child; child = child->nextsibling) children.push_back(child);
  for (Slice* child : children) {
    child->nextsibling = nullptr;
    child->prevsibling = nullptr;
  }
}

void RelinkChildren(Slice* parent, const std::vector<Slice*>& children) {
  if (!parent) {
    debuglogline("RelinkChildren: null ptr");
    return;
  }
  // Sets only firstchild and the sibling links; numchildren and the parent pointers are untouched,
  // so the list must hold exactly this parent's children.
  parent->firstchild = children.empty() ? nullptr : children.front();
  for (size_t i = 0; i < children.size(); ++i) {
    children[i]->prevsibling = i > 0 ? children[i - 1] : nullptr;
    children[i]->nextsibling = i + 1 < children.size() ? children[i + 1] : nullptr;
  }
}

void SwapSiblingSlices(Slice* sl1, Slice* sl2) {
  if (!sl1 || !sl2 || sl1 == sl2) return;
  if (sl1->parent != sl2->parent) {
    debuglogline("SwapSiblingSlices: slices are not siblings");
    return;
  }
  std::vector<Slice*> children;
  UnlinkChildren(sl1->parent, children);
  // Two orphans share a null parent and so pass the sibling test; they stop here.
  if (!sl1->parent) return;
  auto first = std::find(children.begin(), children.end(), sl1);
  auto second = std::find(children.begin(), children.end(), sl2);
  if (first != children.end() && second != children.end()) std::iter_swap(first, second);
  RelinkChildren(sl1->parent, children);
}

void InsertSiblingSlice(Slice* sl, Slice* newsl) {
  if (!sl) {
    debuglogline("InsertSiblingSlice: null sl");
    return;
  }
  if (!newsl) {
    debuglogline("InsertSiblingSlice: null newsl");
    return;
  }
  if (sl == newsl) return;
  Slice* parent = sl->parent;
  if (!parent) {
    debuglogline("InsertSiblingSlice: Root shouldn't have siblings");
    return;
  }
  // Checked before detaching, so a refused newsl keeps its old place.
  if (!SliceLineageOk(newsl, parent)) {
    debuglogline("slice inbreeding detected");
    return;
  }
  // Must precede the read of sl->prevsibling. With A, N, S and N inserted before S, detaching N
  // first makes A the predecessor of S, and N then goes between them.
  DetachSlice(newsl);
  newsl->parent = parent;
  newsl->nextsibling = sl;
  newsl->prevsibling = sl->prevsibling;
  if (sl->prevsibling)
    sl->prevsibling->nextsibling = newsl;
  else
    parent->firstchild = newsl;
  sl->prevsibling = newsl;
  parent->numchildren++;
}

void YSortChildSlices(Slice* parent) {
  if (!parent) {
    debuglogline("YSortChildSlices: null ptr");
    return;
  }
  // Sorts on the relative y, not on screeny, so no layout is needed beforehand.
  sortchildren(parent, [](const Slice* sl) { return sl->y; });
}

void CustomSortChildSlices(Slice* parent, int32_t wipevals) {
  if (!parent) {
    debuglogline("CustomSortChildSlices: null ptr");
    return;
  }
  sortchildren(parent, [](const Slice* sl) { return sl->sorter; });
  if (wipevals)
    for (Slice* child = parent->firstchild; child; child = child->nextsibling) child->sorter = 0;
}

// sl keeps its place, children, position and size, and takes over the type, operations and data
// record of newsl, which is then destroyed.
void ReplaceSliceType(Slice* sl, Slice*& newsl) {
  if (!sl || !newsl || sl == newsl) return;
  if (newsl->parent) {
    debuglogline("ReplaceSliceType: Only works with orphaned slices");
    return;
  }
  // Has to run while sl still carries the old type's freedata.
  if (sl->sliceddata && sl->freedata) sl->freedata(sl);
  sl->slicetype = newsl->slicetype;
  sl->draw = newsl->draw;
  sl->freedata = newsl->freedata;
  sl->fitcontent = newsl->fitcontent;
  sl->save = newsl->save;
  sl->load = newsl->load;
  sl->sliceddata = newsl->sliceddata;
  // The record now belongs to sl; clearing both fields keeps DestroySlice from freeing it along
  // with newsl.
  newsl->sliceddata = nullptr;
  newsl->freedata = nullptr;
  DestroySlice(newsl);
}

std::string SliceTypeToText(int32_t type) {
  if (type < 0 || type >= SLICE_TYPE_COUNT) return "Unknown";
  return typenames[static_cast<size_t>(type)];
}

std::string DescribeSliceType(const Slice* sl) { return sl ? SliceTypeToText(sl->slicetype) : "Unknown"; }

// Matches exactly, including case. An unknown name gives SL_ROOT, which a caller cannot tell from
// a real "Root".
int32_t SliceTypeFromText(std::string_view name) {
  for (size_t i = 0; i < typenames.size(); ++i)
    if (name == typenames[i]) return static_cast<int32_t>(i);
  return SL_ROOT;
}
