// Writing and reading the slice tree text format.
#include "slices/slicefile.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/util.h"
#include "slices/slicetypes.h"

namespace {

// Positions, sizes and paddings read from a file are kept within the 16-bit
// range: nothing larger means anything on a 320 by 200 screen, and a box of
// billions of pixels would take its border pieces forever to draw.
constexpr int32_t SLICE_FILE_COORD_LIMIT = 32767;

// A line without its surrounding blanks and its comment, as a view of it.
std::string_view strip_comment(std::string_view line) {
  constexpr std::string_view blanks = " \t\r\n";
  const size_t first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  line = line.substr(first, line.find_last_not_of(blanks) - first + 1);
  const int32_t hash = FindOutsideQuotes(line, '#');
  if (hash >= 0) line = line.substr(0, static_cast<size_t>(hash));
  return line;
}

std::string linenumber(const SliceFileWrite& file) { return std::to_string(file.indent); }

void writeblock(SliceFileWrite& file, Slice* sl, int32_t depth) {
  if (depth >= SLICE_MAX_DEPTH) {
    debuglogline("WriteSliceBlock: slices nested deeper than " + std::to_string(SLICE_MAX_DEPTH) +
                 " levels are not written to " + file.name);
    return;
  }
  WriteSliceFileLine(file, "{");
  file.indent++;
  WriteSliceIntKey(file, "x", sl->x, 0, true);
  WriteSliceIntKey(file, "y", sl->y, 0, true);
  WriteSliceIntKey(file, "w", sl->width, 0, true);
  WriteSliceIntKey(file, "h", sl->height, 0, true);
  WriteSliceBoolKey(file, "vis", sl->visible, -1, true);
  WriteSliceIntKey(file, "alh", sl->alignhoriz, 0, true);
  WriteSliceIntKey(file, "alv", sl->alignvert, 0, true);
  WriteSliceIntKey(file, "anh", sl->anchorhoriz, 0, true);
  WriteSliceIntKey(file, "anv", sl->anchorvert, 0, true);
  WriteSliceIntKey(file, "padt", sl->paddingtop, 0, true);
  WriteSliceIntKey(file, "padl", sl->paddingleft, 0, true);
  WriteSliceIntKey(file, "padr", sl->paddingright, 0, true);
  WriteSliceIntKey(file, "padb", sl->paddingbottom, 0, true);
  WriteSliceBoolKey(file, "fill", sl->fill, 0, true);
  WriteSliceStringKey(file, "type", DescribeSliceType(sl), true, "", false);
  if (sl->save) sl->save(sl, file);
  if (sl->firstchild) {
    WriteSliceFileLine(file, "child:[");
    file.indent++;
    for (Slice* child = sl->firstchild; child; child = child->nextsibling) writeblock(file, child, depth + 1);
    file.indent--;
    WriteSliceFileLine(file, "]");
  }
  file.indent--;
  WriteSliceFileLine(file, "}");
}

void logwithline(const std::string& message, const std::string& rawline) {
  debuglogline(message);
  debuglogline(rawline);
}

// The layout field a key names, or null.
int32_t* layoutfield(Slice* sl, std::string_view key) {
  if (key == "x") return &sl->x;
  if (key == "y") return &sl->y;
  if (key == "w") return &sl->width;
  if (key == "h") return &sl->height;
  if (key == "vis") return &sl->visible;
  if (key == "alh") return &sl->alignhoriz;
  if (key == "alv") return &sl->alignvert;
  if (key == "anh") return &sl->anchorhoriz;
  if (key == "anv") return &sl->anchorvert;
  if (key == "padt") return &sl->paddingtop;
  if (key == "padl") return &sl->paddingleft;
  if (key == "padr") return &sl->paddingright;
  if (key == "padb") return &sl->paddingbottom;
  if (key == "fill") return &sl->fill;
  return nullptr;
}

bool iscoordinate(std::string_view key) {
  return key == "x" || key == "y" || key == "w" || key == "h" || key == "padt" || key == "padl" ||
         key == "padr" || key == "padb";
}

// Passes over a block that is nested too deep, braces counted, so reading
// goes on after it.
void skipblock(SliceFileWrite& file, bool skipbrace) {
  int64_t level = skipbrace ? 1 : 0;
  std::string raw;
  while (ReadSliceFileLine(file, raw)) {
    const std::string_view line = strip_comment(raw);
    if (line == "{") {
      level++;
    } else if (line == "}") {
      if (--level <= 0) return;
    }
  }
}

void loadblock(SliceFileWrite& file, Slice* sl, bool skipbrace, int32_t depth);

void loadchild(SliceFileWrite& file, Slice* sl, bool skipbrace, int32_t depth) {
  if (depth + 1 >= SLICE_MAX_DEPTH) {
    debuglogline("LoadSlice: slices nested deeper than " + std::to_string(SLICE_MAX_DEPTH) + " levels in line " +
                 linenumber(file) + " are skipped");
    skipblock(file, skipbrace);
    return;
  }
  loadblock(file, NewPlainSlice(sl), skipbrace, depth + 1);
}

void loadtype(Slice* sl, std::string_view value) {
  Slice* made = NewSliceByType(SliceTypeFromText(StripQuotes(value)), nullptr);
  ReplaceSliceType(sl, made);
  // An item's place among its parent's children, which the maker of an
  // orphaned item cannot know.
  if (MenuItemSliceInfo* item = MenuItemData(sl)) {
    int32_t ordinal = 0;
    for (Slice* before = sl->prevsibling; before; before = before->prevsibling) ordinal++;
    item->ordinal = ordinal;
  }
}

void loadblock(SliceFileWrite& file, Slice* sl, bool skipbrace, int32_t depth) {
  int state = skipbrace ? 1 : 0;
  std::string raw, key, value;
  while (ReadSliceFileLine(file, raw)) {
    const std::string_view line = strip_comment(raw);
    if (line.empty()) continue;
    if (state == 0) {
      if (line == "{")
        state = 1;
      else
        logwithline("LoadSlice expected { in line " + linenumber(file) + " but found:", raw);
      continue;
    }
    if (state == 2) {
      if (line == "]")
        state = 1;
      else if (line == "{")
        loadchild(file, sl, true, depth);
      else
        logwithline("LoadSlice: Expected ] or { in line " + linenumber(file) + " but found:", raw);
      continue;
    }
    if (line == "}") return;
    // A line without a key keeps the key and value of the line before.
    if (!LoadSliceSplitPair(line, key, value))
      logwithline("LoadSliceSplitPair failed on line " + linenumber(file), raw);
    const int32_t n = SliceValueInt(value);
    bool checkn = true;
    if (int32_t* field = layoutfield(sl, key)) {
      *field = n;
      if (iscoordinate(key) && (n > SLICE_FILE_COORD_LIMIT || n < -SLICE_FILE_COORD_LIMIT)) {
        *field = keep_in_range(n, -SLICE_FILE_COORD_LIMIT, SLICE_FILE_COORD_LIMIT);
        logwithline("LoadSlice value " + std::to_string(n) + " of " + key + " in line " + linenumber(file) +
                        " out of range, kept at " + std::to_string(*field),
                    raw);
      }
    } else if (key == "type") {
      checkn = false;
      loadtype(sl, value);
    } else if (key == "child") {
      checkn = false;
      if (value != "[") logwithline("LoadSlice expected [ in line " + linenumber(file), raw);
      loadchild(file, sl, false, depth);
      state = 2;
    } else if (!(sl->load && sl->load(sl, key, value, n, checkn))) {
      logwithline("LoadSlice ignored key \"" + key + "\" at line " + linenumber(file), raw);
    }
    if (checkn && value != plainnumtext(n) && !(value == "true" && n == -1) && !(value == "false" && n == 0))
      logwithline("LoadSlice integer conversion mismatch " + std::to_string(n) + "<>" + value + " in line " +
                      linenumber(file),
                  raw);
  }
  logwithline("LoadSlice: File ended mid-slice on line " + linenumber(file), raw);
}

}  // namespace

