// Writing and reading the slice tree text format.
#include "slices/slicefile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

bool blankchar(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// A line without its surrounding blanks and its comment, as a view of it.
std::string_view strip_comment(std::string_view line) {
  size_t first = 0, end = line.size();
  while (first < end && blankchar(line[first])) ++first;
  while (end > first && blankchar(line[end - 1])) --end;
  const int32_t hash = FindOutsideQuotes(std::string_view(line.data() + first, end - first), '#');
  if (hash >= 0) end = first + static_cast<size_t>(hash);
  return std::string_view(line.data() + first, end - first);
}

// A piece of a message: a text, or a number written out in a buffer of its
// own (the piece is made where it is used, never copied).
struct Piece {
  Piece(std::string_view piece) : text(piece) {}
  Piece(const char* piece) : text(piece) {}
  Piece(int32_t n) : text(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof(digits), n).ptr - digits)) {}
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;
  char digits[12];
  std::string_view text;
};

// A message put together in file.note, whose room is kept from one message
// to the next, so a damaged file's many messages make no string each. The
// pieces are copied, never looked at.
TALEMILL_NO_COVERAGE std::string_view message(SliceFileWrite& file, std::initializer_list<Piece> pieces) {
  size_t size = 0;
  for (const Piece& piece : pieces) size += piece.text.size();
  file.note.resize(size);
  char* at = file.note.data();
  for (const Piece& piece : pieces) at = std::copy(piece.text.begin(), piece.text.end(), at);
  return file.note;
}

// The room of the writer's buffer, made once for a file.
constexpr size_t SLICE_FILE_OUT_ROOM = 16384;

void flushout(SliceFileWrite& file) {
  if (file.handle && file.outused > 0) std::fwrite(file.out.data(), 1, file.outused, file.handle);
  file.outused = 0;
}

void closehandle(SliceFileWrite& file) {
  flushout(file);
  if (file.handle) std::fclose(file.handle);
  file.handle = nullptr;
}

// Copies bytes into the writer's buffer, which goes to the file when they do
// not fit; a piece larger than the whole buffer goes to the file directly.
TALEMILL_NO_COVERAGE void put(SliceFileWrite& file, std::string_view bytes) {
  if (file.out.size() - file.outused < bytes.size()) {
    flushout(file);
    if (bytes.size() > file.out.size()) {
      std::fwrite(bytes.data(), 1, bytes.size(), file.handle);
      return;
    }
  }
  std::memcpy(file.out.data() + file.outused, bytes.data(), bytes.size());
  file.outused += bytes.size();
}

// Starts the next line with the indent's blanks, set in the buffer as far
// as it has room at a time.
TALEMILL_NO_COVERAGE void beginline(SliceFileWrite& file) {
  for (size_t left = static_cast<size_t>(file.indent > 0 ? file.indent : 0); left > 0;) {
    if (file.outused == file.out.size()) flushout(file);
    const size_t n = std::min(left, file.out.size() - file.outused);
    std::memset(file.out.data() + file.outused, ' ', n);
    file.outused += n;
    left -= n;
  }
}

void endline(SliceFileWrite& file) { put(file, "\r\n"); }

// The characters that a quoted value escapes with a backslash.
constexpr std::array<bool, 256> escapedchars = [] {
  std::array<bool, 256> escaped{};
  for (unsigned char ch : {'"', '\\', '\n', '\r'}) escaped[ch] = true;
  return escaped;
}();

// Hands text to out with double quotes, backslashes and line breaks escaped;
// the runs between them go whole.
template <class Out>
void escapeinto(std::string_view text, Out out) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (!escapedchars[static_cast<unsigned char>(ch)]) continue;
    out(text.substr(run, i - run));
    const char escape[2] = {'\\', ch == '\n' ? 'n' : ch == '\r' ? 'r' : ch};
    out(std::string_view(escape, 2));
    run = i + 1;
  }
  out(text.substr(run));
}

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

