// Screen positions of slices, the drawing of a tree and the hit tests.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/util.h"
#include "slices/slices.h"

namespace {

// The edge of the parent's padded box that an alignment names.
int64_t alignededge(int32_t align, int64_t start, int64_t size, int64_t padbefore, int64_t padafter) {
  switch (align) {
    case 0: return start + padbefore;
    case 1: return start + padbefore + (size - padbefore - padafter) / 2;
    case 2: return start + size - padafter;
    default: return 0;
  }
}

int32_t anchoroffset(int32_t anchor, int32_t size) {
  switch (anchor) {
    case 1: return size / 2;
    case 2: return size;
    default: return 0;
  }
}

// Places sl against its placement parent, whose screen position is current.
void positionslice(Slice* sl, const Slice* par) {
  if (sl->fill) {
    sl->screenx = saturate32(int64_t{par->screenx} + par->paddingleft);
    sl->screeny = saturate32(int64_t{par->screeny} + par->paddingtop);
    sl->width = saturate32(int64_t{par->width} - par->paddingleft - par->paddingright);
    sl->height = saturate32(int64_t{par->height} - par->paddingtop - par->paddingbottom);
    return;
  }
  const int64_t edgex = alignededge(sl->alignhoriz, par->screenx, par->width, par->paddingleft, par->paddingright);
  const int64_t edgey = alignededge(sl->alignvert, par->screeny, par->height, par->paddingtop, par->paddingbottom);
  sl->screenx = saturate32(edgex + sl->x - AnchorOffsetX(sl));
  sl->screeny = saturate32(edgey + sl->y - AnchorOffsetY(sl));
}

bool deeptreelogged = false;

void rendersubtree(Slice* sl, int32_t page, int32_t depth) {
  if (!sl->visible) return;
  if (depth >= SLICE_MAX_DEPTH) {
    if (!deeptreelogged)
      debuglogline("RenderSliceTree: slices nested deeper than " + std::to_string(SLICE_MAX_DEPTH) +
                   " levels are not drawn");
    deeptreelogged = true;
    return;
  }
  positionslice(sl, PlacementParentOf(sl));
  if (sl->draw) sl->draw(sl, page);
  for (Slice* child = sl->firstchild; child; child = child->nextsibling) rendersubtree(child, page, depth + 1);
}

bool pointin(const Slice* sl, int64_t x, int64_t y) {
  return sl->screenx <= x && x < int64_t{sl->screenx} + sl->width && sl->screeny <= y &&
         y < int64_t{sl->screeny} + sl->height;
}

// The distance to move a span [start, start + size) so it lies inside
// [outer, outer + outersize): toward the right when it starts too far left,
// else toward the left when it ends too far right.
int64_t clampshift(int64_t start, int64_t size, int64_t outer, int64_t outersize) {
  if (start < outer) return outer - start;
  if (start + size > outer + outersize) return (outer + outersize) - (start + size);
  return 0;
}

}  // namespace

Slice* PlacementParentOf(Slice* sl) {
  if (!sl || sl->attachtoscreen) return ScreenSlice();
  if (sl->attached) return sl->attached;
  if (sl->parent) return sl->parent;
  return ScreenSlice();
}

int32_t AnchorOffsetX(const Slice* sl) { return sl ? anchoroffset(sl->anchorhoriz, sl->width) : 0; }
int32_t AnchorOffsetY(const Slice* sl) { return sl ? anchoroffset(sl->anchorvert, sl->height) : 0; }

void ForgetDeepSliceTreeNotice() { deeptreelogged = false; }

void RenderSliceTree(Slice* sl, int32_t page) {
  if (sl) rendersubtree(sl, page, 0);
}

void RecalcSliceScreenPos(Slice* sl) {
  if (!sl) return;
  // The chain of placement parents up to the first slice placed against the
  // screen, which keeps its position; then each is placed from the top down.
  std::vector<Slice*> chain;
  for (Slice* at = sl; PlacementParentOf(at) != ScreenSlice(); at = PlacementParentOf(at)) {
    if (static_cast<int32_t>(chain.size()) >= SLICE_MAX_DEPTH) {
      debuglogline("RecalcSliceScreenPos: placement chain longer than " + std::to_string(SLICE_MAX_DEPTH) +
                   " slices; position not recalculated");
      return;
    }
    chain.push_back(at);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) positionslice(*it, PlacementParentOf(*it));
}

int32_t SliceHitsPoint(const Slice* sl, int32_t x, int32_t y) {
  return sl && pointin(sl, x, y) ? -1 : 0;
}

int32_t SlicesOverlap(Slice* sl1, Slice* sl2) {
  if (!sl1 || !sl2) return 0;
  RecalcSliceScreenPos(sl1);
  RecalcSliceScreenPos(sl2);
  const int64_t left = sl2->screenx, top = sl2->screeny;
  const int64_t right = left + sl2->width - 1, bottom = top + sl2->height - 1;
  const bool hit = pointin(sl1, left, top) || pointin(sl1, right, bottom) || pointin(sl1, right, top) ||
                   pointin(sl1, left, bottom) || pointin(sl2, sl1->screenx, sl1->screeny);
  return hit ? -1 : 0;
}

int32_t SliceEncloses(Slice* sl1, Slice* sl2) {
  if (!sl1 || !sl2) return 0;
  RecalcSliceScreenPos(sl1);
  RecalcSliceScreenPos(sl2);
  const int64_t left = sl2->screenx, top = sl2->screeny;
  return pointin(sl1, left, top) && pointin(sl1, left + sl2->width - 1, top + sl2->height - 1) ? -1 : 0;
}

void SliceClamp(Slice* sl1, Slice* sl2) {
  if (!sl1 || !sl2) return;
  if (sl2->fill) {
    debuglogline("SliceClamp cannot move slices with .Fill=ON");
    return;
  }
  RecalcSliceScreenPos(sl1);
  RecalcSliceScreenPos(sl2);
  sl2->x = saturate32(sl2->x + clampshift(sl2->screenx, sl2->width, sl1->screenx, sl1->width));
  sl2->y = saturate32(sl2->y + clampshift(sl2->screeny, sl2->height, sl1->screeny, sl1->height));
}
