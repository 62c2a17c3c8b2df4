// The script slice-handle table and the checks and slice changes shared by the
// slice and sprite commands.
#include "script/slicehandles.h"

#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "gamedata/gen.h"
#include "gamedata/spritetypes.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"

namespace {

// Maps the small numbers that scripts use to slice pointers, through one growing table. Making or
// looking up a handle fills an entry, and the freed-slice hook empties it again, so a stale number
// reads as null instead of a dangling pointer. The check functions build on each other: the range
// and empty-entry test comes first, then the slice type, then the sprite data. The load and change
// functions run their checks before they touch the slice tree, so a refused call leaves it as it
// was.
constexpr int32_t INITIAL_HANDLES = 64;

// Entry 0 is never used, so a handle is its own index. Never destroyed, so a
// slice freed while the program ends still finds it.
std::vector<Slice*>& table() {
  // Built on the first call, so code that runs during static initialisation can already use it.
  // The extra element is the unused entry 0: 65 elements give handles 1 to 64.
  static auto* scriptslices = new std::vector<Slice*>(INITIAL_HANDLES + 1, nullptr);
  return *scriptslices;
}

// Counts the entries that are not null. Every change to the table must keep it in step, because
// the freed-slice hook skips its search when it is 0.
int32_t used_handles = 0;

void forget_freed_slice(Slice* sl) {
  if (used_handles == 0 || !sl) return;
  std::vector<Slice*>& slices = table();
  // The search goes on after a match, since new_slice_handle does not look for an existing entry
  // and one slice may hold several handles.
  for (size_t i = 1; i < slices.size(); ++i) {
    if (slices[i] == sl) {
      slices[i] = nullptr;
      --used_handles;
    }
  }
}

// The table and its hook exist from program start.
const bool hook_installed = (install_slice_handle_hook(), true);

std::string handle_text(int32_t handle) { return std::to_string(handle); }

// The highest sprite number of a sprite type; false (logged) for a type that
// does not exist.
bool sprite_type_limit(int32_t spritetype, std::string& name, int32_t& last) {
  const SpriteTypeInfo* info = sprite_type_info(spritetype);
  if (!info) return false;
  name = info->name;
  // A type without a usable gen index gets -1, which leaves the range 0 to -1 with no sprite
  // number in it.
  last = info->genmax >= 0 && info->genmax < GEN_WORDS ? gen[info->genmax] : -1;
  return true;
}

}  // namespace

void install_slice_handle_hook() {
  (void)hook_installed;
  set_slice_freed_hook(forget_freed_slice);
}

int32_t slice_handle_count() { return static_cast<int32_t>(table().size()) - 1; }

Slice* slice_from_handle(int32_t handle) {
  if (handle < 1 || handle > slice_handle_count()) return nullptr;
  return table()[static_cast<size_t>(handle)];
}

int32_t new_slice_handle(Slice* sl) {
  std::vector<Slice*>& slices = table();
  if (!sl) return 0;
  size_t handle = 1;
  while (handle < slices.size() && slices[handle]) ++handle;
  // With handles 1 to 64 all taken, the search stops at 65, which is the table's size; one more
  // element makes index 65 valid.
  if (handle == slices.size()) slices.push_back(nullptr);
  slices[handle] = sl;
  ++used_handles;
  return static_cast<int32_t>(handle);
}

int32_t slice_handle_of(Slice* sl) {
  if (!sl) return 0;
  const std::vector<Slice*>& slices = table();
  for (size_t i = 1; i < slices.size(); ++i)
    if (slices[i] == sl) return static_cast<int32_t>(i);
  // Only a slice without an entry gets a new one, so repeated calls for the same slice give the
  // same number.
  return new_slice_handle(sl);
}

void clear_slice_handle_table() {
  // Only the handles go; the slices themselves are not destroyed here.
  for (Slice*& entry : table()) entry = nullptr;
  used_handles = 0;
}