void logwithline(std::string_view message, std::string_view rawline) {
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
  std::string_view raw;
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
    debuglogline(message(file, {"LoadSlice: slices nested deeper than ", SLICE_MAX_DEPTH, " levels in line ",
                                file.indent, " are skipped"}));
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
  // The key and value are views into the file's text, which stays whole
  // while it is read.
  std::string_view raw, key, value;
  while (ReadSliceFileLine(file, raw)) {
    const std::string_view line = strip_comment(raw);
    if (line.empty()) continue;
    if (state == 0) {
      if (line == "{")
        state = 1;
      else
        logwithline(message(file, {"LoadSlice expected { in line ", file.indent, " but found:"}), raw);
      continue;
    }
    if (state == 2) {
      if (line == "]")
        state = 1;
      else if (line == "{")
        loadchild(file, sl, true, depth);
      else
        logwithline(message(file, {"LoadSlice: Expected ] or { in line ", file.indent, " but found:"}), raw);
      continue;
    }
    if (line == "}") return;
    // A line without a key keeps the key and value of the line before.
    if (!LoadSliceSplitPair(line, key, value))
      logwithline(message(file, {"LoadSliceSplitPair failed on line ", file.indent}), raw);
    const int32_t n = SliceValueInt(value);
    bool checkn = true;
    if (int32_t* field = layoutfield(sl, key)) {
      *field = n;
      if (iscoordinate(key) && (n > SLICE_FILE_COORD_LIMIT || n < -SLICE_FILE_COORD_LIMIT)) {
        *field = keep_in_range(n, -SLICE_FILE_COORD_LIMIT, SLICE_FILE_COORD_LIMIT);
        logwithline(message(file, {"LoadSlice value ", n, " of ", key, " in line ", file.indent,
                                   " out of range, kept at ", *field}),
                    raw);
      }
    } else if (key == "type") {
      checkn = false;
      loadtype(sl, value);
    } else if (key == "child") {
      checkn = false;
      if (value != "[") logwithline(message(file, {"LoadSlice expected [ in line ", file.indent}), raw);
      loadchild(file, sl, false, depth);
      state = 2;
    } else if (!(sl->load && sl->load(sl, key, value, n, checkn))) {
      logwithline(message(file, {"LoadSlice ignored key \"", key, "\" at line ", file.indent}), raw);
    }
    if (checkn && value != Piece(n).text && !(value == "true" && n == -1) && !(value == "false" && n == 0))
      logwithline(message(file, {"LoadSlice integer conversion mismatch ", n, "<>", value, " in line ", file.indent}),
                  raw);
  }
  logwithline(message(file, {"LoadSlice: File ended mid-slice on line ", file.indent}), file.lastline);
}

}  // namespace

// Writer ---------------------------------------------------------------------

SliceFileWrite::~SliceFileWrite() { closehandle(*this); }

bool BeginSliceFile(SliceFileWrite& file, const std::string& name) {
  closehandle(file);
  file.name = name;
  file.indent = 0;
  file.handle = std::fopen(name.c_str(), "wb");
  if (!file.handle) {
    debuglogline("BeginSliceFile: could not write " + name);
    return false;
  }
  // The writer's own buffer is the only one: the file takes it in large pieces.
  std::setvbuf(file.handle, nullptr, _IONBF, 0);
  if (file.out.size() < SLICE_FILE_OUT_ROOM) file.out.resize(SLICE_FILE_OUT_ROOM);
  WriteSliceFileLine(file, SLICE_FILE_HEADER);
  return true;
}

void WriteSliceBlock(SliceFileWrite& file, Slice* sl) {
  if (sl) writeblock(file, sl, 0);
}

void EndSliceFile(SliceFileWrite& file) {
  if (file.indent != 0)
    debuglogline("SliceFileWrite indent check fail " + std::to_string(file.indent) + " " + file.name);
  closehandle(file);
}

void WriteSliceFileLine(SliceFileWrite& file, std::string_view text) {
  if (!file.handle) return;
  beginline(file);
  put(file, text);
  endline(file);
}

void WriteSliceIntKey(SliceFileWrite& file, std::string_view key, int32_t value, int32_t def, bool skip) {
  if (skip && value == def) return;
  if (!file.handle) return;
  beginline(file);
  put(file, key);
  put(file, ":");
  put(file, Piece(value).text);
  endline(file);
}

void WriteSliceBoolKey(SliceFileWrite& file, std::string_view key, int32_t value, int32_t def, bool skip) {
  if (skip && (value != 0) == (def != 0)) return;
  if (!file.handle) return;
  beginline(file);
  put(file, key);
  put(file, value ? ":true" : ":false");
  endline(file);
}

void WriteSliceStringKey(SliceFileWrite& file, std::string_view key, std::string_view value, bool quote,
                         std::string_view def, bool skip) {
  if (skip && value == def) return;
  if (!file.handle) return;
  beginline(file);
  put(file, key);
  put(file, ":");
  if (quote) {
    put(file, "\"");
    escapeinto(value, [&file](std::string_view piece) { put(file, piece); });
    put(file, "\"");
  } else {
    put(file, value);
  }
  endline(file);
}

