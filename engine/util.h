// Small shared routines: integer clamps and wrapping, the random generator,
// path and file-name pieces, number text, text wrapping, the time formatter,
// the interpreter's growable integer stack and the key-driven integer editor.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Marks a helper that is one plain loop with no branch of its own, which the
// fuzz build leaves out of the comparisons it traces (its loop counter would
// be traced at every element of a 60000-byte save).
// TALEMILL_PLAIN_LOOP marks such a loop that also walks plain pointers within
// lengths it was given, which the fuzz build spares the undefined-behaviour
// checks on each element as well (the memory checks stay; other builds check
// everything).
#if defined(TALEMILL_FUZZING) && defined(__clang__)
#define TALEMILL_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#define TALEMILL_PLAIN_LOOP __attribute__((no_sanitize("coverage", "undefined")))
#else
#define TALEMILL_NO_COVERAGE
#define TALEMILL_PLAIN_LOOP
#endif

// Integers ------------------------------------------------------------------
int32_t keep_in_range(int32_t n, int32_t lo, int32_t hi);
// Lower bound tested first, upper bound last: the upper bound wins when lo > hi.
double keep_in_range_double(double n, double lo, double hi);
int32_t larger_of(int32_t a, int32_t b);
int32_t smaller_of(int32_t a, int32_t b);
// One correction only, no modulo (a step larger than the range can land outside it).
int32_t wrap_step(int32_t n, int32_t lo, int32_t hi, int32_t step);
// Saturate a 64-bit intermediate to the 32-bit range.
int32_t saturate32(int64_t n);
// Round halves to the even neighbour (std::nearbyint under the default mode).
int32_t round_half_even(double x);
int32_t randomspread(int32_t n, int32_t percent);
void fillintarray(std::span<int32_t> array, int32_t last, int32_t value);
// -1 when readbit(array, offset, bit) is 1, else 0 (note the argument order).
int32_t bittest(std::span<const int32_t> array, int32_t bit, int32_t offset);
// Decimal text to an integer; saturates instead of overflowing.
int32_t texttoint(std::string_view text, int32_t defaultvalue);

// The process-wide random generator: uniform on [0, 1) in steps of 1/32768.
void seed_random(uint32_t seed);
void seed_random_from_clock();
double random_draw();
// floor(random_draw() * n), 0 when n <= 0.
int32_t random_below(int32_t n);
// The same generator run on a state of the caller's own, which leaves the
// shared one untouched.
double random_draw_from(uint32_t& state);
int32_t random_below_from(uint32_t& state, int32_t n);

// Text from numbers -----------------------------------------------------------
std::string numtext(int32_t n);          // " 5", "-5"
std::string numtext_double(double x);    // shortest decimal form, leading blank when >= 0
std::string plainnumtext(int32_t n);     // "5", "-5"

// Paths: "/" and "\" both separate folders; the argument is never rewritten.
std::string path_file_name(std::string_view path);
std::string path_dir_name(std::string_view path);
// Only the last path component is looked at.
std::string strip_extension(std::string_view name);
std::string file_extension(std::string_view name);
std::string mask_as_is(std::string_view mask);
void touchfile(const std::string& name);

// Texts -----------------------------------------------------------------------
std::string repeatpad(std::string_view text, std::string_view filler, int32_t length);
std::string rotate_chars(std::string_view text, int32_t n);
// A width below 1 is taken as 1.
std::string wrap_text_lines(std::string_view text, int32_t width, char separator);
std::vector<std::string> split_text(std::string_view text, char separator);
int32_t text_pixel_width(std::string_view text);
std::string formatseconds(int32_t seconds, std::string_view templ);
std::string decode_backslash_codes(std::string_view text);
std::string encode_backslash_codes(std::string_view text);
std::string escapechars(std::string_view text, std::string_view chars);
std::string signchoice(int32_t n, std::string_view a, std::string_view b, std::string_view c);
std::string numoroffset(int32_t n, std::string_view text, int32_t base);
std::string numornone(int32_t n, std::string_view text);
std::string lowercase(std::string_view text);
std::string uppercase(std::string_view text);

// Keys --------------------------------------------------------------------------
// Edits value with this tick's keys; returns 1 when it changed, else 0.
int32_t editintkeys(int32_t& value, int32_t min, int32_t max, int32_t lesskey = 0, int32_t morekey = 0);

// The interpreter's growable integer stack ------------------------------------
struct IntStack {
  std::vector<int32_t> buffer;  // capacity holds limit + 4 elements
  int32_t used = 0;             // elements in use (the position of top)
  int32_t limit = -1;           // -1 after release
  int32_t* top() { return buffer.data() + used; }
  int32_t* bottom() { return buffer.data(); }
};
void intstack_new(IntStack& stack);
void intstack_free(IntStack& stack);
// Grows until n more elements fit; top keeps its element position.
void intstack_reserve(IntStack& stack, int32_t n);
