// Small shared routines. The rules at the edges matter more than the bodies:
// callers rely on the exact clamping order, the single wrap correction and the
// saturating number parsing.
#include "engine/util.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/records.h"

// Integers ------------------------------------------------------------------

int32_t keep_in_range(int32_t n, int32_t lo, int32_t hi) {
  // The upper bound is tested first, which decides the result when lo exceeds hi: 5 with lo 10 and
  // hi 3 gives 3, but 2 gives 10.
  if (n > hi) return hi;
  if (n < lo) return lo;
  return n;
}

// Unlike the integer version, hi has the last word here, so crossed bounds give hi. A NaN fails
// both comparisons and is returned unchanged.
double keep_in_range_double(double n, double lo, double hi) {
  if (n < lo) n = lo;
  if (n > hi) n = hi;
  return n;
}

int32_t larger_of(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t smaller_of(int32_t a, int32_t b) { return a < b ? a : b; }

int32_t saturate32(int64_t n) {
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(n);
}

// Corrects by one range length at most: 9 plus 1 in 0..9 gives 10 + 0 - 9 - 1 = 0, but 0 plus 25
// gives 15, still outside. Callers that may pass wide steps must deal with that themselves.
int32_t wrap_step(int32_t n, int32_t lo, int32_t hi, int32_t step) {
  int64_t m = static_cast<int64_t>(n) + step;
  if (m > hi) return saturate32(m + lo - hi - 1);
  if (m < lo) return saturate32(m + hi - lo + 1);
  return static_cast<int32_t>(m);
}

int32_t round_half_even(double x) {
  if (std::isnan(x)) return 0;
  // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5
  // gives 4. The limits are tested before the cast because converting an out-of-range double to an
  // integer is undefined.
  double r = std::nearbyint(x);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Spreads n evenly by percent to either side. For n = 200 and percent = 10, c is 20, the draw
// gives 0..39 and the result is 180..219; n + c itself is not reached. A draw is used up even when
// c is 0.
int32_t randomspread(int32_t n, int32_t percent) {
  int64_t c = round_half_even(n / 100.0 * percent);
  int64_t spread = static_cast<int64_t>(std::floor(random_draw() * static_cast<double>(2 * c)));
  return saturate32(spread + n - c);
}

void fillintarray(std::span<int32_t> array, int32_t last, int32_t value) {
  if (array.empty()) return;
  // last is an inclusive index and -1 stands for the whole array; a lower value fills nothing, and
  // one past the end is cut back.
  int64_t end = last == -1 ? static_cast<int64_t>(array.size()) - 1 : last;
  end = std::min<int64_t>(end, static_cast<int64_t>(array.size()) - 1);
  for (int64_t i = 0; i <= end; ++i) array[static_cast<size_t>(i)] = value;
}

int32_t bittest(std::span<const int32_t> array, int32_t bit, int32_t offset) {
  return readbit(array, offset, bit) ? -1 : 0;
}

// Accepts leading blanks, one optional minus and digits. Empty or blank text and any other
// character, including a trailing blank or a plus sign, give the default; a lone minus gives 0
// because no digit is required.
int32_t texttoint(std::string_view text, int32_t defaultvalue) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos == text.size()) return defaultvalue;
  bool negative = false;
  if (text[pos] == '-') {
    negative = true;
    ++pos;
  }
  // Digits past the cut-off are still checked, so a very long number saturates but the same number
  // followed by a letter gives the default.
  int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    char ch = text[pos];
    if (ch < '0' || ch > '9') return defaultvalue;
    // Stop growing once past the 32-bit range; the result saturates.
    if (magnitude <= (int64_t{1} << 32)) magnitude = magnitude * 10 + (ch - '0');
  }
  return saturate32(negative ? -magnitude : magnitude);
}

// The random generator --------------------------------------------------------
// A 32-bit linear congruential generator; a draw takes 15 of its upper bits,
// which gives steps of 1/32768.

