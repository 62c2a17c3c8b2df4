// The small shared routines: their rules at the edges.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/util.h"
#include "tests/harness/scripted_platform.h"

namespace {

// Exercises number, random, path, text, integer-stack and key-editing routines at their limits,
// mostly through tables whose rows are named in the trace of a failure. The log file keeps growing
// during a run, so tests that expect a message note its size first and then look at the growth or
// at the new tail. Key tests install a scripted platform, queue key presses and call snapshotkeys
// before editintkeys, which works from that snapshot. Random draws share one generator, so a test
// seeds it before it relies on a sequence.
std::string read_log() {
  std::ifstream in(debuglog_path(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Integers, ClampsAndWrapping) {
  EXPECT_EQ(keep_in_range(5, 1, 10), 5);
  EXPECT_EQ(keep_in_range(-3, 1, 10), 1);
  EXPECT_EQ(keep_in_range(30, 1, 10), 10);
  // With the bounds swapped the order of the tests decides: 5 is above 1 and gives 1, while
  // testing the lower bound first would give 10.
  EXPECT_EQ(keep_in_range(5, 10, 1), 1);  // n > hi tested first
  EXPECT_EQ(keep_in_range_double(5.0, 10.0, 1.0), 1.0);  // the upper bound wins
  EXPECT_EQ(keep_in_range_double(0.5, 0.0, 1.0), 0.5);

  struct Case { int32_t n, lo, hi, step, want; };
  // The step is added, then the range size hi - lo + 1 is added or subtracted at most once: 5 + 20
  // = 25, less 10, is 15, still above hi. In the INT32_MAX row the sum is 2^31, so it needs more
  // than 32 bits before 2^31 is taken off to give 0.
  const Case cases[] = {
      {10, 1, 10, 1, 1},
      {1, 1, 10, -1, 10},
      {5, 1, 10, 20, 15},  // one correction only
      {5, 1, 10, 2, 7},
      {INT32_MAX, 0, INT32_MAX, 1, 0},
      {INT32_MIN, INT32_MIN, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.lo << " " << c.hi << " " << c.step);
    EXPECT_EQ(wrap_step(c.n, c.lo, c.hi, c.step), c.want);
  }
}

TEST(Integers, RoundingAndSaturation) {
  EXPECT_EQ(round_half_even(2.5), 2);
  EXPECT_EQ(round_half_even(3.5), 4);
  EXPECT_EQ(round_half_even(-2.5), -2);
  EXPECT_EQ(round_half_even(1e12), INT32_MAX);
  EXPECT_EQ(round_half_even(-1e12), INT32_MIN);
  EXPECT_EQ(saturate32(int64_t{1} << 40), INT32_MAX);
  EXPECT_EQ(saturate32(-(int64_t{1} << 40)), INT32_MIN);
}

TEST(Integers, TextToInt) {
  struct Case { const char* text; int32_t want; };
  // 99 is the fallback for text that is not a number. Leading blanks are accepted, but a trailing
  // blank, a plus sign or a later minus spoils the text; a lone minus counts as 0, and numbers too
  // large saturate.
  const Case cases[] = {
      {"12a", 99},  {"12 ", 99}, {"", 99},  {"   ", 99}, {"-12", -12}, {"-", 0},
      {"  42", 42}, {"1-2", 99}, {"+5", 99}, {"2147483647", INT32_MAX},
      {"99999999999999999999", INT32_MAX}, {"-99999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(texttoint(c.text, 99), c.want);
  }
}

TEST(Integers, FillAndBitTest) {
  std::vector<int32_t> a(5, 0);
  // The second argument is the last index to fill, not a count, so 2 sets three elements; -1
  // stands for the whole array.
  fillintarray(a, 2, 7);
  EXPECT_EQ(a, (std::vector<int32_t>{7, 7, 7, 0, 0}));
  fillintarray(a, -1, 3);
  EXPECT_EQ(a, (std::vector<int32_t>{3, 3, 3, 3, 3}));
  fillintarray(a, 100, 1);  // past the end: stops at the last element
  EXPECT_EQ(a, (std::vector<int32_t>{1, 1, 1, 1, 1}));

  std::vector<int32_t> bits = {0, 0b100};
  EXPECT_EQ(bittest(bits, 2, 1), -1);  // bit 2 of the word at offset 1
  // Bits are counted 16 to an element although elements have 32: bit 18 from offset 0 is bit 18 -
  // 16 = 2 of element 1. A set bit reads as -1.
  EXPECT_EQ(bittest(bits, 18, 0), -1);
  EXPECT_EQ(bittest(bits, 3, 1), 0);
}

TEST(Random, SeededDrawsRepeatAndStayInRange) {
  seed_random(1234);
  std::vector<double> first;
  for (int i = 0; i < 200; ++i) first.push_back(random_draw());
  seed_random(1234);
  for (int i = 0; i < 200; ++i) {
    double d = random_draw();
    EXPECT_EQ(d, first[static_cast<size_t>(i)]);
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
    // Multiplying by a power of two is exact in a double, so this comparison needs no tolerance.
    EXPECT_EQ(d * 32768, std::floor(d * 32768));  // steps of 1/32768
  }
  EXPECT_EQ(random_below(0), 0);
  EXPECT_EQ(random_below(-5), 0);

  int32_t lowest = INT32_MAX, highest = INT32_MIN;
  for (int i = 0; i < 5000; ++i) {
    // The upper end is exclusive: a spread of 10 around 100 gives the 20 values 90 to 109, and
    // 5000 draws are plenty to meet both ends.
    int32_t r = randomspread(100, 10);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_EQ(lowest, 90);
  EXPECT_EQ(highest, 109);
  EXPECT_EQ(randomspread(7, 0), 7);
}

TEST(NumberText, Forms) {
  EXPECT_EQ(numtext(5), " 5");
  EXPECT_EQ(numtext(0), " 0");
  EXPECT_EQ(numtext(-5), "-5");
  // INT32_MIN has no positive counterpart in 32 bits, so its digits cannot come from simply
  // negating it.
  EXPECT_EQ(numtext(INT32_MIN), "-2147483648");
  EXPECT_EQ(plainnumtext(5), "5");
  EXPECT_EQ(numtext_double(2.5), " 2.5");
  EXPECT_EQ(numtext_double(-0.25), "-0.25");
  EXPECT_EQ(numtext_double(-0.0), " 0");
  EXPECT_EQ(numtext_double(0.1), " 0.1");
}

TEST(Paths, PiecesOfTheLastComponent) {
  struct Case { const char* path; const char* file, *dir, *stripped, *ext; };
  // Both slash kinds separate, and the last of either kind starts the file name. A dot counts as
  // an extension only behind that point, so a.b/c has none, and only the last dot counts: z.tar.gz
  // gives gz.
  const Case cases[] = {
      {"a.b\\c", "c", "a.b", "a.b\\c", ""},
      {"a.b/c", "c", "a.b", "a.b/c", ""},
      {"c.txt", "c.txt", "", "c", "txt"},
      {"/home/j.doe/g/quest", "quest", "/home/j.doe/g", "/home/j.doe/g/quest", ""},
      {"/games/quest.rpg", "quest.rpg", "/games", "/games/quest", "rpg"},
      {"x\\y/z.tar.gz", "z.tar.gz", "x\\y", "x\\y/z.tar", "gz"},
      {"dir/", "", "dir", "dir/", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = c.path;
    EXPECT_EQ(path_file_name(path), c.file);
    EXPECT_EQ(path_dir_name(path), c.dir);
    EXPECT_EQ(strip_extension(path), c.stripped);
    EXPECT_EQ(file_extension(path), c.ext);
    EXPECT_EQ(path, c.path);  // never rewritten
  }
  EXPECT_EQ(mask_as_is("*.RPG"), "*.RPG");
}

TEST(Paths, TouchfileCreatesAndKeeps) {
  std::remove("touched.txt");
  touchfile("touched.txt");
  { std::ofstream("touched.txt", std::ios::binary) << "keep"; }
  // The temporary stream has closed by now, so the text is on disk. Opening the file in a
  // truncating mode here would empty it.
  touchfile("touched.txt");
  std::ifstream in("touched.txt", std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text, "keep");
}

TEST(Texts, PadRotateSplit) {
  EXPECT_EQ(repeatpad("abcdef", "-", 3), "abc");
  EXPECT_EQ(repeatpad("ab", "xy", 5), "abxyxy");  // the filler goes on whole
  EXPECT_EQ(repeatpad("ab", "", 5), "ab");        // empty filler: no endless loop
  EXPECT_EQ(repeatpad("ab", "x", -3), "");

  EXPECT_EQ(rotate_chars("az", 1), "b{");
  // Rotation works on whole byte values and wraps at 256, not within the alphabet: 0xFF + 1
  // becomes 0, just as z above becomes the next character, {.
  EXPECT_EQ(rotate_chars(std::string(1, '\xFF'), 1), std::string(1, '\0'));
  EXPECT_EQ(rotate_chars("b", -1), "a");

  EXPECT_EQ(split_text("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_text("abc", ','), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(split_text("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(split_text("a,", ','), (std::vector<std::string>{"a", ""}));

  // The widest line counts, at 8 pixels a character: abcd gives 4 * 8 = 32, and the empty line
  // after the last newline adds nothing.
  EXPECT_EQ(text_pixel_width("ab\nabcd\n"), 32);
  EXPECT_EQ(text_pixel_width(""), 0);
}

TEST(Texts, WrapTextLines) {
  struct Case { std::string text; int32_t width; std::string want; };
  const std::string long45(45, 'x');
  // A line breaks at a blank if it can and is cut hard otherwise, as in the 45 letters at width
  // 38. An existing separator restarts the count, so "two three" fills its 9 exactly. With
  // INT32_MAX, adding the width to a position must not overflow.
  const Case cases[] = {
      {long45, 38, std::string(38, 'x') + "|" + std::string(7, 'x')},
      {"short", 38, "short"},
      {"one two three", 7, "one two|three"},
      {"one|two three four", 9, "one|two three|four"},
      {"abcdef", 0, "a|b|c|d|e|f"},    // width below 1 is 1
      {"ab cd", -5, "a|b|c|d"},        // a blank at the break is dropped
      {"abcdefgh ij", 8, "abcdefgh|ij"},  // a blank just past the width breaks there
      {"hello world", INT32_MAX, "hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
    EXPECT_EQ(wrap_text_lines(c.text, c.width, '|'), c.want);
  }
}

TEST(Texts, FormatSeconds) {
  struct Case { int32_t seconds; const char* templ; const char* want; };
  // 3725 is 1 * 3600 + 2 * 60 + 5. Capital codes give the two-digit parts of a clock time, while
  // small ones give plain totals: 62 whole minutes, 3725 seconds.
  const Case cases[] = {
      {3725, "%H:%M:%S", "01:02:05"},
      {3725, "%h", "1"},
      {3725, "%m min %s s", "62 min 3725 s"},
      {3725, "100%%", "100%"},
      {3725, "a%qb%", "ab"},  // unknown codes and a trailing "%" give nothing
      {216000 + 61, "%H:%M:%S", "60:01:01"},  // 60 hours and more stay whole
      {0, "%H%M%S", "000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    EXPECT_EQ(formatseconds(c.seconds, c.templ), c.want);
  }
}

TEST(Texts, BackslashCodes) {
  struct Case { std::string text, want; bool logs; };
  // A numeric code is three decimal digits, not octal: 065 is the letter A and 255 the byte 0xFF.
  // An unknown letter such as q keeps its backslash without a log line, while a broken numeric
  // code is dropped and logged.
  const Case cases[] = {
      {"a\\\\b", "a\\b", false},
      {"\\n\\r\\t", "\n\r\t", false},
      {"\\065\\255x", std::string("A\xFFx"), false},
      {"\\q", "\\q", false},
      {"\\299z", "z", true},     // 256 or more: dropped
      {"\\0a5", "a5", true},     // a non-digit inside the code
      {"ab\\", "ab\\", true},    // ends after a lone backslash
      {"ab\\01", "ab", true},    // ends inside a code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t before = read_log().size();
    EXPECT_EQ(decode_backslash_codes(c.text), c.want);
    EXPECT_EQ(read_log().size() > before, c.logs);
  }
  size_t before = read_log().size();
  decode_backslash_codes("x\\299");
  EXPECT_EQ(read_log().substr(before), "Bogus backslash ascii code in string \"x\\299\"\r\n");
  before = read_log().size();
  decode_backslash_codes("x\\01");
  EXPECT_EQ(read_log().substr(before),
            "decode_backslash_codes: exited while parsing a backslash code (mode=2)\r\n");

  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string encoded = encode_backslash_codes(all);
  // Where char is signed, bytes above 127 are negative and fail the lower bound, so they are
  // caught as well.
  for (char ch : encoded) EXPECT_TRUE(ch >= 32 && ch <= 126);
  EXPECT_EQ(decode_backslash_codes(encoded), all);
  EXPECT_EQ(encode_backslash_codes("a\\\n\x07"), "a\\\\\\n\\007");
}

TEST(Texts, SmallForms) {
  EXPECT_EQ(escapechars("a\"b,c", "\","), "a\\\"b\\,c");
  EXPECT_EQ(signchoice(-3, "a", "b", "c"), "a");
  EXPECT_EQ(signchoice(0, "a", "b", "c"), "b");
  EXPECT_EQ(signchoice(3, "a", "b", "c"), "c");
  EXPECT_EQ(numoroffset(0, "none", 10), "none");
  EXPECT_EQ(numoroffset(5, "none", 10), "15");
  EXPECT_EQ(numornone(-1, "none"), "none");
  // Here 0 is still a number and only a negative value gives the text, unlike numoroffset, where 0
  // gives it.
  EXPECT_EQ(numornone(0, "none"), "0");
  EXPECT_EQ(lowercase("Ab.RPG"), "ab.rpg");
  EXPECT_EQ(uppercase("Ab.rpg"), "AB.RPG");
}

TEST(IntStackTest, GrowsUntilTheRequestFits) {
  IntStack stack;
  intstack_new(stack);
  EXPECT_EQ(stack.limit, 508);
  EXPECT_GE(stack.buffer.size(), 512u);
  EXPECT_EQ(stack.top(), stack.bottom());

  for (int i = 0; i < 500; ++i) *stack.top() = i, ++stack.used;
  // Growth is skipped only while used + request stays below the limit; 500 + 8 = 508 just below is
  // no longer less, so the limit rises by 512.
  intstack_reserve(stack, 4);  // 504 < 508: no growth
  EXPECT_EQ(stack.limit, 508);
  intstack_reserve(stack, 8);  // reaches the limit
  EXPECT_EQ(stack.limit, 1020);
  EXPECT_GE(stack.buffer.size(), static_cast<size_t>(stack.limit) + 4);
  // Positions are compared relative to bottom(), since growing may move the buffer and leave older
  // pointers invalid.
  EXPECT_EQ(stack.top() - stack.bottom(), 500);
  EXPECT_EQ(stack.bottom()[499], 499);  // contents kept

  intstack_reserve(stack, 3000);  // several steps at once; 1024 once past 2048
  EXPECT_GT(stack.limit, 3500);
  // 500 + 3000 = 3500 entries are needed. The limit goes 1020, 1532, 2044, 3068 and, as that is
  // still too small, 4092.
  EXPECT_EQ(stack.limit, 1020 + 512 + 512 + 1024 + 1024);
  EXPECT_GE(stack.buffer.size(), static_cast<size_t>(stack.limit) + 4);

  int32_t limit = stack.limit;
  intstack_reserve(stack, INT32_MAX);  // refused with a log line, nothing changes
  EXPECT_EQ(stack.limit, limit);

  intstack_free(stack);
  EXPECT_EQ(stack.limit, -1);
}

TEST(Keys, EditIntKeys) {
  struct Case {
    const char* what;
    int32_t value, min, max, lesskey, morekey;
    std::vector<int> pressed, held;
    int32_t want, changed;
  };
  // Digits are taken in the order of the keys, not of the presses: 3 then 1 gives 13. A sign can
  // change only if the range allows negative values, backspace truncates toward zero (-123 gives
  // -12), and the less and more keys wrap at the ends where typing clamps.
  const Case cases[] = {
      {"minus flips the sign", 3, -10, 10, 0, 0, {SC_MINUS}, {}, -3, 1},
      {"keypad plus flips it back", -3, -10, 10, 0, 0, {78}, {}, 3, 1},
      {"no sign change when min is 0", 3, 0, 10, 0, 0, {SC_MINUS}, {}, 3, 0},
      {"0 stays non-negative", 0, -10, 10, 0, 0, {SC_MINUS}, {}, 0, 0},
      {"digits in key order", 0, 0, 1000, 0, 0, {SC_3, SC_1}, {}, 13, 1},
      {"0 key multiplies by ten", 4, 0, 1000, 0, 0, {SC_0}, {}, 40, 1},
      {"backspace divides by ten", -123, -1000, 1000, 0, 0, {SC_BACKSPACE}, {}, -12, 1},
      {"typing clamps to max", 5, 0, 99, 0, 0, {SC_1}, {}, 51, 1},
      {"typing clamps at the top", 90, 0, 99, 0, 0, {SC_1}, {}, 99, 1},
      {"huge typing saturates", 2000000000, 0, INT32_MAX, 0, 0, {SC_1, SC_2, SC_3}, {}, INT32_MAX, 1},
      {"max 0 makes it negative", 5, -10, 0, 0, 0, {}, {}, -5, 1},
      {"more key wraps", 10, 1, 10, SC_LEFT, SC_RIGHT, {SC_RIGHT}, {}, 1, 1},
      {"less key wraps", 1, 1, 10, SC_LEFT, SC_RIGHT, {SC_LEFT, SC_3}, {}, 10, 1},
      {"nothing pressed", 7, 0, 10, SC_LEFT, SC_RIGHT, {}, {}, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPlatform sp;
    sp.install();
    // Presses must be queued before snapshotkeys runs, or editintkeys would not see them.
    for (int code : c.pressed) sp.tap(code, sp.next_tick());
    snapshotkeys();
    int32_t value = c.value;
    EXPECT_EQ(editintkeys(value, c.min, c.max, c.lesskey, c.morekey), c.changed);
    EXPECT_EQ(value, c.want);
  }
}

TEST(Keys, EditIntClipboardCopiesAndPastes) {
  ScriptedPlatform sp;
  sp.install();
  // The hold covers two ticks, so Ctrl is down for both the copy and the paste that follows.
  sp.hold(SC_CTRL, sp.next_tick(), sp.next_tick() + 1);
  sp.tap(46, sp.next_tick());  // Ctrl+C
  snapshotkeys();
  int32_t source = 42;
  EXPECT_EQ(editintkeys(source, 0, 100), 0);

  sp.tap(47, sp.next_tick());  // Ctrl+V
  snapshotkeys();
  int32_t target = 7;
  EXPECT_EQ(editintkeys(target, 0, 30), 1);
  EXPECT_EQ(target, 30);  // pasted, then clamped

  sp.hold(SC_LSHIFT, sp.next_tick(), sp.next_tick());
  sp.tap(SC_INSERT, sp.next_tick());  // Shift+Insert
  snapshotkeys();
  // Starting from 0 shows that 42 comes from the clipboard, which the earlier clamp to 30 left
  // unchanged.
  target = 0;
  EXPECT_EQ(editintkeys(target, 0, 100), 1);
  EXPECT_EQ(target, 42);
}

}  // namespace