// Writer ---------------------------------------------------------------------

bool BeginSliceFile(SliceFileWrite& file, const std::string& name) {
  if (file.handle) std::fclose(file.handle);
  file.name = name;
  file.indent = 0;
  file.handle = std::fopen(name.c_str(), "wb");
  if (!file.handle) {
    debuglogline("BeginSliceFile: could not write " + name);
    return false;
  }
  WriteSliceFileLine(file, SLICE_FILE_HEADER);
  return true;
}

void WriteSliceBlock(SliceFileWrite& file, Slice* sl) {
  if (sl) writeblock(file, sl, 0);
}

void EndSliceFile(SliceFileWrite& file) {
  if (file.indent != 0)
    debuglogline("SliceFileWrite indent check fail " + std::to_string(file.indent) + " " + file.name);
  if (file.handle) std::fclose(file.handle);
  file.handle = nullptr;
}

void WriteSliceFileLine(SliceFileWrite& file, std::string_view text) {
  if (!file.handle) return;
  // The indent in pieces of a row of blanks: a deep tree's lines are long.
  static constexpr char blanks[] = "                                                                ";
  constexpr size_t piece = sizeof(blanks) - 1;
  for (size_t left = static_cast<size_t>(file.indent > 0 ? file.indent : 0); left > 0;) {
    const size_t n = left < piece ? left : piece;
    std::fwrite(blanks, 1, n, file.handle);
    left -= n;
  }
  std::fwrite(text.data(), 1, text.size(), file.handle);
  std::fwrite("\r\n", 1, 2, file.handle);
}

