// Rectangle, Text, Sprite, Menu and MenuItem slices: their makers and their
// operations.
#include "slices/slicetypes.h"

#include <cstdint>
#include <span>
#include <string>

#include "engine/boxes.h"
#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/util.h"
#include "engine/video.h"
#include "slices/slicefile.h"

namespace {

// Both pointers stay null until set_slice_sprite_hooks runs. spritetypesize answers false for a
// null type hook, and loadspriteslice returns before it would call a null load hook.
SliceSpriteTypeHook spritetypehook = nullptr;
SliceSpriteLoadHook spriteloadhook = nullptr;

// These are indexes into uicolors, looked up at draw time. UI_SELECTED is the first of a pair:
// adding a menu's tog of 0 or 1 gives entry 3 or 4.
constexpr int32_t UI_TEXT = 13;
constexpr int32_t UI_DISABLED = 2;
constexpr int32_t UI_SELECTED = 3;

// The index is 64 bits wide so that a sum such as UI_SELECTED + tog can be passed without
// overflowing first.
int32_t uicolor(int64_t n) { return at_or(std::span<const int32_t>(uicolors), n, "slice UI colour"); }

// Flags are stored as -1 or 0, so 1 and -1 both come out as -1.
int32_t truth(int32_t n) { return n ? -1 : 0; }

// The cast from a void pointer checks nothing, so slicetype is the only guard against reading one
// record as another. newtyped therefore has to set type and data as a matching pair. A null slice
// gives null, which lets a caller pass a parent without testing it.
template <class Info>
Info* dataof(Slice* sl, int32_t type) {
  if (!sl || sl->slicetype != type) return nullptr;
  return static_cast<Info*>(sl->sliceddata);
}

// Deleting through a void pointer would run no destructor, so a slice's free slot must hold the
// instance for its own record type. Clearing the pointer makes a second call delete null, which
// does nothing.
template <class Info>
void freedataof(Slice* sl) {
  delete static_cast<Info*>(sl->sliceddata);
  sl->sliceddata = nullptr;
}

// "Attempt to use Text slice 1234 as a rectangle": a slice of the wrong type
// handed to a Change operation.
void logwrongtype(const Slice* sl, std::string_view as) {
  debuglogline("Attempt to use " + DescribeSliceType(sl) + " slice " +
               std::to_string(reinterpret_cast<uintptr_t>(sl)) + " " + std::string(as));
}

// With no hook installed the answer is false and size keeps its defaults, so frames is 0.
bool spritetypesize(int32_t spritetype, SliceSpriteSize& size) {
  return spritetypehook && spritetypehook(spritetype, size);
}

// The slice takes ownership of data, which must come from new because the free operation deletes
// it. The fit operation is not set here; MakeTextSlice installs its own afterwards.
Slice* newtyped(Slice* parent, int32_t type, void* data, SliceDrawOp draw, SliceFreeOp freedata,
                SliceSaveOp save, SliceLoadOp load) {
  Slice* sl = NewPlainSlice(parent);
  sl->slicetype = type;
  sl->sliceddata = data;
  sl->draw = draw;
  sl->freedata = freedata;
  sl->save = save;
  sl->load = load;
  return sl;
}

// Rectangle ------------------------------------------------------------------

void SaveRectangleSlice(Slice* sl, SliceFileWrite& file) {
  const RectangleSliceInfo* dat = RectangleData(sl);
  if (!dat) return;
  // A new rectangle has no style and no border (-1), so -1 is what leaving
  // those keys out must read back as.
  WriteSliceIntKey(file, "style", dat->style, -1, true);
  WriteSliceIntKey(file, "fg", dat->fgcol, 0, true);
  WriteSliceIntKey(file, "bg", dat->bgcol, 0, true);
  WriteSliceBoolKey(file, "trans", dat->translucent, 0, true);
  WriteSliceIntKey(file, "border", dat->border, -1, true);
}

// True means the key was taken. The text value goes unused because these keys are all numeric.
bool LoadRectangleSlice(Slice* sl, std::string_view key, std::string_view, int32_t n, bool&) {
  RectangleSliceInfo* dat = RectangleData(sl);
  if (!dat) return false;
  if (key == "style")
    dat->style = n;
  else if (key == "fg")
    dat->fgcol = n;
  else if (key == "bg")
    dat->bgcol = n;
  else if (key == "trans")
    dat->translucent = truth(n);
  else if (key == "border")
    dat->border = n;
  else
    return false;
  // A loaded style takes effect at the next draw, whatever order the keys came in. With style 2
  // that draw replaces the loaded fg, bg and border; with style -1 they stand as read.
  dat->style_loaded = 0;
  return true;
}

// Text -----------------------------------------------------------------------

void SaveTextSlice(Slice* sl, SliceFileWrite& file) {
  const TextSliceInfo* dat = TextData(sl);
  if (!dat) return;
  WriteSliceStringKey(file, "s", dat->s, true, "", true);
  WriteSliceIntKey(file, "col", dat->col, 0, true);
  WriteSliceBoolKey(file, "outline", dat->outline, 0, true);
  WriteSliceBoolKey(file, "wrap", dat->wrap, 0, true);
}

bool LoadTextSlice(Slice* sl, std::string_view key, std::string_view valuetext, int32_t n, bool& checkn) {
  TextSliceInfo* dat = TextData(sl);
  if (!dat) return false;
  if (key == "s") {
    dat->s = StripQuotes(valuetext);
    // The value is text, so n says nothing about it and the caller is told not to check it.
    checkn = false;
  } else if (key == "col") {
    dat->col = n;
  } else if (key == "outline") {
    dat->outline = truth(n);
  } else if (key == "wrap") {
    dat->wrap = truth(n);
  } else {
    return false;
  }
  return true;
}

// Sprite ---------------------------------------------------------------------

void releasesprite(SpriteSliceInfo& dat) {
  spriterelease(dat.img);
  spritepalrelease(dat.palette);
  // PaintSpriteSlice prefers flipped whenever it is not empty, so copies left here would be drawn
  // in place of newly loaded frames.
  dat.flipped.clear();
  dat.loaded = 0;
}

void FreeSpriteSlice(Slice* sl) {
  // The record's destructor knows nothing of the shared frames and palette behind its raw
  // pointers, so they are released before the record is deleted.
  if (auto* dat = static_cast<SpriteSliceInfo*>(sl->sliceddata)) releasesprite(*dat);
  freedataof<SpriteSliceInfo>(sl);
}

// Loads the frames and palette for the current settings. A failed load still
// counts as loaded, so a bad sprite is reported once and not every frame.
void loadspriteslice(Slice* sl, SpriteSliceInfo& dat) {
  // The old references are given back before the hook overwrites the pointers. This also sets
  // loaded to 0, so it has to come before the next line.
  releasesprite(dat);
  dat.loaded = -1;
  SliceSpriteSize size;
  if (!spritetypesize(dat.spritetype, size)) {
    debuglogline("Sprite slice: sprite type " + std::to_string(dat.spritetype) + " does not exist");
    return;
  }
  // The slice takes the type's size even when no load hook is installed.
  sl->width = size.w;
  sl->height = size.h;
  if (!spriteloadhook) return;
  spriteloadhook(dat.spritetype, dat.record, dat.pal, dat.img, dat.palette);
  // An unflipped sprite keeps drawing from the shared frames and needs no copies.
  if (!dat.img || (!dat.flipHoriz && !dat.flipVert)) return;
  // Mirrored copies of every frame of the record take the shared frames' place.
  const int32_t count = dat.img->framecount;
  // A negative count turned into size_t would ask for an enormous reserve.
  dat.flipped.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) {
    // Mirroring works on a copy because other users of the record may share the original frames.
    // NOREFC and the empty key keep the copy out of the shared frames' reference counting and
    // cache lookup.
    SpriteFrame copy = dat.img[i];
    copy.refcount = NOREFC;
    copy.cachekey.clear();
    if (dat.flipHoriz) spritemirrorx(&copy, 1);
    if (dat.flipVert) spritemirrory(&copy, 1);
    dat.flipped.push_back(std::move(copy));
  }
  // The loop reads from img, so the shared frames can be released only once the copies are
  // complete.
  spriterelease(dat.img);
}