std::string EscapeSliceText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeinto(text, [&out](std::string_view piece) { out += piece; });
  return out;
}

// Reader ---------------------------------------------------------------------

bool OpenSliceFileRead(SliceFileWrite& file, const std::string& name) {
  CloseSliceFileRead(file);
  file.name = name;
  file.indent = 0;
  // The file is read whole: its lines and the keys and values in them are
  // then views into one text, not a string each.
  if (!read_regular_file(name, 0, -1, file.text, "")) {
    debuglogline("OpenSliceFileRead: could not read " + name);
    return false;
  }
  return true;
}

void OpenSliceTextRead(SliceFileWrite& file, std::string_view text, const std::string& name) {
  CloseSliceFileRead(file);
  file.name = name;
  file.indent = 0;
  file.text.assign(text);
}

void CloseSliceFileRead(SliceFileWrite& file) {
  closehandle(file);
  file.text = std::string();
  file.readat = 0;
  file.lastline = {};
}

bool ReadSliceFileLine(SliceFileWrite& file, std::string_view& line) {
  line = {};
  if (file.readat >= file.text.size()) return false;
  const char* start = file.text.data() + file.readat;
  const size_t left = file.text.size() - file.readat;
  const void* linefeed = std::memchr(start, '\n', left);
  const size_t length = linefeed ? static_cast<size_t>(static_cast<const char*>(linefeed) - start) : left;
  file.readat += linefeed ? length + 1 : length;
  line = std::string_view(start, length);
  if (length > 0 && start[length - 1] == '\r') line.remove_suffix(1);
  file.lastline = line;
  if (file.indent < std::numeric_limits<int32_t>::max()) file.indent++;
  return true;
}

std::string StripSliceComment(std::string_view line) { return std::string(strip_comment(line)); }

int32_t FindOutsideQuotes(std::string_view text, char ch) {
  // Only a place that an int32_t can name is looked at.
  const std::string_view looked(text.data(),
                                std::min(text.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
  if (looked.empty()) return -1;
  // Before the first quote every character is outside quotes: a ch there is
  // the answer, found without a walk.
  const char* found = static_cast<const char*>(std::memchr(looked.data(), ch, looked.size()));
  const size_t before = found ? static_cast<size_t>(found - looked.data()) + 1 : looked.size();
  const char* quote = static_cast<const char*>(std::memchr(looked.data(), '"', before));
  if (!quote) return found ? static_cast<int32_t>(found - looked.data()) : -1;
  bool inquotes = false;
  for (size_t i = static_cast<size_t>(quote - looked.data()); i < looked.size(); ++i) {
    if (inquotes && looked[i] == '\\') {
      ++i;  // the next character is an ordinary one
    } else if (looked[i] == '"') {
      inquotes = !inquotes;
    } else if (!inquotes && looked[i] == ch) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool LoadSliceSplitPair(std::string_view line, std::string_view& key, std::string_view& value) {
  const int32_t colon = FindOutsideQuotes(line, ':');
  if (colon < 0) return false;
  key = line.substr(0, static_cast<size_t>(colon));
  value = line.substr(static_cast<size_t>(colon) + 1);
  return true;
}

bool LoadSliceSplitPair(std::string_view line, std::string& key, std::string& value) {
  std::string_view keyview, valueview;
  if (!LoadSliceSplitPair(line, keyview, valueview)) return false;
  key.assign(keyview);
  value.assign(valueview);
  return true;
}

int32_t SliceValueInt(std::string_view text) {
  if (text == "true") return -1;
  if (text == "false") return 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size()) return 0;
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
  // The runs between escapes are copied whole; a backslash before anything
  // else is an ordinary character of its run.
  size_t run = 0;
  for (size_t i = 0; i + 1 < inner.size(); ++i) {
    if (inner[i] != '\\') continue;
    const char next = inner[i + 1];
    char unescaped = next;
    if (next == 'n')
      unescaped = '\n';
    else if (next == 'r')
      unescaped = '\r';
    else if (next != '"' && next != '\\')
      continue;
    out.append(inner.data() + run, i - run);
    out += unescaped;
    run = ++i + 1;
  }
  out.append(inner.data() + run, inner.size() - run);
  return out;
}

void LoadSlice(SliceFileWrite& file, Slice* sl, bool skipbrace) {
  if (!sl) {
    debuglogline("LoadSlice: null slice");
    return;
  }
  loadblock(file, sl, skipbrace, 0);
}
