// Slice commands: scripts build their own screen layouts from containers and
// rectangles under the script layer, arrange them into a tree, position them
// by offset, alignment, anchor and padding, fill them into their parents,
// sort them, test them for overlap and hits, and free them. Every slice is
// named by a script slice handle, checked before it is touched.
#include <array>
#include <string>

#include "engine/debuglog.h"
#include "engine/util.h"
#include "script/commands.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "script/slicehandles.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"

namespace {

// Rectangle values that ChangeRectangleSlice leaves as they were.
constexpr int32_t KEEP_STYLE = -2;
// Colours are limited to 0..255 by the setters below, so -1 is free to mean "keep". Styles and
// borders accept -1 as a real value, which is why their keep value is -2 instead.
constexpr int32_t KEEP_COLOUR = -1;

// The gate for most commands here. The handle is checked before it is turned into a pointer, and a
// null result tells the caller to stop, which leaves cmdresult as it was.
Slice* checked_slice(int32_t handle, const char* name) {
  return check_slice_handle(handle, name) ? slice_from_handle(handle) : nullptr;
}

// Fields read and written as they stand ----------------------------------------

struct SliceField {
  // One row ties a command id to an int32_t member of Slice. The member pointer lets a single
  // handler serve a whole table, so a new plain field needs a row and no new function.
  int32_t id;
  const char* name;
  int32_t Slice::*field;
};

// The stated size must match the rows: too few rows would still compile and leave blank entries
// with id 0 and null pointers, which registration would pass on.
constexpr std::array<SliceField, 9> READ_FIELDS = {{
    {348, "slice x", &Slice::x},
    {349, "slice y", &Slice::y},
    {352, "slice width", &Slice::width},
    {353, "slice height", &Slice::height},
    {393, "get top padding", &Slice::paddingtop},
    {395, "get left padding", &Slice::paddingleft},
    {397, "get bottom padding", &Slice::paddingbottom},
    {399, "get right padding", &Slice::paddingright},
    {409, "get sort order", &Slice::sorter},
}};

// Width and height are missing here although they can be read above, because writing them needs
// the stricter check in the set slice width and height commands.
constexpr std::array<SliceField, 11> WRITE_FIELDS = {{
    {350, "set slice x", &Slice::x},
    {351, "set slice y", &Slice::y},
    {354, "set horiz align", &Slice::alignhoriz},
    {355, "set vert align", &Slice::alignvert},
    {356, "set horiz anchor", &Slice::anchorhoriz},
    {357, "set vert anchor", &Slice::anchorvert},
    {392, "set top padding", &Slice::paddingtop},
    {394, "set left padding", &Slice::paddingleft},
    {396, "set bottom padding", &Slice::paddingbottom},
    {398, "set right padding", &Slice::paddingright},
    {406, "set sort order", &Slice::sorter},
}};

// The size is deduced, so both tables share this search. The reference points into a table that
// lives for the whole run, so callers may hold on to it.
template <size_t N>
const SliceField& field_of(const std::array<SliceField, N>& fields, int32_t id) {
  for (const SliceField& f : fields)
    if (f.id == id) return f;
  return fields[0];  // only reached for an id registered from these tables
}

// The command's own id picks the field: 352 finds the "slice width" row and therefore reads
// Slice::width. The row's name also goes to the handle check.
void cmd_read_field(int32_t id) {
  const SliceField& f = field_of(READ_FIELDS, id);
  if (Slice* sl = checked_slice(cmdargs[0], f.name)) cmdresult = sl->*f.field;
}

void cmd_write_field(int32_t id) {
  const SliceField& f = field_of(WRITE_FIELDS, id);
  // The script's value is stored without a range check. Alignments, anchors, paddings and the sort
  // order are all taken as they come.
  if (Slice* sl = checked_slice(cmdargs[0], f.name)) sl->*f.field = cmdargs[1];
}

void cmd_set_slice_width(int32_t) {
  // The pointer is used without a null test, so check_resizable_handle has to pass first. It takes
  // the place of checked_slice wherever a script changes a size or the fill flag.
  if (check_resizable_handle(cmdargs[0], "set slice width", false)) slice_from_handle(cmdargs[0])->width = cmdargs[1];
}
void cmd_set_slice_height(int32_t) {
  if (check_resizable_handle(cmdargs[0], "set slice height", false)) slice_from_handle(cmdargs[0])->height = cmdargs[1];
}

void cmd_get_slice_extra(int32_t) {
  Slice* sl = checked_slice(cmdargs[0], "get slice extra");
  // The index is tested before the array is touched, since extra is used only at 0..2. Any other
  // index leaves cmdresult unchanged.
  if (sl && cmdargs[1] >= 0 && cmdargs[1] <= 2) cmdresult = sl->extra[cmdargs[1]];
}
void cmd_set_slice_extra(int32_t) {
  Slice* sl = checked_slice(cmdargs[0], "set slice extra");
  if (sl && cmdargs[1] >= 0 && cmdargs[1] <= 2) sl->extra[cmdargs[1]] = cmdargs[2];
}

void cmd_is_filling_parent(int32_t) {
  // The flag is stored as -1 or 0 by "fill parent", but scripts get 1 or 0, so the stored value
  // must not be handed back directly.
  if (Slice* sl = checked_slice(cmdargs[0], "is filling parent")) cmdresult = sl->fill != 0 ? 1 : 0;
}
void cmd_fill_parent(int32_t) {
  if (check_resizable_handle(cmdargs[0], "fill parent", true))
    slice_from_handle(cmdargs[0])->fill = cmdargs[1] != 0 ? -1 : 0;
}

// Making and freeing -----------------------------------------------------------

void cmd_lookup_script_layer(int32_t) { cmdresult = slice_handle_of(scriptlayer); }

// The new slice hangs under the script layer until a script moves it. The handle is made last and
// is the script's only result, so later commands can name the slice.
void cmd_create_container(int32_t) {
  Slice* sl = NewSliceByType(SL_CONTAINER, scriptlayer);
  sl->width = cmdargs[0];
  sl->height = cmdargs[1];
  cmdresult = new_slice_handle(sl);
}

void cmd_create_rect(int32_t) {
  Slice* sl = MakeRectangleSlice(scriptlayer, RectangleSliceInfo{});
  sl->width = cmdargs[0];
  sl->height = cmdargs[1];
  // A style outside -1..14 does not cancel the command. With 15, for example, the rectangle is
  // still created, keeps its default look and gets a handle.
  if (range_check(cmdargs[2], -1, 14, "create rect", "style"))
    ChangeRectangleSlice(sl, cmdargs[2], KEEP_COLOUR, KEEP_COLOUR, KEEP_STYLE, KEEP_STYLE);
  cmdresult = new_slice_handle(sl);
}

// The first Root or Special slice of the subtree (the slice itself first):
// the game's own layers, which a script may have moved under a slice of its
// own but must never destroy. The walk follows the links, so a deep tree
// needs no deep recursion.
const Slice* game_slice_within(const Slice* top) {
  for (const Slice* sl = top; sl;) {
    // This relies on the numbering of the slice types: Root and Special must stay the lowest
    // values, and a new type numbered below SL_SPECIAL would become impossible to free.
    if (sl->slicetype <= SL_SPECIAL) return sl;
    // Children come before siblings. If top holds A and B, and A holds C, the order is top, A, C,
    // B.
    if (sl->firstchild) {
      sl = sl->firstchild;
      continue;
    }
    while (sl != top && !sl->nextsibling) sl = sl->parent;
    // The climb ended either at a slice with a next sibling or at top. Stopping at top matters:
    // its own siblings lie outside the subtree and must not block the free.
    sl = sl == top ? nullptr : sl->nextsibling;
  }
  return nullptr;
}

void cmd_free_slice(int32_t) {
  Slice* sl = checked_slice(cmdargs[0], "free slice");
  if (!sl) return;
  // The search must run before anything is destroyed. A single game slice at any depth refuses the
  // whole command, so the script's own slices in that subtree stay as well.
  if (const Slice* kept = game_slice_within(sl)) {
    // The type named is that of the game slice found, while the number is the handle the script
    // passed, which may belong to an ancestor of it.
    debuglogline("free slice: cannot free " + DescribeSliceType(kept) + " slice " + std::to_string(cmdargs[0]));
    return;
  }
  DestroySlice(sl);
}

// Types and relatives ----------------------------------------------------------

void slice_is(const char* name, int32_t type) {
  // The comparison is exact and gives 1 or 0. A handle that fails its check gives neither, because
  // cmdresult is not written.
  if (Slice* sl = checked_slice(cmdargs[0], name)) cmdresult = sl->slicetype == type ? 1 : 0;
}
void cmd_slice_is_sprite(int32_t) { slice_is("slice is sprite", SL_SPRITE); }
void cmd_slice_is_container(int32_t) { slice_is("slice is container", SL_CONTAINER); }
void cmd_slice_is_rect(int32_t) { slice_is("slice is rect", SL_RECTANGLE); }

void cmd_first_child(int32_t) {
  if (Slice* sl = checked_slice(cmdargs[0], "first child")) cmdresult = slice_handle_of(sl->firstchild);
}
void cmd_last_child(int32_t) {
  if (Slice* sl = checked_slice(cmdargs[0], "last child")) cmdresult = slice_handle_of(FinalChildSlice(sl));
}
void cmd_next_sibling(int32_t) {
  if (Slice* sl = checked_slice(cmdargs[0], "next sibling")) cmdresult = slice_handle_of(sl->nextsibling);
}
void cmd_previous_sibling(int32_t) {
  if (Slice* sl = checked_slice(cmdargs[0], "previous sibling")) cmdresult = slice_handle_of(sl->prevsibling);
}

// Both handles of a two-slice command, checked under its name.
bool checked_pair(const char* name, Slice*& a, Slice*& b) {
  // The second handle is looked at only when the first one passes, so b may stay unset. Callers
  // start both pointers at null.
  a = checked_slice(cmdargs[0], name);
  if (!a) return false;
  b = checked_slice(cmdargs[1], name);
  return b != nullptr;
}

void cmd_set_parent(int32_t) {
  Slice *sl = nullptr, *parent = nullptr;
  if (!checked_pair("set parent", sl, parent)) return;
  // Placing a slice under its own descendant would close a loop in the parent and child links, and
  // walks such as game_slice_within might never end.
  if (SliceLineageOk(sl, parent)) {
    ReparentSlice(sl, parent);
  } else {
    debuglogline("set parent: cannot make slice " + std::to_string(cmdargs[0]) + " a child of its own child " +
                 std::to_string(cmdargs[1]));
  }
}

// Asks the same question as "set parent" but moves nothing, so a script can test a move first.
void cmd_check_parentage(int32_t) {
  Slice *sl = nullptr, *parent = nullptr;
  if (checked_pair("check parentage", sl, parent)) cmdresult = SliceLineageOk(sl, parent) ? 1 : 0;
}

void cmd_slice_to_front(int32_t) {
  Slice* sl = checked_slice(cmdargs[0], "slice to front");
  // Reuses the parent the slice already has and counts on ReparentSlice to put it last among the
  // children. A slice without a parent is skipped silently, unlike in "slice to back".
  if (sl && sl->parent) ReparentSlice(sl, sl->parent);
}

void cmd_slice_to_back(int32_t) {
  Slice* sl = checked_slice(cmdargs[0], "slice to back");
  if (!sl) return;
  // The parent is needed to reach the first child below. Once it exists, firstchild cannot be
  // null, because the slice itself is one of the children.
  if (!sl->parent) {
    debuglogline("slice to back: null parent");
    return;
  }
  InsertSiblingSlice(sl->parent->firstchild, sl);
}

void cmd_y_sort_children(int32_t) {
  if (Slice* sl = checked_slice(cmdargs[0], "y sort children")) YSortChildSlices(sl);
}
void cmd_sort_children(int32_t) {
  if (Slice* sl = checked_slice(cmdargs[0], "sort children")) CustomSortChildSlices(sl, cmdargs[1]);
}

// Screen positions and hit tests ------------------------------------------------

void cmd_slice_screen_x(int32_t) {
  Slice* sl = checked_slice(cmdargs[0], "slice screen x");
  if (!sl) return;
  // The stored screen position may be out of date after the slice or an ancestor moved, so it is
  // worked out again before it is read.
  RecalcSliceScreenPos(sl);
  // The sum is made in 64 bits so that a position near the int32_t limit cannot overflow before
  // saturate32 narrows it.
  cmdresult = saturate32(int64_t{sl->screenx} + AnchorOffsetX(sl));
}
void cmd_slice_screen_y(int32_t) {
  Slice* sl = checked_slice(cmdargs[0], "slice screen y");
  if (!sl) return;
  RecalcSliceScreenPos(sl);
  cmdresult = saturate32(int64_t{sl->screeny} + AnchorOffsetY(sl));
}

void cmd_slice_collide_point(int32_t) {
  Slice* sl = checked_slice(cmdargs[0], "slice collide point");
  if (!sl) return;
  RecalcSliceScreenPos(sl);
  // Any nonzero answer becomes 1, so scripts can compare the result with 1. The overlap and
  // enclosure tests below do the same.
  cmdresult = SliceHitsPoint(sl, cmdargs[1], cmdargs[2]) != 0 ? 1 : 0;
}
void cmd_slice_collide(int32_t) {
  Slice *a = nullptr, *b = nullptr;
  if (checked_pair("slice collide", a, b)) cmdresult = SlicesOverlap(a, b) != 0 ? 1 : 0;
}
void cmd_slice_contains(int32_t) {
  Slice *a = nullptr, *b = nullptr;
  if (checked_pair("slice contains", a, b)) cmdresult = SliceEncloses(a, b) != 0 ? 1 : 0;
}
void cmd_clamp_slice(int32_t) {
  Slice *a = nullptr, *b = nullptr;
  // The handles are passed in reverse: the command's second slice is SliceClamp's first argument.
  // Swapping them would exchange the roles of the two slices.
  if (checked_pair("clamp slice", a, b)) SliceClamp(b, a);
}

// Rectangles -----------------------------------------------------------------------

const RectangleSliceInfo* checked_rect(const char* name) {
  // The rectangle check comes before RectangleData is asked for the details. The result is const
  // because changes go through change_rect_plotslice.
  return check_rect_handle(cmdargs[0], name) ? RectangleData(slice_from_handle(cmdargs[0])) : nullptr;
}
void cmd_get_rect_style(int32_t) {
  if (const RectangleSliceInfo* dat = checked_rect("get rect style")) cmdresult = dat->style;
}
void cmd_get_rect_fgcol(int32_t) {
  if (const RectangleSliceInfo* dat = checked_rect("get rect fgcol")) cmdresult = dat->fgcol;
}
void cmd_get_rect_bgcol(int32_t) {
  if (const RectangleSliceInfo* dat = checked_rect("get rect bgcol")) cmdresult = dat->bgcol;
}
void cmd_get_rect_border(int32_t) {
  if (const RectangleSliceInfo* dat = checked_rect("get rect border")) cmdresult = dat->border;
}
void cmd_get_rect_trans(int32_t) {
  if (const RectangleSliceInfo* dat = checked_rect("get rect trans")) cmdresult = dat->translucent;
}

void cmd_set_rect_style(int32_t) {
  // Only the value is checked here; the handle goes on unchecked to change_rect_plotslice. Every
  // argument but the style carries its keep value.
  if (range_check(cmdargs[1], -1, 14, "set rect style", "style"))
    change_rect_plotslice(cmdargs[0], cmdargs[1], KEEP_COLOUR, KEEP_COLOUR, KEEP_STYLE, KEEP_STYLE);
}
void cmd_set_rect_fgcol(int32_t) {
  // After the handle the order is style, background, foreground, border, translucency. The
  // background comes before the foreground, so the new colour belongs in the fourth position.
  if (range_check(cmdargs[1], 0, 255, "set rect fgcol", "fgcol"))
    change_rect_plotslice(cmdargs[0], KEEP_STYLE, KEEP_COLOUR, cmdargs[1], KEEP_STYLE, KEEP_STYLE);
}
void cmd_set_rect_bgcol(int32_t) {
  // Starting the range at 0 keeps a script's -1 from being taken as KEEP_COLOUR.
  if (range_check(cmdargs[1], 0, 255, "set rect bgcol", "bgcol"))
    change_rect_plotslice(cmdargs[0], KEEP_STYLE, cmdargs[1], KEEP_COLOUR, KEEP_STYLE, KEEP_STYLE);
}
void cmd_set_rect_border(int32_t) {
  if (range_check(cmdargs[1], -1, 14, "set rect border", "border"))
    change_rect_plotslice(cmdargs[0], KEEP_STYLE, KEEP_COLOUR, KEEP_COLOUR, cmdargs[1], KEEP_STYLE);
}
void cmd_set_rect_trans(int32_t) {
  // The value is passed on without a range check. Since -2 equals KEEP_STYLE, that argument asks
  // for no change.
  change_rect_plotslice(cmdargs[0], KEEP_STYLE, KEEP_COLOUR, KEEP_COLOUR, KEEP_STYLE, cmdargs[1]);
}

// The ids of the plain fields, such as 392..399, 406 and 409, are left out because they come from
// the two field tables. No id appears in more than one table.
constexpr std::array<ScriptCommandBinding, 39> SLICE_COMMANDS = {{
    {359, "slice is sprite", cmd_slice_is_sprite},
    {360, "lookup slice", cmd_lookup_script_layer},
    {361, "free slice", cmd_free_slice},
    {362, "first child", cmd_first_child},
    {363, "next sibling", cmd_next_sibling},
    {364, "create container", cmd_create_container},
    {365, "set parent", cmd_set_parent},
    {366, "check parentage", cmd_check_parentage},
    {367, "slice screen x", cmd_slice_screen_x},
    {368, "slice screen y", cmd_slice_screen_y},
    {369, "slice is container", cmd_slice_is_container},
    {370, "create rect", cmd_create_rect},
    {371, "slice is rect", cmd_slice_is_rect},
    {372, "set slice width", cmd_set_slice_width},
    {373, "set slice height", cmd_set_slice_height},
    {374, "get rect style", cmd_get_rect_style},
    {375, "set rect style", cmd_set_rect_style},
    {376, "get rect fgcol", cmd_get_rect_fgcol},
    {377, "set rect fgcol", cmd_set_rect_fgcol},
    {378, "get rect bgcol", cmd_get_rect_bgcol},
    {379, "set rect bgcol", cmd_set_rect_bgcol},
    {380, "get rect border", cmd_get_rect_border},
    {381, "set rect border", cmd_set_rect_border},
    {382, "get rect trans", cmd_get_rect_trans},
    {383, "set rect trans", cmd_set_rect_trans},
    {384, "slice collide point", cmd_slice_collide_point},
    {385, "slice collide", cmd_slice_collide},
    {386, "slice contains", cmd_slice_contains},
    {387, "clamp slice", cmd_clamp_slice},
    {400, "fill parent", cmd_fill_parent},
    {401, "is filling parent", cmd_is_filling_parent},
    {402, "slice to front", cmd_slice_to_front},
    {403, "slice to back", cmd_slice_to_back},
    {404, "last child", cmd_last_child},
    {405, "y sort children", cmd_y_sort_children},
    {407, "sort children", cmd_sort_children},
    {408, "previous sibling", cmd_previous_sibling},
    {410, "get slice extra", cmd_get_slice_extra},
    {411, "set slice extra", cmd_set_slice_extra},
}};

}  // namespace

void register_cmd_slices() {
  register_script_commands(SLICE_COMMANDS);
  // Each field table must be registered with its own handler. With the wrong one, field_of would
  // miss the id and fall back to the first row, so the command would act on x.
  for (const SliceField& f : READ_FIELDS) register_script_command(f.id, f.name, cmd_read_field);
  for (const SliceField& f : WRITE_FIELDS) register_script_command(f.id, f.name, cmd_write_field);
}