namespace {
// Shared by random_draw and random_below, so each call to either shifts the sequence the other
// sees.
uint32_t randomstate = 1;
}

void seed_random(uint32_t seed) { randomstate = seed; }

void seed_random_from_clock() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // Folding the upper half in lets all 64 bits of the clock value affect the seed.
  seed_random(static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32));
}

// Advances the caller's state, so equal seeds repeat the same sequence. Results run from 0 to
// 32767/32768 and never reach 1; from state 1 the first draw is 16838 / 32768, about 0.514.
double random_draw_from(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<double>((state >> 16) & 0x7FFF) / 32768.0;
}

int32_t random_below_from(uint32_t& state, int32_t n) {
  // Leaves the state untouched, so a call with nothing to choose from does not shift later draws.
  if (n <= 0) return 0;
  return static_cast<int32_t>(std::floor(random_draw_from(state) * n));
}

double random_draw() { return random_draw_from(randomstate); }

int32_t random_below(int32_t n) { return random_below_from(randomstate, n); }

// Text from numbers -------------------------------------------------------------

std::string plainnumtext(int32_t n) { return std::to_string(n); }

// The leading blank stands where a negative number has its minus sign.
std::string numtext(int32_t n) { return n >= 0 ? " " + std::to_string(n) : std::to_string(n); }

std::string numtext_double(double x) {
  if (x == 0) x = 0;  // no "-0"
  char buf[64];
  // Writes the shortest text that reads back as the same double, which fits easily in 64
  // characters.
  auto result = std::to_chars(buf, buf + sizeof buf, x);
  std::string text(buf, result.ptr);
  return x >= 0 ? " " + text : text;
}

// Paths -------------------------------------------------------------------------

