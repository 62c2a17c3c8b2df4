// Script slice handles: scripts never hold slice pointers, only small integer
// handles (from 1) into one table of slices. This module owns that table, the
// checks the slice and sprite commands run on a handle before they touch a
// slice, and the making and changing of sprite and rectangle slices for them.
// Every message goes to the debug log only; a check that fails gives 0 and the
// command does nothing.
#pragma once

#include <cstdint>
#include <string_view>

struct Slice;

// The number of handles in the table (64 at start; it grows one at a time).
int32_t slice_handle_count();
// The slice of a handle, null when the handle is outside the table or free.
// Logs nothing: use the checks below for a handle a script gave.
Slice* slice_from_handle(int32_t handle);

// The first free handle from 1 up, or a new last one when none is free.
int32_t new_slice_handle(Slice* sl);
// 0 for no slice; the first handle that holds it; else a new handle.
int32_t slice_handle_of(Slice* sl);
// Frees every handle (a new game); the table keeps its size.
void clear_slice_handle_table();
// Installs the slice tree's freed-slice hook that frees the handles of a
// deleted slice. Done when the program starts; harmless to repeat.
void install_slice_handle_hook();

// -1 when the handle names a slice; else logged, 0.
int32_t check_slice_handle(int32_t handle, std::string_view context);
// The handle names a Sprite slice with its sprite data.
int32_t check_sprite_handle(int32_t handle, std::string_view context);
int32_t valid_spriteslice_dat(Slice* sl);
int32_t check_rect_handle(int32_t handle, std::string_view context);
// A Container or Rectangle that does not fill its parent (or does, when
// ignorefill is set).
int32_t check_resizable_handle(int32_t handle, std::string_view context, bool ignorefill);

// A new Sprite slice under the script layer; its handle, or 0 when the
// sprite type or number is out of range (no slice is made then).
int32_t load_sprite_plotslice(int32_t spritetype, int32_t record, int32_t pal);
// Changes a sprite slice after checking the handle and the sprite number;
// the values that leave a setting as it was are those of ChangeSpriteSlice.
void change_sprite_plotslice(int32_t handle, int32_t spritetype, int32_t record, int32_t pal, int32_t frame,
                             int32_t fliph, int32_t flipv);
// Changes a rectangle slice after checking the handle; the values that leave a
// setting as it was are those of ChangeRectangleSlice.
void change_rect_plotslice(int32_t handle, int32_t style, int32_t bgcol, int32_t fgcol, int32_t border,
                           int32_t translucent);
