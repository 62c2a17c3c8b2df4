// Script string commands: filling the 32 script strings from the game's data
// and from the script's own literals, editing them character by character,
// comparing, searching and converting them, placing and colouring them, and
// the value note drawn at the bottom left of every frame.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/util.h"

#include "explore/textboxplay.h"
#include "gamedata/gen.h"
#include "gamedata/musiclookup.h"
#include "gamedata/names.h"
#include "gamedata/textboxes.h"
#include "menus/menulayout.h"
#include "script/commands.h"
#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "state/loopstate.h"
#include "state/party.h"

namespace {

// Highest caption index a script may read, so valid indexes run from 0 to 159 inclusive.
constexpr int32_t GLOBAL_CAPTION_LAST = 159;
// The length limit handed to caption_text, unrelated to the index limit above.
constexpr int32_t GLOBAL_CAPTION_MAX = 255;
// Each string has 16 bits open to scripts, numbered 0 to 15.
constexpr int32_t STRING_BIT_LAST = 15;

// The script string an argument names, or null after the string check logged it.
ScriptString* string_arg(int32_t value, std::string_view context) {
  // The check has to come before the indexing, because the id is whatever integer the script
  // passed.
  if (!check_string_id(value, context)) return nullptr;
  // Points into the shared scriptstrings array, so writes through it change the script's string
  // directly and callers must not free it.
  return &scriptstrings[value];
}

// The size as a signed 32-bit number, so it can be compared with script arguments, which may be
// negative, without a signed and unsigned mix.
int32_t text_length(const std::string& text) { return static_cast<int32_t>(text.size()); }

// Strips spaces at both ends and keeps those inside: "  a b " becomes "a b". Tabs and other
// whitespace stay.
std::string trim_spaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Empty text or text made only of spaces has no first character to keep; without this return,
  // substr would be given a start past the end and throw.
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The value note -------------------------------------------------------------

void cmd_show_value(int32_t) { valuenote = plainnumtext(cmdargs[0]); }
void cmd_show_no_value(int32_t) { valuenote.clear(); }
void cmd_show_string(int32_t) {
  // The range is tested here directly instead of through string_arg, so a bad id leaves the
  // current note in place without a log line.
  if (cmdargs[0] >= 0 && cmdargs[0] < SCRIPT_STRING_COUNT) valuenote = scriptstrings[cmdargs[0]].text;
}

// Texts from the game's data ------------------------------------------------

void cmd_get_hero_name(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "get hero name");
  // The string is checked first and the slot only if that passed. A failure on either side returns
  // before the result is set, so 1 means the name was really fetched.
  if (!s || !check_party_slot(cmdargs[1], "get hero name")) return;
  s->text = names[static_cast<size_t>(cmdargs[1])];
  cmdresult = 1;
}

void cmd_set_hero_name(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "set hero name");
  if (!s || !check_party_slot(cmdargs[1], "set hero name")) return;
  // The reverse of get hero name: the text goes from the script string into the party slot, and
  // the string itself is not altered.
  names[static_cast<size_t>(cmdargs[1])] = s->text;
  cmdresult = 1;
}

void cmd_get_item_name(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "get item name");
  // The item id is used as the script gave it, counted from 0, without the plus one that inventory
  // calls take.
  if (!s || !check_item_id(cmdargs[1], "get item name")) return;
  s->text = item_title(cmdargs[1]);
  cmdresult = 1;
}

void cmd_get_map_name(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "get map name");
  // The last map number is itself valid, hence the test with greater than. An id outside the range
  // is ignored and leaves both the string and the result alone.
  if (!s || cmdargs[1] < 0 || cmdargs[1] > gen[GEN_LAST_MAP]) return;
  s->text = map_title(cmdargs[1]);
  cmdresult = 1;
}

void cmd_get_attack_name(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "get attack name");
  // Same inclusive limit as for maps, taken from the game's general data at the time of the call,
  // so it follows the loaded game.
  if (!s || cmdargs[1] < 0 || cmdargs[1] > gen[GEN_LAST_ATTACK]) return;
  // Attack ids in scripts are the record numbers of the attack lump.
  s->text = attack_title(cmdargs[1]);
  cmdresult = 1;
}

void cmd_get_global_string(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "get global string");
  // Indexes above the last caption are refused before the lookup, leaving the string with its old
  // text.
  if (!s || cmdargs[1] < 0 || cmdargs[1] > GLOBAL_CAPTION_LAST) return;
  s->text = caption_text(cmdargs[1], "", GLOBAL_CAPTION_MAX);
  cmdresult = 1;
}