namespace {

// Position of the last folder separator, or npos.
size_t last_separator(std::string_view path) { return path.find_last_of("/\\"); }

// Position of the extension's dot within the last component, or npos.
size_t extension_dot(std::string_view name) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return dot;
  size_t sep = last_separator(name);
  // A dot before the last separator belongs to a folder: "a.b/c" has no extension.
  if (sep != std::string_view::npos && sep > dot) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string path_file_name(std::string_view path) {
  size_t sep = last_separator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// The separator itself is dropped, so "/a" gives the same empty text as a bare file name.
std::string path_dir_name(std::string_view path) {
  size_t sep = last_separator(path);
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

// Only the last dot counts: "x.tar.gz" becomes "x.tar". A name whose only dot comes first, such as
// ".cfg", becomes empty.
std::string strip_extension(std::string_view name) {
  size_t dot = extension_dot(name);
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string file_extension(std::string_view name) {
  size_t dot = extension_dot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string mask_as_is(std::string_view mask) { return std::string(mask); }

void touchfile(const std::string& name) {
  // "ab" creates a missing file and leaves an existing one as it is.
  if (std::FILE* f = std::fopen(name.c_str(), "ab")) {
    std::fclose(f);
  } else {
    debuglogline("touchfile: could not open " + name);
  }
}

// Texts -------------------------------------------------------------------------

std::string repeatpad(std::string_view text, std::string_view filler, int32_t length) {
  // length is a minimum for the padding but a limit for the text. Longer text is cut, while the
  // filler is added whole and may overshoot: "ab" with filler "xyz" and length 4 gives "abxyz".
  size_t want = length > 0 ? static_cast<size_t>(length) : 0;
  std::string out(text.substr(0, std::min(want, text.size())));
  // Must return here, since adding an empty filler would never end the loop below.
  if (filler.empty()) return out;
  while (out.size() < want) out += filler;
  return out;
}

std::string rotate_chars(std::string_view text, int32_t n) {
  std::string out(text);
  for (char& ch : out) {
    // Going through unsigned char keeps bytes above 127 from turning negative; 255 plus 1 wraps to
    // 0.
    int32_t code = wrap_step(static_cast<unsigned char>(ch), 0, 255, n);
    // A step wider than the range lands outside it; the byte keeps the low 8 bits.
    ch = static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(code) & 0xFF));
  }
  return out;
}

// Each round emits one line: up to an existing separator, else up to the last blank that fits,
// else exactly w characters. With width 5 and a newline as separator, "aa bb cc" becomes "aa bb"
// and "cc".
std::string wrap_text_lines(std::string_view text, int32_t width, char separator) {
  // A width of at least 1 means the hard cut below always consumes something, so the loop ends.
  size_t w = width < 1 ? 1 : static_cast<size_t>(width);
  if (text.size() <= w) return std::string(text);
  std::string out;
  std::string_view rest = text;
  while (!rest.empty()) {
    // Looks one character past the width, so that a separator directly after a full line ends that
    // line instead of causing an extra break.
    size_t look = std::min(w + 1, rest.size());
    size_t sep = rest.substr(0, look).find(separator);
    if (sep != std::string_view::npos) {
      out += rest.substr(0, sep + 1);
      rest.remove_prefix(sep + 1);
      continue;
    }
    if (rest.size() <= w) {
      out += rest;
      break;
    }
    // rest is longer than w, so position w (0-based) exists.
    size_t blank = rest.substr(0, w + 1).find_last_of(' ');
    if (blank != std::string_view::npos) {
      out += rest.substr(0, blank);
      out += separator;
      // The blank is consumed because the separator takes its place; the hard cut below drops no
      // character.
      rest.remove_prefix(blank + 1);
    } else {
      out += rest.substr(0, w);
      out += separator;
      rest.remove_prefix(w);
    }
  }
  return out;
}

// Gives one piece more than there are separators: empty text yields one empty piece, and a
// trailing separator yields an empty last piece.
std::vector<std::string> split_text(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t sep = text.find(separator, start);
    if (sep == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, sep - start));
    start = sep + 1;
  }
}

// Measures the longest line at 8 pixels per byte, so newlines add no width.
int32_t text_pixel_width(std::string_view text) {
  size_t longest = 0;
  for (const std::string& line : split_text(text, '\n')) longest = std::max(longest, line.size());
  return saturate32(static_cast<int64_t>(longest) * 8);
}

namespace {
std::string two_digits(int64_t n) {
  std::string digits = std::to_string(n);
  // Only 0..9 get a zero in front; larger numbers keep all their digits.
  return n >= 0 && n < 10 ? "0" + digits : digits;
}
}  // namespace

// Capital letters give clock fields, small ones whole totals: for 3725 seconds H, M, S give 01,
// 02, 05 and h, m, s give 1, 62, 3725. An unknown letter vanishes with its percent sign, as does a
// percent sign ending the template.
std::string formatseconds(int32_t seconds, std::string_view templ) {
  std::string out;
  int64_t total = seconds;
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] != '%') {
      out += templ[i];
      continue;
    }
    if (++i >= templ.size()) break;
    switch (templ[i]) {
      case '%': out += '%'; break;
      // The whole hours, so that 60 hours and more still read correctly.
      case 'H': out += two_digits(total / 3600); break;
      case 'M': out += two_digits((total / 60) % 60); break;
      case 'S': out += two_digits(total % 60); break;
      case 'h': out += std::to_string(total / 3600); break;
      case 'm': out += std::to_string(total / 60); break;
      case 's': out += std::to_string(total); break;
      default: break;
    }
  }
  return out;
}