void SaveSpriteSlice(Slice* sl, SliceFileWrite& file) {
  const SpriteSliceInfo* dat = SpriteData(sl);
  if (!dat) return;
  // Only the settings are written. The frames and palette are fetched again from them after
  // loading.
  WriteSliceIntKey(file, "sprtype", dat->spritetype, 0, true);
  WriteSliceIntKey(file, "rec", dat->record, 0, true);
  WriteSliceIntKey(file, "pal", dat->pal, -1, true);
  WriteSliceIntKey(file, "frame", dat->frame, 0, true);
  WriteSliceBoolKey(file, "fliph", dat->flipHoriz, 0, true);
  WriteSliceBoolKey(file, "flipv", dat->flipVert, 0, true);
}

bool LoadSpriteSlice(Slice* sl, std::string_view key, std::string_view, int32_t n, bool&) {
  SpriteSliceInfo* dat = SpriteData(sl);
  if (!dat) return false;
  if (key == "sprtype")
    dat->spritetype = n;
  else if (key == "rec")
    dat->record = n;
  else if (key == "pal")
    dat->pal = n;
  else if (key == "frame")
    dat->frame = n;
  else if (key == "fliph")
    dat->flipHoriz = truth(n);
  else if (key == "flipv")
    dat->flipVert = truth(n);
  else
    return false;
  // Clearing loaded makes the next draw fetch frames for the new settings. The frame number is
  // stored unchecked here; PaintSpriteSlice draws nothing when it is out of range.
  dat->loaded = 0;
  return true;
}