void cmd_get_song_name(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "get song name");
  // Only negative numbers are turned away here. Unlike the name commands above, this one changes
  // the text without setting a result.
  if (!s || cmdargs[1] < 0) return;
  s->text = song_title(cmdargs[1], 0);
}

void cmd_string_from_textbox(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "string from textbox");
  if (!s) return;
  // Out-of-range box numbers are clamped, not refused. The inner max keeps the upper bound from
  // falling below 0: with a last box of 40, an argument of 99 reads box 40 and -3 reads box 0.
  const int32_t boxnumber = keep_in_range(cmdargs[1], 0, std::max(gen[GEN_LAST_TEXTBOX], 0));
  // Lines count from 0, and one past the end is pulled back to the last line, which keeps the
  // index below inside the box.
  const int32_t line = keep_in_range(cmdargs[2], 0, TEXTBOX_LINES - 1);
  TextBox box;
  // The box is a local, so it is put into a known blank state before the record is loaded over it.
  BlankTextBox(box);
  LoadTextBox(box, boxnumber);
  std::string text = box.text[static_cast<size_t>(line)];
  // An argument of -1 asks for the raw line; any other value expands the codes in this local copy.
  if (cmdargs[3] != -1) explore::expandtextcodes(text, 0);
  // Trimming comes last, so spaces that the expansion leaves at either end go as well.
  s->text = trim_spaces(text);
}

void cmd_expand_string(int32_t) {
  // Expands in place, so the original codes are lost; copy the string first if they are needed
  // again.
  if (ScriptString* s = string_arg(cmdargs[0], "expand string")) explore::expandtextcodes(s->text, 0);
}

// The literal at a word offset of the running script's string table; false
// when the script has none. The table's words come from the script file, so
// the literal is read through the checked text reader.
bool string_table_literal(int32_t offset, std::string& literal) {
  // A negative index means no script is running, and the check must precede the lookup in
  // runningscripts.
  if (nowscript < 0) return false;
  const int32_t slot = runningscripts[nowscript].cacheslot;
  // The slot is tested at both ends before it is used as an index into the cache.
  if (slot < 0 || slot >= SCRIPT_CACHE_SLOTS) return false;
  const ScriptCacheEntry& entry = scriptcache[slot];
  // A table position of 0 stands for "no string table", which is a normal case and is not logged.
  if (entry.strtable == 0) return false;
  // Added in 64 bits because the offset is any integer the script passes; a 32-bit sum could
  // overflow and slip past the range test below.
  const int64_t start = int64_t{entry.strtable} + offset;
  // Takes the smaller of the words really held and the size the entry states, with a negative size
  // counted as 0, so the span can never reach past the stored code.
  const size_t words = std::min(entry.code.size(), static_cast<size_t>(std::max(entry.size, 0)));
  // With a table at word 120 and 200 words, offset 5 reads from word 125, while offset 80 gives
  // 200 and is logged and refused.
  if (start < 0 || start >= static_cast<int64_t>(words)) {
    debuglogline("string table: offset " + std::to_string(offset) + " is outside script " +
                 std::to_string(entry.id));
    return false;
  }
  // The span covers the whole usable code, not just the literal, so the reader knows where to
  // stop. The cast back to 32 bits follows the range test, which has already bounded the start.
  literal = getquadtext(std::span<const int32_t>(entry.code.data(), words), static_cast<int32_t>(start));
  return true;
}

void cmd_set_string_from_table(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "set string from table");
  std::string literal;
  // The literal is read into a local first, so a failed lookup leaves the string's old text
  // intact.
  if (s && string_table_literal(cmdargs[1], literal)) s->text = literal;
}

void cmd_append_string_from_table(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "append string from table");
  std::string literal;
  // Differs from the set command only in adding to the text; a failed lookup adds nothing.
  if (s && string_table_literal(cmdargs[1], literal)) s->text += literal;
}

// Editing -------------------------------------------------------------------

void cmd_clear_string(int32_t) {
  if (ScriptString* s = string_arg(cmdargs[0], "clear string")) s->text.clear();
}

void cmd_append_ascii(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "append ascii");
  // Only values that fit one byte are accepted. Zero is allowed too, since std::string can hold it
  // as an ordinary character.
  if (!s || cmdargs[1] < 0 || cmdargs[1] > 255) return;
  s->text.push_back(static_cast<char>(cmdargs[1]));
  // The new length is returned, which is also the 1-based position of the character just added.
  cmdresult = text_length(s->text);
}