int32_t check_slice_handle(int32_t handle, std::string_view context) {
  if (handle < 1 || handle > slice_handle_count()) {
    debuglogline(std::string(context) + ": invalid slice handle " + handle_text(handle));
    return 0;
  }
  if (!slice_from_handle(handle)) {
    debuglogline(std::string(context) + ": slice handle " + handle_text(handle) + " has already been deleted");
    return 0;
  }
  return -1;
}

int32_t valid_spriteslice_dat(Slice* sl) {
  if (!sl) {
    debuglogline("null slice ptr in valid_spriteslice_dat");
    return 0;
  }
  if (!SpriteData(sl)) {
    // Only the slice is passed in, so the number in the message is the first argument of the
    // current command.
    debuglogline(DescribeSliceType(sl) + " handle " + std::to_string(cmdargs[0]) + " has null dat pointer");
    return 0;
  }
  return -1;
}

int32_t check_sprite_handle(int32_t handle, std::string_view context) {
  // This must come first: it ensures that the slice is not null before its type is read.
  if (!check_slice_handle(handle, context)) return 0;
  Slice* sl = slice_from_handle(handle);
  if (sl->slicetype != SL_SPRITE) {
    debuglogline(std::string(context) + ": slice handle " + handle_text(handle) + " is not a sprite");
    return 0;
  }
  return valid_spriteslice_dat(sl);
}

int32_t check_rect_handle(int32_t handle, std::string_view context) {
  if (!check_slice_handle(handle, context)) return 0;
  if (slice_from_handle(handle)->slicetype != SL_RECTANGLE) {
    debuglogline(std::string(context) + ": slice handle " + handle_text(handle) + " is not a rect");
    return 0;
  }
  return -1;
}

int32_t check_resizable_handle(int32_t handle, std::string_view context, bool ignorefill) {
  if (!check_slice_handle(handle, context)) return 0;
  const Slice* sl = slice_from_handle(handle);
  if (sl->slicetype == SL_CONTAINER || sl->slicetype == SL_RECTANGLE) {
    if (sl->fill == 0 || ignorefill) return -1;
    debuglogline(std::string(context) + ": slice handle " + handle_text(handle) +
                 " cannot be resized while filling parent");
    return 0;
  }
  debuglogline(std::string(context) + ": slice handle " + handle_text(handle) + " is not resizeable");
  return 0;
}

int32_t load_sprite_plotslice(int32_t spritetype, int32_t record, int32_t pal) {
  std::string name;
  int32_t last = -1;
  if (!sprite_type_limit(spritetype, name, last)) return 0;
  // Checked before the slice is made, so a bad number leaves no stray slice under the script
  // layer.
  if (!range_check(record, 0, last, "load_sprite_plotslice/" + name, "sprite number")) return 0;
  SpriteSliceInfo dat;
  Slice* sl = MakeSpriteSlice(scriptlayer, dat);
  ChangeSpriteSlice(sl, spritetype, record, pal, -1, -2, -2);
  return new_slice_handle(sl);
}

void change_sprite_plotslice(int32_t handle, int32_t spritetype, int32_t record, int32_t pal, int32_t frame,
                             int32_t fliph, int32_t flipv) {
  std::string name;
  int32_t last = -1;
  if (!sprite_type_limit(spritetype, name, last)) return;
  // The type's name joins the context, so each message from the checks below also tells which
  // sprite type was asked for.
  const std::string context = "change_sprite_plotslice/" + name;
  if (!check_slice_handle(handle, context)) return;
  if (!range_check(record, 0, last, context, "sprite number")) return;
  ChangeSpriteSlice(slice_from_handle(handle), spritetype, record, pal, frame, fliph, flipv);
}

void change_rect_plotslice(int32_t handle, int32_t style, int32_t bgcol, int32_t fgcol, int32_t border,
                           int32_t translucent) {
  if (!check_slice_handle(handle, "change_rect_plotslice")) return;
  Slice* sl = slice_from_handle(handle);
  if (sl->slicetype != SL_RECTANGLE) {
    debuglogline("change_rect_plotslice: " + DescribeSliceType(sl) + " is not a rect");
    return;
  }
  ChangeRectangleSlice(sl, style, bgcol, fgcol, border, translucent);
}