// Menu and MenuItem ----------------------------------------------------------

void SaveMenuSlice(Slice*, SliceFileWrite&) { debuglogline("SaveMenuSlice not implemented"); }
void SaveMenuItemSlice(Slice*, SliceFileWrite&) { debuglogline("SaveMenuItemSlice not implemented"); }

bool LoadMenuSlice(Slice*, std::string_view, std::string_view, int32_t, bool&) {
  debuglogline("LoadMenuSlice not implemented");
  return false;
}
bool LoadMenuItemSlice(Slice*, std::string_view, std::string_view, int32_t, bool&) {
  debuglogline("LoadMenuItemSlice not implemented");
  return false;
}

}  // namespace

// Install the hooks before the first sprite is drawn. A sprite drawn without them is marked loaded
// all the same, and it is not tried again until one of its settings changes.
void set_slice_sprite_hooks(SliceSpriteTypeHook typehook, SliceSpriteLoadHook loadhook) {
  spritetypehook = typehook;
  spriteloadhook = loadhook;
}

RectangleSliceInfo* RectangleData(Slice* sl) { return dataof<RectangleSliceInfo>(sl, SL_RECTANGLE); }
TextSliceInfo* TextData(Slice* sl) { return dataof<TextSliceInfo>(sl, SL_TEXT); }
SpriteSliceInfo* SpriteData(Slice* sl) { return dataof<SpriteSliceInfo>(sl, SL_SPRITE); }
MenuSliceInfo* MenuData(Slice* sl) { return dataof<MenuSliceInfo>(sl, SL_MENU); }
MenuItemSliceInfo* MenuItemData(Slice* sl) { return dataof<MenuItemSliceInfo>(sl, SL_MENUITEM); }

// Makers ---------------------------------------------------------------------

Slice* MakeRectangleSlice(Slice* parent, const RectangleSliceInfo& dat) {
  // Only the colours and translucency of dat carry over. A style or border passed in is replaced
  // by -1, so a caller that wants one sets it afterwards with ChangeRectangleSlice.
  auto* copy = new RectangleSliceInfo(dat);
  copy->border = -1;
  copy->style = -1;
  return newtyped(parent, SL_RECTANGLE, copy, PaintRectangleSlice, freedataof<RectangleSliceInfo>,
                  SaveRectangleSlice, LoadRectangleSlice);
}

