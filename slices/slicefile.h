// The slice tree text format: one key and value a line, a block in braces per
// slice, the children in a "child:[" list. It keeps the layout fields and each
// type's own keys, not computed positions, links or runtime state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "slices/slices.h"

constexpr std::string_view SLICE_FILE_HEADER = "#TLM SliceTree - This format has not yet been finalized";

// An open slice text file. indent is the indent level while writing and the
// line counter while reading. Written lines gather in the first outused bytes
// of out and go to the file in large pieces; a file being read is held whole
// in text, read up to readat, and note is where the reader puts its messages
// together.
struct SliceFileWrite {
  std::string name;
  std::FILE* handle = nullptr;
  int32_t indent = 0;
  std::string out;
  size_t outused = 0;
  std::string text;
  size_t readat = 0;
  std::string_view lastline;  // the last line read, kept for the message of a file that ends mid-slice
  std::string note;

  SliceFileWrite() = default;
  SliceFileWrite(const SliceFileWrite&) = delete;
  SliceFileWrite& operator=(const SliceFileWrite&) = delete;
  ~SliceFileWrite();
};

// Writer. BeginSliceFile returns false (logged) when the file cannot be made.
bool BeginSliceFile(SliceFileWrite& file, const std::string& name);
void WriteSliceBlock(SliceFileWrite& file, Slice* sl);
void EndSliceFile(SliceFileWrite& file);
void WriteSliceFileLine(SliceFileWrite& file, std::string_view text);
void WriteSliceIntKey(SliceFileWrite& file, std::string_view key, int32_t value, int32_t def, bool skip);
void WriteSliceBoolKey(SliceFileWrite& file, std::string_view key, int32_t value, int32_t def, bool skip);
void WriteSliceStringKey(SliceFileWrite& file, std::string_view key, std::string_view value, bool quote,
                         std::string_view def, bool skip);
// A text as a quoted value: double quotes, backslashes and line breaks get a
// backslash, so the value stays on its line and reads back unchanged.
std::string EscapeSliceText(std::string_view text);

// Reader. OpenSliceFileRead returns false (logged) when the file cannot be read.
bool OpenSliceFileRead(SliceFileWrite& file, const std::string& name);
// Reads text already in memory as if it were the named file.
void OpenSliceTextRead(SliceFileWrite& file, std::string_view text, const std::string& name);
void CloseSliceFileRead(SliceFileWrite& file);
// The next line without its line end, a view into the file's text that holds
// until the file is closed or opened again; false at the end of the file.
bool ReadSliceFileLine(SliceFileWrite& file, std::string_view& line);
std::string StripSliceComment(std::string_view line);
int32_t FindOutsideQuotes(std::string_view text, char ch);
bool LoadSliceSplitPair(std::string_view line, std::string& key, std::string& value);
// The same, with key and value as views into the line.
bool LoadSliceSplitPair(std::string_view line, std::string_view& key, std::string_view& value);
int32_t SliceValueInt(std::string_view text);
std::string StripQuotes(std::string_view text);
// Reads one block into sl; skipbrace when its "{" was already read.
void LoadSlice(SliceFileWrite& file, Slice* sl, bool skipbrace);
