// Script string commands: editing, comparing and converting the script
// strings, placing and colouring them, the value note, literals from the
// script's string table, and texts read from the game's data.
#include "command_fixture.h"

#include "engine/debuglog.h"
#include "fixture.h"
#include "game/mainloop.h"
#include "state/party.h"
#include "tests/harness/logcheck.h"

namespace {

// Most tests set the script strings directly, run a single command through value_of, and compare
// its return value, the strings and the log; literals need a whole program with its own string
// table. Strings are addressed by ids 0 to 31 and keep their text between commands, so each check
// has to set up the strings it relies on. A log mark taken just before a command separates its
// lines from earlier ones.
class StringCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
  }
};

// One command on strings 0 and 1 set beforehand.
struct EditCase {
  const char* name;
  const char* s0;
  const char* s1;
  const char* expression;
  int32_t value;
  const char* after;       // string 0 afterwards
  // Left empty, it requires that the command logs nothing at all.
  const char* log = "";    // a line the command logs
};

TEST_F(StringCommandTest, EditingComparingAndConverting) {
  // Character positions count from 1, so position 0 is refused by delete, while search and trim
  // move it up to 1. Trim takes a start and a length, and a start of -1 strips spaces instead:
  // "abcd" with 2 2 gives "bc", and with 3 9 it stops at the end with "cd". The append commands
  // return the new length, or 0 when they refuse the character. Compare answers -1 for equal.
  // Number conversion needs the whole text to be a number, otherwise the last argument is
  // returned, as "12a" gives 7.
  const EditCase cases[] = {
      {"append ascii", "ab", "", "(cmd 212 0 65)", 3, "abA"},
      {"append ascii out of range", "ab", "", "(cmd 212 0 256)", 0, "ab"},
      {"append ascii negative", "ab", "", "(cmd 212 0 -1)", 0, "ab"},
      {"append number", "ab", "", "(cmd 213 0 -12)", 5, "ab-12"},
      {"copy string", "ab", "xyz", "(cmd 214 0 1)", 0, "xyz"},
      {"concatenate", "ab", "xyz", "(cmd 215 0 1)", 5, "abxyz"},
      {"concatenate with itself", "ab", "", "(cmd 215 0 0)", 4, "abab"},
      {"clear", "ab", "", "(cmd 211 0)", 0, ""},
      {"length", "abc", "", "(cmd 216 0)", 3, "abc"},
      {"delete char 1", "abc", "", "(cmd 217 0 1)", 0, "bc"},
      {"delete char 0", "abc", "", "(cmd 217 0 0)", 0, "abc"},
      {"delete char past the end", "abc", "", "(cmd 217 0 4)", 0, "abc"},
      {"replace char", "abc", "", "(cmd 218 0 3 90)", 0, "abZ"},
      {"replace char with 256", "abc", "", "(cmd 218 0 3 256)", 0, "abc"},
      {"ascii from string", "abc", "", "(cmd 219 0 2)", 98, "abc"},
      {"ascii of a high byte", "\xE9", "", "(cmd 219 0 1)", 233, "\xE9"},
      {"ascii past the end", "abc", "", "(cmd 219 0 4)", 0, "abc"},
      {"compare equal empties", "", "", "(cmd 229 0 1)", -1, ""},
      {"compare different", "ab", "ac", "(cmd 229 0 1)", 0, "ab"},
      {"search from 3", "abcb", "b", "(cmd 238 0 1 3)", 4, "abcb"},
      {"search from 5 clamps to 4", "abcb", "b", "(cmd 238 0 1 5)", 4, "abcb"},
      {"search from 0 clamps to 1", "abcb", "b", "(cmd 238 0 1 0)", 2, "abcb"},
      {"search not found", "abcb", "x", "(cmd 238 0 1 1)", 0, "abcb"},
      {"search in an empty text", "", "b", "(cmd 238 0 1 1)", 0, ""},
      {"trim spaces", "  ab  ", "", "(cmd 239 0 -1 0)", 0, "ab"},
      {"trim only spaces", "   ", "", "(cmd 239 0 -1 0)", 0, ""},
      {"trim from 0 takes from the start", "abcd", "", "(cmd 239 0 0 2)", 0, "ab"},
      {"trim a middle piece", "abcd", "", "(cmd 239 0 2 2)", 0, "bc"},
      {"trim runs to the end", "abcd", "", "(cmd 239 0 3 9)", 0, "cd"},
      {"trim from the last character", "abcd", "", "(cmd 239 0 4 9)", 0, "d"},
      {"trim past the end empties", "abcd", "", "(cmd 239 0 5 1)", 0, ""},
      {"trim length 0 empties", "abcd", "", "(cmd 239 0 1 0)", 0, ""},
      {"number from text", "-42", "", "(cmd 358 0 7)", -42, "-42"},
      {"number with a letter", "12a", "", "(cmd 358 0 7)", 7, "12a"},
      {"number from empty", "", "", "(cmd 358 0 7)", 7, ""},
      {"bad string id", "ab", "", "(cmd 216 32)", 0, "ab", "string length: invalid string ID 32"},
      {"bad second string id", "ab", "", "(cmd 214 0 -1)", 0, "ab", "copy string: invalid string ID -1"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    scriptstrings[0].text = c.s0;
    // Both strings are set for every row, because the row before may have changed them.
    scriptstrings[1].text = c.s1;
    const size_t mark = debuglog_mark();
    EXPECT_EQ(value_of(c.expression), c.value);
    EXPECT_EQ(scriptstrings[0].text, c.after);
    if (*c.log) {
      EXPECT_TRUE(logged_since(mark, c.log));
    } else {
      // Characters and positions out of range are refused silently; bad string ids are what get
      // logged.
      EXPECT_EQ(debuglog_mark(), mark) << "nothing logged";
    }
  }
}

TEST_F(StringCommandTest, PlacingColouringAndBits) {
  value_of("(cmd 220 3 10 -5)");
  value_of("(cmd 223 3 300 -4)");
  EXPECT_EQ(scriptstrings[3].x, 10);
  EXPECT_EQ(scriptstrings[3].y, -5);
  // Colours are clamped to 0..255: 300 becomes 255 and -4 becomes 0.
  EXPECT_EQ(scriptstrings[3].color, 255);
  EXPECT_EQ(scriptstrings[3].bgcolor, 0);
  EXPECT_EQ(value_of("(cmd 224 3)"), 10);
  EXPECT_EQ(value_of("(cmd 225 3)"), -5);
  value_of("(cmd 221 3 0 1)");
  // Any value but 0 sets the bit, so 5 works like 1.
  value_of("(cmd 221 3 15 5)");
  value_of("(cmd 221 3 16 1)");  // no bit 16: ignored
  // Bit 0 is the shown flag, and bit 15 is 0x8000.
  EXPECT_EQ(scriptstrings[3].bits, SCRIPT_STRING_SHOWN | 0x8000);
  EXPECT_EQ(value_of("(cmd 222 3 15)"), 1);
  value_of("(cmd 221 3 15 0)");
  EXPECT_EQ(value_of("(cmd 222 3 15)"), 0);
  EXPECT_EQ(value_of("(cmd 222 3 -1)"), 0);
  // Clearing bit 15 leaves bit 0 alone, and reading bit -1 changes nothing.
  EXPECT_EQ(scriptstrings[3].bits, SCRIPT_STRING_SHOWN);
}

TEST_F(StringCommandTest, ValueNoteAndTrace) {
  value_of("(cmd 77 -42)");
  EXPECT_EQ(valuenote, "-42");
  scriptstrings[31].text = "note";
  // The note takes a copy of string 31, the highest valid id.
  value_of("(cmd 210 31)");
  EXPECT_EQ(valuenote, "note");
  value_of("(cmd 210 32)");  // outside 0..31: ignored
  EXPECT_EQ(valuenote, "note");
  value_of("(cmd 79)");
  EXPECT_EQ(valuenote, "");
  scriptstrings[2].text = "hello";
  const size_t mark = debuglog_mark();
  value_of("(cmd 232 2)");
  EXPECT_TRUE(logged_since(mark, "TRACE: hello"));
}

// Literals are stored as a length word and four characters per word.
TEST_F(StringCommandTest, LiteralsFromTheStringTable) {
  // Old text shows that cmd 251 replaces the string, while cmd 252 adds to it.
  scriptstrings[0].text = "old";
  // Offsets count words from the start of the table: offset 0 is the length 2 with one word of
  // text after it, so the next literal starts at offset 2. The first character sits in the lowest
  // byte, 0x48 for H and then 0x69 for i.
  run_program(
      "script 1 (do (cmd 251 0 0) (cmd 252 0 2) (cmd 251 1 2)) "
      "strings 2 0x6948 3 0x216F79 end");
  EXPECT_EQ(scriptstrings[0].text, "Hiyo!");
  EXPECT_EQ(scriptstrings[1].text, "yo!");
  // An offset outside the script is logged and changes nothing.
  abort_scripts_flush_cache();
  const size_t mark = debuglog_mark();
  // This program is script 1 again, so the cached script of that number has to be flushed before
  // each new run.
  run_program("script 1 (do (cmd 251 0 5000) (cmd 252 0 -100)) strings 2 0x6948 end");
  EXPECT_EQ(scriptstrings[0].text, "Hiyo!");
  EXPECT_TRUE(logged_containing_since(mark, "string table: offset 5000"));
  // A script without a table leaves the string as it is.
  abort_scripts_flush_cache();
  // Offset 0 was valid in the first program; here there is no strings section for it to point
  // into.
  run_program("script 1 (do (cmd 251 0 0)) end");
  EXPECT_EQ(scriptstrings[0].text, "Hiyo!");
}

// Builds a zeroed record with the name's length in one word and its characters in the words from
// firstchar on, one to a word. With 40, 24, 26 and "Ice", word 24 holds 3 and words 26 to 28 hold
// the letters. The caller must leave room, since nothing checks that the name fits.
fixture::WordRecord named_record(size_t words, size_t lengthword, size_t firstchar, const std::string& name) {
  fixture::WordRecord record(words, 0);
  record[lengthword] = static_cast<int>(name.size());
  // The cast keeps bytes above 127 positive when they are widened to a word.
  for (size_t i = 0; i < name.size(); ++i) record[firstchar + i] = static_cast<unsigned char>(name[i]);
  return record;
}

// Adds a small game on disk, with two items, two attacks, one map and two text boxes, so the
// commands that read game data have known last ids: item 1, attack 1, map 0 and box 1.
class GameStringTest : public StringCommandTest {
 protected:
  void SetUp() override {
    StringCommandTest::SetUp();
    fixture::GameSpec desc = fixture::default_game();
    desc.items = {named_record(100, 0, 1, "Potion"), named_record(100, 0, 1, "Ether")};
    desc.attacks = {named_record(40, 24, 26, "Fire"), named_record(40, 24, 26, "Ice")};
    desc.maps.resize(1);
    desc.maps[0].name = "Town";
    desc.textboxes.resize(2);
    desc.textboxes[0].lines[0] = "zero";
    desc.textboxes[1].lines[0] = "first";
    desc.textboxes[1].lines[7] = "  last ${V5}  ";
    std::string error;
    // A failure here ends SetUp, and GoogleTest then skips the test body but still runs TearDown.
    ASSERT_TRUE(fixture::write_game_folder(desc, folder_, error)) << error;
    lumpprefix = (folder_ / desc.archinym).string();
    // Record sizes remembered from another game must not be applied to this one; TearDown forgets
    // them again for the tests that follow.
    forget_record_sizes();
    // gen has to describe the same game as the folder, so it is built from the same desc.
    const std::array<int, 361> words = fixture::build_gen(desc);
    std::copy(words.begin(), words.end(), std::begin(gen));
    // The value that the code ${V5} in the text boxes expands to.
    global[5] = 77;
  }
  void TearDown() override {
    forget_record_sizes();
    StringCommandTest::TearDown();
  }
};

TEST_F(GameStringTest, NamesFromTheGameData) {
  struct Case {
    const char* expression;
    int32_t value;
    const char* text;
    const char* log;
  };
  const Case cases[] = {
      {"(cmd 206 0 1)", 1, "Ether", ""},
      {"(cmd 206 0 2)", 0, "", "get item name: invalid item ID 2"},
      {"(cmd 207 0 0)", 1, "Town", ""},
      {"(cmd 207 0 1)", 0, "", ""},
      // Attack ids are the attack records themselves.
      {"(cmd 208 0 0)", 1, "Fire", ""},
      {"(cmd 208 0 1)", 1, "Ice", ""},
      {"(cmd 208 0 2)", 0, "", ""},
      {"(cmd 208 0 -1)", 0, "", ""},
      {"(cmd 209 0 160)", 0, "", ""},
      {"(cmd 206 40 1)", 0, "", "get item name: invalid string ID 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // Emptied for each row, so a name left by the row before cannot pass for this row's result.
    scriptstrings[0].text.clear();
    const size_t mark = debuglog_mark();
    EXPECT_EQ(value_of(c.expression), c.value);
    EXPECT_EQ(scriptstrings[0].text, c.text);
    // Unlike in the editing table, an empty log here makes no demand on the log.
    if (*c.log) {
      EXPECT_TRUE(logged_since(mark, c.log));
    }
  }
}

TEST_F(GameStringTest, HeroNamesGoBothWays) {
  names[3] = "Bob";
  EXPECT_EQ(value_of("(cmd 204 1 3)"), 1);
  EXPECT_EQ(scriptstrings[1].text, "Bob");
  scriptstrings[2].text = "Alice";
  // Slot 40 is the last valid party slot, and 41 below is the first refused.
  EXPECT_EQ(value_of("(cmd 205 2 40)"), 1);
  EXPECT_EQ(names[40], "Alice");
  const size_t mark = debuglog_mark();
  EXPECT_EQ(value_of("(cmd 205 2 41)"), 0);
  EXPECT_TRUE(logged_since(mark, "set hero name: invalid hero party slot 41"));
  // names is shared and neither TearDown in this file resets it, so it is emptied here.
  names = {};
}

TEST_F(GameStringTest, LinesOfTextBoxes) {
  // Box 5 is past the last box (1): box 1 is read; line 9 reads line 7.
  value_of("(cmd 240 0 5 9 0)");
  // The spaces around the line are trimmed and ${V5} becomes 77, because the last argument 0 asks
  // for expansion.
  EXPECT_EQ(scriptstrings[0].text, "last 77");
  value_of("(cmd 240 0 1 7 -1)");
  EXPECT_EQ(scriptstrings[0].text, "last ${V5}") << "raw: codes kept, still trimmed";
  value_of("(cmd 240 0 -3 0 0)");
  // Box -3 is raised to box 0.
  EXPECT_EQ(scriptstrings[0].text, "zero");
  scriptstrings[4].text = "v=${V5}";
  // Expands the codes inside a script string, in place.
  value_of("(cmd 241 4)");
  EXPECT_EQ(scriptstrings[4].text, "v=77");
}

}  // namespace