Slice* MakeTextSlice(Slice* parent, const TextSliceInfo& dat) {
  Slice* sl = newtyped(parent, SL_TEXT, new TextSliceInfo(dat), PaintTextSlice, freedataof<TextSliceInfo>,
                       SaveTextSlice, LoadTextSlice);
  sl->fitcontent = FitTextSliceWidth;
  // The first width is that of the unwrapped text even if wrap is set. FitTextSliceWidth later
  // leaves the width of wrapped text alone.
  sl->width = text_pixel_width(dat.s);
  return sl;
}

Slice* MakeSpriteSlice(Slice* parent, const SpriteSliceInfo& dat) {
  // The settings are copied; loaded frames belong to the slice they were
  // loaded for, so the new slice loads its own at its first draw.
  auto* copy = new SpriteSliceInfo;
  // Copying the whole record would also copy the raw img and palette pointers, and both slices
  // would then release the same references. Width and height stay as NewPlainSlice gave them until
  // the first load or a change of sprite type.
  copy->spritetype = dat.spritetype;
  copy->record = dat.record;
  copy->pal = dat.pal;
  copy->frame = dat.frame;
  copy->flipHoriz = dat.flipHoriz;
  copy->flipVert = dat.flipVert;
  return newtyped(parent, SL_SPRITE, copy, PaintSpriteSlice, FreeSpriteSlice, SaveSpriteSlice, LoadSpriteSlice);
}

Slice* MakeMenuSlice(Slice* parent, const MenuSliceInfo& dat) {
  return newtyped(parent, SL_MENU, new MenuSliceInfo(dat), PaintMenuSlice, freedataof<MenuSliceInfo>,
                  SaveMenuSlice, LoadMenuSlice);
}

Slice* MakeMenuItemSlice(Slice* parent, const MenuItemSliceInfo& dat) {
  // The slice is attached first so that the parent's child count includes it: for a first child
  // the count is 1 and the ordinal 0. Any ordinal in dat is overwritten.
  Slice* sl = newtyped(parent, SL_MENUITEM, new MenuItemSliceInfo(dat), PaintMenuItemSlice,
                       freedataof<MenuItemSliceInfo>, SaveMenuItemSlice, LoadMenuItemSlice);
  // Its place among its parent's children; an item made on its own is item 0.
  MenuItemData(sl)->ordinal = parent ? parent->numchildren - 1 : 0;
  return sl;
}

// Draw operations ------------------------------------------------------------

void ApplyRectangleStyle(Slice*, RectangleSliceInfo& dat) {
  // A bad style is reset to -1, so it is logged once and not at each draw. The colours and border
  // keep their earlier values.
  if (dat.style < 0 || dat.style >= BOX_STYLES) {
    debuglogline("Rectangle slice: box style " + std::to_string(dat.style) + " out of range 0.." +
                 std::to_string(BOX_STYLES - 1));
    dat.style = -1;
    return;
  }
  // Box colours lie in pairs, fill first and then edge. Style 3 reads the entries 6 and 7 past
  // UI_BOX_FILL_FIRST, and its border set has the same number, 3.
  dat.bgcol = uicolor(UI_BOX_FILL_FIRST + 2 * dat.style);
  dat.fgcol = uicolor(UI_BOX_FILL_FIRST + 1 + 2 * dat.style);
  dat.border = dat.style;
  dat.style_loaded = -1;
}

void PaintRectangleSlice(Slice* sl, int32_t page) {
  RectangleSliceInfo* dat = RectangleData(sl);
  if (!dat) return;
  // Loading only stores the style number, so the colours are looked up here at the first draw.
  // style_loaded then prevents a repeat until a field changes.
  if (dat->style >= 0 && !dat->style_loaded) ApplyRectangleStyle(sl, *dat);
  drawborderbox(sl->screenx, sl->screeny, sl->width, sl->height, dat->bgcol, dat->fgcol, page,
                dat->translucent, dat->border);
}