// Reads one character at a time, with mode carrying the state between them. Apart from bad numeric
// codes, which are logged and dropped, it reverses encode_backslash_codes.
std::string decode_backslash_codes(std::string_view text) {
  std::string out;
  int mode = 0;  // 0 text, 1 after a backslash, 2 inside a three-digit code
  int value = 0;
  int digits = 0;
  auto bogus = [&] { debuglogline("Bogus backslash ascii code in string \"" + std::string(text) + "\""); };
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (mode == 2) {
      if (ch >= '0' && ch <= '9') {
        value = value * 10 + (ch - '0');
        if (++digits < 3) continue;
        if (value < 256) {
          out += static_cast<char>(static_cast<unsigned char>(value));
        } else {
          bogus();
        }
        mode = 0;
        continue;
      }
      // The broken code is dropped; the character after it is read as text.
      bogus();
      // Mode 0 lets the same character run through the tests below, so "\12x" gives "x" and a
      // backslash here starts a new code.
      mode = 0;
    }
    if (mode == 1) {
      mode = 0;
      switch (ch) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // Codes stop at 255, so only 0, 1 or 2 can lead one; "\3" falls to the default and keeps
        // its backslash.
        case '0': case '1': case '2':
          mode = 2;
          value = ch - '0';
          digits = 1;
          break;
        default:
          out += '\\';
          out += ch;
          break;
      }
      continue;
    }
    if (ch == '\\') {
      mode = 1;
    } else {
      out += ch;
    }
  }
  if (mode != 0) {
    debuglogline("decode_backslash_codes: exited while parsing a backslash code (mode=" +
                 std::to_string(mode) + ")");
    if (mode == 1) out += '\\';  // a lone backslash at the end stays
  }
  return out;
}

