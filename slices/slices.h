// The slice tree: positioned screen elements in a tree (a parent, an ordered
// list of children), the operations that build and change it, the layout of
// screen positions by alignment, anchor, padding and fill, the drawing of a
// tree, the hit tests, and the game's own tree of five layers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum SliceTypes : int32_t {
  SL_ROOT = 0,
  SL_SPECIAL = 1,
  SL_CONTAINER = 2,
  SL_RECTANGLE = 3,
  SL_SPRITE = 4,
  SL_TEXT = 5,
  SL_MENU = 6,
  SL_MENUITEM = 7,
};
constexpr int32_t SLICE_TYPE_COUNT = 8;

// Trees deeper than this are not drawn, positioned or read past this level:
// a hostile file or script cannot run the stack out.
constexpr int32_t SLICE_MAX_DEPTH = 200;

struct Slice;
struct SliceFileWrite;

// The five operations every slice carries.
using SliceDrawOp = void (*)(Slice* sl, int32_t page);
using SliceFreeOp = void (*)(Slice* sl);
using SliceFitOp = void (*)(Slice* sl);
using SliceSaveOp = void (*)(Slice* sl, SliceFileWrite& file);
// True when the key is the type's own; clears checkn when the value is not a
// number, so that the reader does not compare it with its integer form.
using SliceLoadOp = bool (*)(Slice* sl, std::string_view key, std::string_view valuetext, int32_t n,
                             bool& checkn);

struct Slice {
  Slice* parent = nullptr;
  Slice* firstchild = nullptr;
  Slice* nextsibling = nullptr;
  Slice* prevsibling = nullptr;
  int32_t numchildren = 0;

  int32_t x = 0, y = 0;              // relative to the aligned edge of the placement parent
  int32_t screenx = 0, screeny = 0;  // computed by layout
  int32_t width = 0, height = 0;
  int32_t visible = -1;
  int32_t sorter = 0;  // key of the custom sort
  int32_t extra[3] = {0, 0, 0};

  int32_t alignhoriz = 0, alignvert = 0;    // 0 left/top, 1 centre, 2 right/bottom of the parent
  int32_t anchorhoriz = 0, anchorvert = 0;  // 0, 1 centre, 2 far edge of the slice itself
  int32_t paddingtop = 0, paddingleft = 0, paddingright = 0, paddingbottom = 0;
  int32_t fill = 0;
  int32_t attachtoscreen = 0;
  Slice* attached = nullptr;

  SliceDrawOp draw = nullptr;
  SliceFreeOp freedata = nullptr;
  SliceFitOp fitcontent = nullptr;
  SliceSaveOp save = nullptr;
  SliceLoadOp load = nullptr;

  void* sliceddata = nullptr;  // the record of the slice's type, owned by the slice
  int32_t slicetype = SL_SPECIAL;
};

// Record and tree operations -------------------------------------------------

Slice* NewPlainSlice(Slice* parent);
Slice* NewSliceByType(int32_t type, Slice* parent);
// Frees the slice with its type data and its whole subtree, each slice once.
void DestroySlice(Slice*& sl);
void DetachSlice(Slice* sl);
void ReparentSlice(Slice* sl, Slice* parent);
int32_t SliceLineageOk(Slice* sl, Slice* parent);
Slice* FinalChildSlice(Slice* parent);
void UnlinkChildren(Slice* parent, std::vector<Slice*>& children);
void RelinkChildren(Slice* parent, const std::vector<Slice*>& children);
void SwapSiblingSlices(Slice* sl1, Slice* sl2);
void InsertSiblingSlice(Slice* sl, Slice* newsl);
void YSortChildSlices(Slice* parent);
void CustomSortChildSlices(Slice* parent, int32_t wipevals);
void ReplaceSliceType(Slice* sl, Slice*& newsl);
std::string DescribeSliceType(const Slice* sl);
std::string SliceTypeToText(int32_t type);
int32_t SliceTypeFromText(std::string_view name);

// The screen slice: 0, 0, 320 by 200, the placement parent of whatever has no
// other. Made on first use and by SliceModuleStart; never drawn or destroyed.
Slice* ScreenSlice();

// Called for every slice just before it is freed (the script handle table
// forgets it there). One hook; null removes it.
using SliceFreedHook = void (*)(Slice* sl);
void set_slice_freed_hook(SliceFreedHook hook);
// A pointer to a slice that destroying that slice sets to null (the game's
// layer slices are kept this way).
void watch_slice_reference(Slice** ref);

// Layout, drawing and hit tests -----------------------------------------------

Slice* PlacementParentOf(Slice* sl);
// The horizontal and vertical distance of the anchor point from the slice's
// top-left corner.
int32_t AnchorOffsetX(const Slice* sl);
int32_t AnchorOffsetY(const Slice* sl);
void RenderSliceTree(Slice* sl, int32_t page);
// Too deep a tree is reported once, at the first render that meets it; after
// this the next one is reported again.
void ForgetDeepSliceTreeNotice();
void RecalcSliceScreenPos(Slice* sl);
int32_t SliceHitsPoint(const Slice* sl, int32_t x, int32_t y);
int32_t SlicesOverlap(Slice* sl1, Slice* sl2);
int32_t SliceEncloses(Slice* sl1, Slice* sl2);
void SliceClamp(Slice* sl1, Slice* sl2);

// The game's tree ---------------------------------------------------------------

// The game's Root slice and two of its five layers: layer 1, and layer 2, the
// parent of every slice that scripts create. Null when no tree is built.
extern Slice* rootslice;
extern Slice* layer1slice;
extern Slice* scriptlayer;

void SliceModuleStart();
void BuildGameSliceLayers();
void FreeGameSliceLayers();
// The frame's slices: the script layer, then the whole root.
void render_game_slices(int32_t page);