void WriteSliceIntKey(SliceFileWrite& file, std::string_view key, int32_t value, int32_t def, bool skip) {
  if (skip && value == def) return;
  WriteSliceFileLine(file, std::string(key) + ":" + plainnumtext(value));
}

void WriteSliceBoolKey(SliceFileWrite& file, std::string_view key, int32_t value, int32_t def, bool skip) {
  if (skip && (value != 0) == (def != 0)) return;
  WriteSliceFileLine(file, std::string(key) + ":" + (value ? "true" : "false"));
}

void WriteSliceStringKey(SliceFileWrite& file, std::string_view key, std::string_view value, bool quote,
                         std::string_view def, bool skip) {
  if (skip && value == def) return;
  std::string line(key);
  line += ':';
  if (quote) {
    line += '"';
    line += EscapeSliceText(value);
    line += '"';
  } else {
    line += value;
  }
  WriteSliceFileLine(file, line);
}

std::string EscapeSliceText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += ch;
    }
  }
  return out;
}

// Reader ---------------------------------------------------------------------

bool OpenSliceFileRead(SliceFileWrite& file, const std::string& name) {
  if (file.handle) std::fclose(file.handle);
  file.name = name;
  file.indent = 0;
  file.handle = fopen_regular(name, "rb");
  if (!file.handle) {
    debuglogline("OpenSliceFileRead: could not read " + name);
    return false;
  }
  return true;
}

void CloseSliceFileRead(SliceFileWrite& file) {
  if (file.handle) std::fclose(file.handle);
  file.handle = nullptr;
}

bool ReadSliceFileLine(SliceFileWrite& file, std::string& line) {
  line.clear();
  if (!file.handle) return false;
  // The handle is this reader's own: no other thread takes from it.
  int ch = getc_unlocked(file.handle);
  if (ch == EOF) return false;
  while (ch != EOF && ch != '\n') {
    line += static_cast<char>(ch);
    ch = getc_unlocked(file.handle);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (file.indent < std::numeric_limits<int32_t>::max()) file.indent++;
  return true;
}

std::string StripSliceComment(std::string_view line) { return std::string(strip_comment(line)); }

int32_t FindOutsideQuotes(std::string_view text, char ch) {
  bool inquotes = false;
  for (size_t i = 0; i < text.size() && i < static_cast<size_t>(std::numeric_limits<int32_t>::max()); ++i) {
    if (inquotes && text[i] == '\\') {
      ++i;  // the next character is an ordinary one
    } else if (text[i] == '"') {
      inquotes = !inquotes;
    } else if (!inquotes && text[i] == ch) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool LoadSliceSplitPair(std::string_view line, std::string& key, std::string& value) {
  const int32_t colon = FindOutsideQuotes(line, ':');
  if (colon < 0) return false;
  key.assign(line.substr(0, static_cast<size_t>(colon)));
  value.assign(line.substr(static_cast<size_t>(colon) + 1));
  return true;
}

int32_t SliceValueInt(std::string_view text) {
  if (text == "true") return -1;
  if (text == "false") return 0;
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  int64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > int64_t{1} << 32) n = int64_t{1} << 32;  // far enough to saturate
  }
  return saturate32(negative ? -n : n);
}

std::string StripQuotes(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"')
    debuglogline("StripQuotes: unmatched quotes " + std::string(text));
  const std::string_view inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size()) {
      const char next = inner[i + 1];
      if (next == '"' || next == '\\') {
        out += next;
        ++i;
        continue;
      }
      if (next == 'n' || next == 'r') {
        out += next == 'n' ? '\n' : '\r';
        ++i;
        continue;
      }
    }
    out += inner[i];
  }
  return out;
}

void LoadSlice(SliceFileWrite& file, Slice* sl, bool skipbrace) {
  if (!sl) {
    debuglogline("LoadSlice: null slice");
    return;
  }
  loadblock(file, sl, skipbrace, 0);
}