std::string encode_backslash_codes(std::string_view text) {
  std::string out;
  for (char ch : text) {
    unsigned char code = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (code < 32 || code > 126) {
          char buf[8];
          // Three fixed digits keep a following digit apart: byte 7 before the character 5 becomes
          // "\0075", which decodes back to those two.
          std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(code));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string escapechars(std::string_view text, std::string_view chars) {
  std::string out;
  for (char ch : text) {
    // The backslash gets no special treatment; it is doubled only when chars contains it.
    if (chars.find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

std::string signchoice(int32_t n, std::string_view a, std::string_view b, std::string_view c) {
  return std::string(n < 0 ? a : n == 0 ? b : c);
}

// Zero selects the text; other values are shown added to base, so n = 3 with base 10 gives "13".
// The sum is formed in 64 bits and saturates.
std::string numoroffset(int32_t n, std::string_view text, int32_t base) {
  if (n == 0) return std::string(text);
  return plainnumtext(saturate32(static_cast<int64_t>(base) + n));
}

std::string numornone(int32_t n, std::string_view text) {
  return n == -1 ? std::string(text) : plainnumtext(n);
}

// Changes only the ASCII letters, whatever the locale; other bytes pass through.
std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

std::string uppercase(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

// Keys --------------------------------------------------------------------------

namespace {

// The integer editor's clipboard, shared by every editor of the process.
int32_t editclipboard = 0;

constexpr int32_t SC_C = 46;
constexpr int32_t SC_V = 47;
constexpr int32_t SC_KEYPAD_MINUS = 74;
constexpr int32_t SC_KEYPAD_PLUS = 78;

// A stricter test than held: every key that counts as pressed also counts as held.
bool pressed(int32_t code) { return keystate(code) > 1; }
bool held(int32_t code) { return keystate(code) > 0; }
bool shift_held() { return held(SC_LSHIFT) || held(SC_RSHIFT); }

}  // namespace

// Applies the keys to value and returns 1 if it changed. The more key wins over the less key, and
// either one skips typing and the clipboard; a key code of 0 switches that key off. Without a step
// key the value is clamped even if nothing was typed, so an out-of-range value also reports a
// change.
int32_t editintkeys(int32_t& value, int32_t min, int32_t max, int32_t lesskey, int32_t morekey) {
  const int32_t before = value;
  if (morekey != 0 && pressed(morekey)) {
    // Steps wrap at the ends: one more than max gives min.
    value = wrap_step(value, min, max, 1);
  } else if (lesskey != 0 && pressed(lesskey)) {
    value = wrap_step(value, min, max, -1);
  } else {
    // Sign and magnitude are edited apart so that digits append the same way on both sides of
    // zero: -12 followed by 3 becomes -123.
    bool negative = value < 0;
    // Kept within the 32-bit range at every step so typing cannot overflow.
    constexpr int64_t most = int64_t{1} << 31;
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    if (pressed(SC_BACKSPACE)) magnitude /= 10;
    // Several digits pressed at once are appended in the order 1 to 9, then 0.
    for (int32_t code = SC_1; code <= SC_1 + 8; ++code) {
      if (pressed(code)) magnitude = std::min(most, magnitude * 10 + (code - SC_1 + 1));
    }
    if (pressed(SC_0)) magnitude = std::min(most, magnitude * 10);
    if (min < 0 && 0 < max) {
      for (int32_t code : {int32_t{SC_MINUS}, int32_t{SC_PLUS}, SC_KEYPAD_MINUS, SC_KEYPAD_PLUS}) {
        if (pressed(code)) negative = !negative;
      }
      // Zero cannot keep a minus sign, so pressing minus before the first digit has no effect.
      if (magnitude == 0) negative = false;
    }
    int64_t edited = magnitude;
    // A range ending at 0 needs no minus key: in -100..0, typing 5 gives -5.
    if (min < 0 && (negative || max == 0)) edited = -magnitude;
    value = saturate32(edited);

    bool ctrl = held(SC_CTRL);
    // Copying precedes pasting and the clamp, so the clipboard receives the value as typed, even
    // if it lies outside min..max.
    if ((ctrl && pressed(SC_INSERT)) || (shift_held() && held(SC_DELETE)) || (ctrl && pressed(SC_C))) {
      editclipboard = value;
    }
    if ((shift_held() && pressed(SC_INSERT)) || (ctrl && pressed(SC_V))) value = editclipboard;
    // The clipboard may come from an editor with another range, so a pasted value must be clamped
    // as well.
    value = keep_in_range(value, min, max);
  }
  return value != before ? 1 : 0;
}

// The interpreter's growable integer stack ------------------------------------

namespace {
constexpr int32_t INTSTACK_FIRST_LIMIT = 508;
constexpr int32_t INTSTACK_SLACK = 4;
// Far beyond any script's needs; a request past it is refused rather than
// attempting an allocation of gigabytes.
constexpr int64_t INTSTACK_MOST = int64_t{1} << 24;
}  // namespace

// The buffer is INTSTACK_SLACK elements longer than limit; intstack_reserve keeps that margin when
// it grows.
void intstack_new(IntStack& stack) {
  stack.buffer.assign(INTSTACK_FIRST_LIMIT + INTSTACK_SLACK, 0);
  stack.used = 0;
  stack.limit = INTSTACK_FIRST_LIMIT;
}

void intstack_free(IntStack& stack) {
  stack.buffer.clear();
  stack.buffer.shrink_to_fit();
  stack.used = 0;
  // With limit at -1, the next accepted intstack_reserve always allocates, so a freed stack can be
  // used again.
  stack.limit = -1;
}

// Makes room for n more elements without changing used. A refused request is only logged and
// leaves the stack as it was.
void intstack_reserve(IntStack& stack, int32_t n) {
  int64_t need = static_cast<int64_t>(n) + stack.used;
  // Strictly less, so a need equal to the limit already grows the buffer.
  if (need < stack.limit) return;
  if (need >= INTSTACK_MOST) {
    debuglogline("intstack_reserve: " + std::to_string(n) + " more elements refused (" +
                 std::to_string(stack.used) + " in use)");
    return;
  }
  // Grows by 512 while the result stays within 2048, then by 1024: 508, 1020, 1532, 2044, 3068. A
  // need of 2100 therefore ends at 3068.
  int64_t limit = stack.limit;
  while (need >= limit) limit += (limit + 512 > 2048) ? 1024 : 512;
  stack.limit = static_cast<int32_t>(limit);
  // Existing elements are kept, but the storage may move, so pointers into the buffer must be
  // taken again after a reserve.
  stack.buffer.resize(static_cast<size_t>(limit + INTSTACK_SLACK), 0);
}