void PaintTextSlice(Slice* sl, int32_t page) {
  TextSliceInfo* dat = TextData(sl);
  if (!dat) return;
  std::string text = dat->s;
  if (dat->wrap) {
    // A character cell is 8 pixels wide, so a width of 80 wraps at 10 characters. A width of 7 or
    // less cannot hold one character, and the text then runs to pixel 320: with x at 40 that is 35
    // characters. The subtraction is done in 64 bits so that an extreme x cannot overflow.
    const int64_t chars = sl->width > 7 ? sl->width / 8 : (int64_t{320} - sl->x) / 8;
    text = wrap_text_lines(text, saturate32(chars), '\n');
  }
  const int32_t col = dat->col ? dat->col : uicolor(UI_TEXT);
  // Lines are 10 pixels apart, so a slice at 20 prints at 20, 30 and 40. The 64-bit counter cannot
  // overflow before the loop passes the bottom of the page.
  int64_t liney = sl->screeny;
  for (const std::string& line : split_text(text, '\n')) {
    if (liney >= PAGE_HEIGHT) break;  // nothing further down can show
    if (dat->outline) {
      printedged(line, sl->screenx, saturate32(liney), col, page);
    } else {
      settextcolors(col, 0);
      printtext(line, sl->screenx, saturate32(liney), page);
    }
    liney += 10;
  }
}

void PaintSpriteSlice(Slice* sl, int32_t page) {
  SpriteSliceInfo* dat = SpriteData(sl);
  if (!dat) return;
  // Makers, loading and the Change operation leave loaded at 0, so the fetch happens here, at the
  // first draw that needs it.
  if (!dat->loaded) loadspriteslice(sl, *dat);
  const SpriteFrame* frame = nullptr;
  // The mirrored copies are used if there are any, else the shared frames. After a failed load
  // there are neither, the count is 0 and nothing is drawn.
  const int64_t count = dat->flipped.empty() ? (dat->img ? dat->img->framecount : 0)
                                             : static_cast<int64_t>(dat->flipped.size());
  // The stored frame can be out of range, from a loaded file or after a change to a type with
  // fewer frames, so it is tested before indexing.
  if (dat->frame >= 0 && dat->frame < count)
    frame = dat->flipped.empty() ? dat->img + dat->frame : &dat->flipped[static_cast<size_t>(dat->frame)];
  if (!frame) return;
  // Without a palette the span stays empty, and the frame is still drawn.
  std::span<const uint8_t> colours;
  if (dat->palette) colours = dat->palette->col;
  drawspriteframe(frame, colours, sl->screenx, sl->screeny, 1, 1, page);
}

void PaintMenuSlice(Slice* sl, int32_t) {
  // A menu paints nothing itself. It flips tog at each draw, which makes the selected item
  // alternate between UI colours 3 and 4.
  if (MenuSliceInfo* dat = MenuData(sl)) dat->tog = dat->tog ? 0 : 1;
}

void PaintMenuItemSlice(Slice* sl, int32_t page) {
  MenuItemSliceInfo* dat = MenuItemData(sl);
  if (!dat) return;
  int32_t col = uicolor(UI_TEXT);
  // MenuData gives null for a missing parent or one of another type, and such an item is never
  // shown as selected. Selection is tested before disabled, so a disabled item still blinks when
  // selected.
  const MenuSliceInfo* menu = MenuData(sl->parent);
  if (menu && dat->ordinal == menu->selected)
    col = uicolor(int64_t{UI_SELECTED} + menu->tog);
  else if (dat->disabled)
    col = uicolor(UI_DISABLED);
  printedged(dat->caption, sl->screenx, sl->screeny, col, page);
}

void FitTextSliceWidth(Slice* sl) {
  TextSliceInfo* dat = TextData(sl);
  // For wrapped text the width is an input, since it decides where lines break, so it must not be
  // replaced by the text's own width.
  if (dat && !dat->wrap) sl->width = text_pixel_width(dat->s);
}

void FitMenuItemSliceWidth(Slice* sl) {
  // The product is taken in 64 bits and clamped; a caption of 12 characters gives 96.
  if (MenuItemSliceInfo* dat = MenuItemData(sl))
    sl->width = saturate32(static_cast<int64_t>(dat->caption.size()) * 8);
}

// Change operations ----------------------------------------------------------