void cmd_append_number(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "append number");
  if (!s) return;
  s->text += plainnumtext(cmdargs[1]);
  // The result is the length of the whole string after the digits, not the number of digits added.
  cmdresult = text_length(s->text);
}

void cmd_copy_string(int32_t) {
  ScriptString* dest = string_arg(cmdargs[0], "copy string");
  ScriptString* source = string_arg(cmdargs[1], "copy string");
  // Both ids must be valid, or nothing is copied. Naming the same string twice is harmless, as
  // assigning a std::string to itself keeps its text.
  if (dest && source) dest->text = source->text;
}

void cmd_concatenate_strings(int32_t) {
  ScriptString* dest = string_arg(cmdargs[0], "concatenate string");
  ScriptString* source = string_arg(cmdargs[1], "concatenate string");
  if (!dest || !source) return;
  // Copied first: the source may be the destination itself.
  const std::string tail = source->text;
  // Joining "ab" with itself gives "abab" and a result of 4.
  dest->text += tail;
  cmdresult = text_length(dest->text);
}

void cmd_string_length(int32_t) {
  if (ScriptString* s = string_arg(cmdargs[0], "string length")) cmdresult = text_length(s->text);
}

// Positions are 1-based; a position outside the text is ignored.
bool position_in_text(const ScriptString& s, int32_t position) {
  // The upper bound is the length itself, so an empty string has no valid position and callers can
  // subtract 1 without going below 0.
  return position >= 1 && position <= text_length(s.text);
}

void cmd_delete_char(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "delete char");
  // Position 2 of "cat" is index 1, which leaves "ct"; later characters move down by one position.
  if (s && position_in_text(*s, cmdargs[1])) s->text.erase(static_cast<size_t>(cmdargs[1] - 1), 1);
}

void cmd_replace_char(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "replace char");
  // Position and character code are both checked before the write, so a bad value for either
  // leaves the text unchanged.
  if (!s || !position_in_text(*s, cmdargs[1]) || cmdargs[2] < 0 || cmdargs[2] > 255) return;
  s->text[static_cast<size_t>(cmdargs[1] - 1)] = static_cast<char>(cmdargs[2]);
}

void cmd_ascii_from_string(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "ascii from string");
  // The cast to an unsigned byte matters where char is signed: a stored 200 would otherwise come
  // back as -56.
  if (s && position_in_text(*s, cmdargs[1]))
    cmdresult = static_cast<uint8_t>(s->text[static_cast<size_t>(cmdargs[1] - 1)]);
}

void cmd_string_compare(int32_t) {
  ScriptString* a = string_arg(cmdargs[0], "string compare");
  ScriptString* b = string_arg(cmdargs[1], "string compare");
  // Equality is exact, including case and spaces, and is reported as -1. On a mismatch the result
  // is not written.
  if (a && b && a->text == b->text) cmdresult = -1;
}

void cmd_search_string(int32_t) {
  ScriptString* a = string_arg(cmdargs[0], "search string");
  ScriptString* b = string_arg(cmdargs[1], "search string");
  // Empty text is turned away before the clamp, which would otherwise get an upper bound of 0
  // below its lower bound of 1.
  if (!a || !b || a->text.empty()) return;
  // The start is a 1-based position, clamped into the text, so 0 or a negative number searches
  // from the beginning.
  const int32_t start = keep_in_range(cmdargs[2], 1, text_length(a->text));
  const size_t found = a->text.find(b->text, static_cast<size_t>(start - 1));
  // Turns the index back into a position: searching "banana" for "an" from 3 starts at index 2,
  // finds index 3 and returns 4. No match leaves the result alone.
  if (found != std::string::npos) cmdresult = static_cast<int32_t>(found) + 1;
}

void cmd_trim_string(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "trim string");
  if (!s) return;
  const int32_t start = cmdargs[1];
  const int32_t length = cmdargs[2];
  // A start of -1 selects space trimming, and the length argument is then ignored.
  if (start == -1) {
    // This test must stay ahead of the others, or a trim request with a length of 0 would clear
    // the string.
    s->text = trim_spaces(s->text);
  } else if (text_length(s->text) < start || length < 1) {
    // A start beyond the last character or a length below 1 selects nothing, so the string ends up
    // empty.
    s->text.clear();
  } else {
    // Other starts below 1 count as 1. From "hello", start 2 and length 3 keep "ell"; a length
    // running past the end just takes what is left.
    s->text = s->text.substr(static_cast<size_t>(std::max(start, 1) - 1), static_cast<size_t>(length));
  }
}

void cmd_number_from_string(int32_t) {
  // The second argument is handed to texttoint along with the text, and whatever it returns
  // becomes the result.
  if (ScriptString* s = string_arg(cmdargs[0], "number from string")) cmdresult = texttoint(s->text, cmdargs[1]);
}

// Placing and showing -------------------------------------------------------

void cmd_position_string(int32_t) {
  if (ScriptString* s = string_arg(cmdargs[0], "position string")) {
    // Stored as given without clamping; string X and string Y read the same two fields back.
    s->x = cmdargs[1];
    s->y = cmdargs[2];
  }
}

void cmd_string_color(int32_t) {
  if (ScriptString* s = string_arg(cmdargs[0], "string color")) {
    // Both colours are clamped to 0 through 255 instead of being refused, so 300 is stored as 255
    // and -5 as 0.
    s->color = keep_in_range(cmdargs[1], 0, 255);
    s->bgcolor = keep_in_range(cmdargs[2], 0, 255);
  }
}

void cmd_string_x(int32_t) {
  if (ScriptString* s = string_arg(cmdargs[0], "string X")) cmdresult = s->x;
}

void cmd_string_y(int32_t) {
  if (ScriptString* s = string_arg(cmdargs[0], "string Y")) cmdresult = s->y;
}

void cmd_set_string_bit(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "set string bit");
  // The bit number is checked before the shift, because shifting by a negative or too large count
  // is undefined in C++.
  if (!s || cmdargs[1] < 0 || cmdargs[1] > STRING_BIT_LAST) return;
  const int32_t mask = 1 << cmdargs[1];
  // Only the chosen bit changes: for bit 3 the mask is 8, which is merged in for a nonzero
  // argument and masked out for zero.
  s->bits = cmdargs[2] != 0 ? (s->bits | mask) : (s->bits & ~mask);
}

void cmd_get_string_bit(int32_t) {
  ScriptString* s = string_arg(cmdargs[0], "get string bit");
  // Shifts the chosen bit down to the lowest place, so the answer is 0 or 1 whatever the other
  // bits hold. A bit number out of range leaves the result untouched.
  if (s && cmdargs[1] >= 0 && cmdargs[1] <= STRING_BIT_LAST) cmdresult = (s->bits >> cmdargs[1]) & 1;
}

void cmd_trace(int32_t) {
  // The prefix marks lines written by scripts in the debug log; the string itself is only read.
  if (ScriptString* s = string_arg(cmdargs[0], "trace")) debuglogline("TRACE: " + s->text);
}

// The array size has to be raised with each added row. The rows are grouped by purpose, not sorted
// by id, so check the whole table before using a new id.
constexpr std::array<ScriptCommandBinding, 34> STRING_COMMANDS = {{
    {77, "show value", cmd_show_value},
    {79, "show no value", cmd_show_no_value},
    {210, "show string", cmd_show_string},
    {204, "get hero name", cmd_get_hero_name},
    {205, "set hero name", cmd_set_hero_name},
    {206, "get item name", cmd_get_item_name},
    {207, "get map name", cmd_get_map_name},
    {208, "get attack name", cmd_get_attack_name},
    {209, "get global string", cmd_get_global_string},
    {233, "get song name", cmd_get_song_name},
    {240, "string from textbox", cmd_string_from_textbox},
    {241, "expand string", cmd_expand_string},
    {251, "set string from table", cmd_set_string_from_table},
    {252, "append string from table", cmd_append_string_from_table},
    {211, "clear string", cmd_clear_string},
    {212, "append ascii", cmd_append_ascii},
    {213, "append number", cmd_append_number},
    {214, "copy string", cmd_copy_string},
    {215, "concatenate string", cmd_concatenate_strings},
    {216, "string length", cmd_string_length},
    {217, "delete char", cmd_delete_char},
    {218, "replace char", cmd_replace_char},
    {219, "ascii from string", cmd_ascii_from_string},
    {229, "string compare", cmd_string_compare},
    {238, "search string", cmd_search_string},
    {239, "trim string", cmd_trim_string},
    {358, "number from string", cmd_number_from_string},
    {220, "position string", cmd_position_string},
    {223, "string color", cmd_string_color},
    {224, "string X", cmd_string_x},
    {225, "string Y", cmd_string_y},
    {221, "set string bit", cmd_set_string_bit},
    {222, "get string bit", cmd_get_string_bit},
    {232, "trace", cmd_trace},
}};

}  // namespace

// The script string commands take effect only once this has run; the table itself has no outside
// access, since it sits in an unnamed namespace.
void register_cmd_strings() { register_script_commands(STRING_COMMANDS); }