void ChangeRectangleSlice(Slice* sl, int32_t style, int32_t bgcol, int32_t fgcol, int32_t border,
                          int32_t translucent) {
  if (!sl) {
    debuglogline("ChangeRectangleSlice null ptr");
    return;
  }
  RectangleSliceInfo* dat = RectangleData(sl);
  if (!dat) {
    logwrongtype(sl, "as a rectangle");
    return;
  }
  // Style goes first because a colour or border given in the same call cancels it: style 4 with
  // bgcol 10 ends as style -1 and bgcol 10. For border, -1 is a real value that removes the border
  // and the style with it. To set only a style, pass -2 there.
  if (style >= -1) dat->style = style;
  if (bgcol >= 0) {
    dat->bgcol = bgcol;
    dat->style = -1;
  }
  if (fgcol >= 0) {
    dat->fgcol = fgcol;
    dat->style = -1;
  }
  if (border >= -1) {
    dat->border = border;
    dat->style = -1;
  }
  if (translucent >= -1) dat->translucent = truth(translucent);
  dat->style_loaded = 0;
  // The style is applied at once, so its colours and border can be read back before the next draw.
  // A number past the last style is logged and becomes -1.
  if (dat->style >= 0) ApplyRectangleStyle(sl, *dat);
}

void ChangeTextSlice(Slice* sl, std::string_view text, int32_t col, int32_t outline, int32_t wrap) {
  if (!sl) {
    debuglogline("ChangeTextSlice null ptr");
    return;
  }
  TextSliceInfo* dat = TextData(sl);
  if (!dat) {
    logwrongtype(sl, "as text");
    return;
  }
  // The length is given because a view made from the bare literal would end at the zero byte and
  // be empty. Empty text is a real value that clears the slice.
  if (text != std::string_view("\0", 1)) dat->s = std::string(text);
  if (col >= 0) dat->col = col;
  if (outline >= -1) dat->outline = truth(outline);
  if (wrap >= -1) dat->wrap = truth(wrap);
  // This runs after wrap is stored, so turning wrap on keeps the present width and turning it off
  // fits the width to the text.
  FitTextSliceWidth(sl);
}

void ChangeSpriteSlice(Slice* sl, int32_t spritetype, int32_t record, int32_t pal, int32_t frame, int32_t fliph,
                       int32_t flipv) {
  if (!sl) {
    debuglogline("ChangeSpriteSlice null ptr");
    return;
  }
  SpriteSliceInfo* dat = SpriteData(sl);
  if (!dat) {
    logwrongtype(sl, "as a sprite");
    return;
  }
  // Changes only mark the sprite for reloading. The old frames stay held until the next draw
  // releases them and loads new ones, so several changes before a draw cost one load.
  bool reload = false;
  if (spritetype >= 0) {
    SliceSpriteSize size;
    // An unknown type leaves the old type and size in place. A known one sets the size now, so
    // that layout need not wait for the draw.
    if (spritetypesize(spritetype, size)) {
      dat->spritetype = spritetype;
      sl->width = size.w;
      sl->height = size.h;
      reload = true;
    } else {
      debuglogline("ChangeSpriteSlice: sprite type " + std::to_string(spritetype) + " does not exist");
    }
  }
  if (record >= 0) {
    dat->record = record;
    reload = true;
  }
  if (pal >= -1) {
    dat->pal = pal;
    reload = true;
  }
  if (frame >= 0) {
    SliceSpriteSize size;
    // The frame is checked against the type in force after the change above, so one call can set
    // both. A type with 4 frames takes 0 to 3; if the lookup fails, frames is 0 and any number is
    // refused. No reload is needed, because a load fetches all the record's frames.
    spritetypesize(dat->spritetype, size);
    if (frame < size.frames)
      dat->frame = frame;
    else
      debuglogline("Sprite frame " + std::to_string(frame) + " is out of range for " + size.name +
                   " sprites, valid range 0 to " + std::to_string(size.frames - 1));
  }
  if (fliph >= -1) {
    dat->flipHoriz = truth(fliph);
    reload = true;
  }
  if (flipv >= -1) {
    dat->flipVert = truth(flipv);
    reload = true;
  }
  if (reload) dat->loaded = 0;
}
