// The slice tree text format: exact output, save-load-save round trips, the
// line helpers, and damaged or hostile files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "slices/slicefile.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"
#include "tests/harness/logcheck.h"

namespace {

// Binary mode keeps the "\r\n" line ends as they are on disk, which the exact comparisons below
// depend on. A file that can't be opened gives an empty string, so a failed save shows up as a
// text mismatch.
std::string readfile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the name held before. The string goes out by length, so zero bytes inside it
// are written too, and the stream closes on return, before loadtext opens the file again.
void writefile(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

// Returns the file's bytes once EndSliceFile has finished it. The tree stays with the caller, who
// still has to destroy it.
std::string savetree(Slice* sl, const std::string& name) {
  SliceFileWrite file;
  EXPECT_TRUE(BeginSliceFile(file, name));
  WriteSliceBlock(file, sl);
  EndSliceFile(file);
  return readfile(name);
}

// A fresh slice read from the text.
Slice* loadtext(const std::string& text, const std::string& name = "load.slice") {
  writefile(name, text);
  // The same struct serves for reading and for writing.
  SliceFileWrite file;
  EXPECT_TRUE(OpenSliceFileRead(file, name));
  // Loading fills in an existing slice. A text without a type key leaves it as SL_SPECIAL, which
  // the damaged-file cases count on. The caller destroys the result.
  Slice* sl = NewPlainSlice(nullptr);
  LoadSlice(file, sl, false);
  CloseSliceFileRead(file);
  return sl;
}

const std::string header = std::string(SLICE_FILE_HEADER) + "\r\n";

TEST(SliceText, PlainContainerIsThreeLines) {
  Slice* sl = NewSliceByType(SL_CONTAINER, nullptr);
  // Fields still at their defaults are left out, so just the type line remains. Visible is -1 by
  // default and has no line here, while the next test sets it to 0 and gets "vis:false".
  EXPECT_EQ(savetree(sl, "container.slice"), header + "{\r\n type:\"Container\"\r\n}\r\n");
  Slice* back = loadtext(readfile("container.slice"));
  EXPECT_EQ(back->slicetype, SL_CONTAINER);
  EXPECT_EQ(back->visible, -1);
  DestroySlice(sl);
  DestroySlice(back);
}

TEST(SliceText, EveryFieldAndTypeRoundTrips) {
  Slice* top = NewSliceByType(SL_CONTAINER, nullptr);
  // The paddings all differ, and align and anchor use opposite pairs (1, 2 and 2, 1), so a reader
  // that mixes up two of these keys makes the second save differ from the first.
  top->x = -5;
  top->y = 7;
  top->width = 100;
  top->height = 60;
  top->visible = 0;
  top->alignhoriz = 1;
  top->alignvert = 2;
  top->anchorhoriz = 2;
  top->anchorvert = 1;
  top->paddingtop = 1;
  top->paddingleft = 2;
  top->paddingright = 3;
  top->paddingbottom = 4;
  Slice* rect = NewSliceByType(SL_RECTANGLE, top);
  rect->fill = -1;
  ChangeRectangleSlice(rect, 0, -2, -2, -2, 1);  // box style 0 and border set 0
  Slice* rect2 = NewSliceByType(SL_RECTANGLE, rect);
  ChangeRectangleSlice(rect2, -2, 12, 34, -1, -2);
  Slice* text = NewSliceByType(SL_TEXT, top);
  // Holds each character that could upset the format: quotes, a # that must not start a comment, a
  // newline and backslashes. The last backslash sits right before the closing quote and must be
  // doubled in the file, or it would escape that quote.
  ChangeTextSlice(text, "Say \"hi\" # not a comment\nback\\slash\\", 9, 1, 1);
  Slice* sprite = NewSliceByType(SL_SPRITE, top);
  SpriteSliceInfo* spr = SpriteData(sprite);
  spr->spritetype = 4;
  spr->record = 17;
  spr->pal = 3;
  spr->frame = 2;
  spr->flipHoriz = -1;
  NewSliceByType(SL_SPRITE, top);  // palette -1 and nothing else set
  NewSliceByType(SL_ROOT, top);

  const std::string first = savetree(top, "first.slice");
  EXPECT_NE(first.find(" child:[\r\n  {\r\n"), std::string::npos);
  EXPECT_NE(first.find("\r\n vis:false\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("s:\"Say \\\"hi\\\" # not a comment\\nback\\\\slash\\\\\""), std::string::npos) << first;
  EXPECT_EQ(first.find("pal:-1"), std::string::npos);

  const size_t mark = debuglog_mark();
  Slice* back = loadtext(first);
  // Equal texts alone don't prove that a field survived: a key the writer skips is missing from
  // both saves. That is why the checks below look at the loaded slices directly.
  EXPECT_EQ(savetree(back, "second.slice"), first);
  EXPECT_EQ(debuglog_mark(), mark + 0) << "a clean file reads without messages";

  EXPECT_EQ(back->visible, 0);
  // Rectangle, text, two sprites and root, in the order they were made. The second rectangle hangs
  // under the first and isn't counted here.
  EXPECT_EQ(back->numchildren, 5);
  Slice* backrect = back->firstchild;
  ASSERT_NE(RectangleData(backrect), nullptr);
  EXPECT_EQ(RectangleData(backrect)->style, 0);
  EXPECT_EQ(RectangleData(backrect)->border, 0);
  EXPECT_EQ(RectangleData(backrect)->translucent, -1);
  EXPECT_EQ(RectangleData(backrect->firstchild)->border, -1);
  ASSERT_NE(TextData(backrect->nextsibling), nullptr);
  EXPECT_EQ(TextData(backrect->nextsibling)->s, "Say \"hi\" # not a comment\nback\\slash\\");
  const SpriteSliceInfo* backspr = SpriteData(backrect->nextsibling->nextsibling);
  ASSERT_NE(backspr, nullptr);
  EXPECT_EQ(backspr->pal, 3);
  EXPECT_EQ(backspr->flipHoriz, -1);
  EXPECT_EQ(SpriteData(backrect->nextsibling->nextsibling->nextsibling)->pal, -1);
  DestroySlice(top);
  DestroySlice(back);
}

TEST(SliceText, MenusWriteNoKeysAndReadBackEmpty) {
  // Both values are nonzero, so the zeros expected after loading show that the text did not carry
  // them.
  Slice* menu = MakeMenuSlice(nullptr, MenuSliceInfo{2, 1});
  MakeMenuItemSlice(menu, MenuItemSliceInfo{0, "A", 0});
  MakeMenuItemSlice(menu, MenuItemSliceInfo{0, "B", 0});
  const size_t mark = debuglog_mark();
  const std::string text = savetree(menu, "menu.slice");
  EXPECT_TRUE(logged_since(mark, "SaveMenuSlice not implemented"));
  EXPECT_TRUE(logged_since(mark, "SaveMenuItemSlice not implemented"));
  Slice* back = loadtext(text);
  ASSERT_NE(MenuData(back), nullptr);
  EXPECT_EQ(MenuData(back)->selected, 0);
  EXPECT_EQ(MenuData(back)->tog, 0);
  // Items read back in their places among the menu's children.
  ASSERT_NE(MenuItemData(back->firstchild->nextsibling), nullptr);
  EXPECT_EQ(MenuItemData(back->firstchild)->ordinal, 0);
  EXPECT_EQ(MenuItemData(back->firstchild->nextsibling)->ordinal, 1);
  DestroySlice(menu);
  DestroySlice(back);
}

TEST(SliceText, LineHelpers) {
  // The blank before the # stays in the result. For "x:5 # five" the value is therefore "5 ",
  // which is why the first damaged-file case logs a mismatch although x still becomes 5.
  EXPECT_EQ(StripSliceComment("  x:5 # five  "), "x:5 ");
  EXPECT_EQ(StripSliceComment("s:\"a # b\" # c"), "s:\"a # b\" ");
  EXPECT_EQ(StripSliceComment("\t# all comment"), "");
  EXPECT_EQ(StripSliceComment("   "), "");
  EXPECT_EQ(FindOutsideQuotes("\"a:b\":c", ':'), 5);
  // The escaped quote does not end the quoted part, so the colon after it still counts as inside.
  EXPECT_EQ(FindOutsideQuotes("\"a\\\":b\"", ':'), -1);
  EXPECT_EQ(FindOutsideQuotes("no colon", ':'), -1);

  struct IntCase {
    const char* text;
    int32_t value;
  };
  // Words match by exact case, so "True" is 0. Digits count up to the first other character, and
  // values beyond 32 bits stop at the nearest limit. The lowest int is spelled as a subtraction
  // because 2147483648 itself does not fit an int.
  const IntCase ints[] = {{"true", -1}, {"false", 0},   {"42", 42},           {"-7", -7},
                          {"12ab", 12}, {"abc", 0},     {"", 0},              {" 5", 5},
                          {"True", 0},  {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SliceValueInt(c.text), c.value);
  }

  const size_t mark = debuglog_mark();
  EXPECT_EQ(StripQuotes("\"say \\\"x\\\"\""), "say \"x\"");
  EXPECT_EQ(debuglog_mark(), mark);
  // Without quotes the first and last characters are dropped all the same, after a message. An
  // unquoted Rectangle thus becomes "ectangl", which matches no type name, and the slice ends up
  // as SL_ROOT.
  EXPECT_EQ(StripQuotes("abc"), "b");
  EXPECT_TRUE(logged_since(mark, "StripQuotes: unmatched quotes abc"));
  EXPECT_EQ(StripQuotes("\""), "");

  std::string key = "old", value = "kept";
  // A failed split leaves key and value untouched. In the damaged-file case, the line "junk" after
  // "x:4" therefore applies x:4 again.
  EXPECT_FALSE(LoadSliceSplitPair("nothing here", key, value));
  EXPECT_EQ(key, "old");
  EXPECT_TRUE(LoadSliceSplitPair("s:\"a:b\"", key, value));
  EXPECT_EQ(key, "s");
  EXPECT_EQ(value, "\"a:b\"");
}

TEST(SliceText, DamagedFilesAreReadAsFarAsTheyGo) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // a logged line contains this
    int32_t x;
    int32_t type;
  };
  const Case cases[] = {
      {"trailing blank after a comment", "{\nx:5 # five\n}\n", "LoadSlice integer conversion mismatch 5<>5  in line 2",
       5, SL_SPECIAL},
      {"not a number", "{\nx:abc\n}\n", "LoadSlice integer conversion mismatch 0<>abc in line 2", 0, SL_SPECIAL},
      {"no closing brace", "{\nx:3\n", "LoadSlice: File ended mid-slice on line 2", 3, SL_SPECIAL},
      {"empty file", "", "LoadSlice: File ended mid-slice on line 0", 0, SL_SPECIAL},
      {"junk before the block", "hello\n{\nx:1\n}\n", "LoadSlice expected { in line 1 but found:", 1, SL_SPECIAL},
      {"line without a key repeats the last", "{\nx:4\njunk\n}\n", "LoadSliceSplitPair failed on line 3", 4,
       SL_SPECIAL},
      {"unknown key", "{\nzzz:1\n}\n", "LoadSlice ignored key \"zzz\" at line 2", 0, SL_SPECIAL},
      {"type key goes to the type", "{\ntype:\"Text\"\nfg:3\n}\n", "LoadSlice ignored key \"fg\" at line 3", 0,
       SL_TEXT},
      {"unknown type name", "{\ntype:\"Gizmo\"\n}\n", "", 0, SL_ROOT},
      {"unquoted type", "{\ntype:Rectangle\n}\n", "StripQuotes: unmatched quotes Rectangle", 0, SL_ROOT},
      {"bad child list", "{\nchild:(\n{\n}\n]\n}\n", "LoadSlice expected [ in line 2", 0, SL_SPECIAL},
      {"junk in a child list", "{\nchild:[\n{\n}\nzz\n]\n}\n", "LoadSlice: Expected ] or { in line 5 but found:", 0,
       SL_SPECIAL},
      {"huge position", "{\nx:2000000000\n}\n", "LoadSlice value 2000000000 of x in line 2 out of range, kept at 32767",
       32767, SL_SPECIAL},
      {"binary junk", std::string("{\n\x01\xff:\x80\n\0\0:\n}\n", 13), "LoadSlice ignored key", 0, SL_SPECIAL},
      {"menu keys", "{\ntype:\"Menu\"\nselected:1\n}\n", "LoadMenuSlice not implemented", 0, SL_MENU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a message from an earlier case can't satisfy this one.
    const size_t mark = debuglog_mark();
    Slice* sl = loadtext(c.text);
    // An empty message means that no log line is checked for that case.
    if (*c.message) {
      EXPECT_TRUE(logged_containing_since(mark, c.message));
    }
    EXPECT_EQ(sl->x, c.x);
    EXPECT_EQ(sl->slicetype, c.type);
    DestroySlice(sl);
  }
}

// A file that ends inside a block logs, below its message, the last line the
// file gave, as every message of the reader does.
TEST(SliceText, AFileEndingMidSliceLogsItsLastLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // logged, in this order
  };
  // Inside a child, both the child's block and its parent's run into the end of the file, so the
  // message and the last line come twice. A last line without a line end still counts, and its
  // indent is logged as it stands.
  const Case cases[] = {
      {"a key last", "{\nx:3\n", {"LoadSlice: File ended mid-slice on line 2", "x:3"}},
      {"a blank line last", "{\r\nx:3\r\n\r\n", {"LoadSlice: File ended mid-slice on line 3", ""}},
      {"inside a child", "{\nchild:[\n{\n  y:1",
       {"LoadSlice: File ended mid-slice on line 4", "  y:1", "LoadSlice: File ended mid-slice on line 4", "  y:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t mark = debuglog_mark();
    Slice* sl = loadtext(c.text);
    DestroySlice(sl);
    const std::vector<std::string> lines = debuglog_lines();
    ASSERT_GE(lines.size(), mark);
    // The comparison covers all lines since the mark, so an extra message fails the test as well.
    const std::vector<std::string> logged(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end());
    EXPECT_EQ(logged, c.lines);
  }
}

TEST(SliceText, LargeFilesRoundTripWhole) {
  // Deep indents and a text longer than the writer's buffer: the file is
  // written in many pieces, one of them larger than the whole buffer.
  Slice* top = NewSliceByType(SL_CONTAINER, nullptr);
  Slice* at = top;
  // With the top and the text slice this makes 152 nested slices. SLICE_MAX_DEPTH must not drop
  // below that, or the reader cuts the text off.
  for (int level = 0; level < 150; ++level) at = NewSliceByType(SL_CONTAINER, at);
  std::string longtext(20000, 'x');
  // Each line adds two quotes, a backslash and a newline, so escapes are spread over the whole
  // length of the long text.
  for (int i = 0; i < 3000; ++i) longtext += "line \"" + std::to_string(i) + "\"\\\n";
  // Wrapped, so its width stays within what the reader keeps.
  ChangeTextSlice(NewSliceByType(SL_TEXT, at), longtext, -1, -2, 1);
  const std::string first = savetree(top, "large.slice");
  EXPECT_GT(first.size(), size_t{40000});
  Slice* back = loadtext(first);
  // Compared inside EXPECT_TRUE so that a failure does not print both huge texts.
  EXPECT_TRUE(savetree(back, "large2.slice") == first) << "the second save differs";
  Slice* deepest = back;
  while (deepest->firstchild) deepest = deepest->firstchild;
  ASSERT_NE(TextData(deepest), nullptr);
  EXPECT_TRUE(TextData(deepest)->s == longtext) << "the text read back differs";
  DestroySlice(top);
  DestroySlice(back);
}

TEST(SliceText, DeepNestingIsCutOffAndReadingGoesOn) {
  std::string text = "{\n";
  const int levels = 5000;
  // One pair of lines per level, closed in matching number below. The reader has to keep count
  // through the levels it skips, or "x:9" would not be taken as a key of the outermost slice.
  for (int i = 0; i < levels; ++i) text += "child:[\n{\n";
  for (int i = 0; i < levels; ++i) text += "}\n]\n";
  text += "x:9\n}\n";
  const size_t mark = debuglog_mark();
  Slice* sl = loadtext(text);
  EXPECT_TRUE(logged_containing_since(mark, "LoadSlice: slices nested deeper than"));
  EXPECT_EQ(sl->x, 9);  // the key after the skipped levels still counts
  int depth = 0;
  for (Slice* at = sl; at->firstchild; at = at->firstchild) ++depth;
  // The loop counts links, not slices: SLICE_MAX_DEPTH slices including the outermost have one
  // link fewer between them. The limit must stay below the 5001 slices of this text for the cut to
  // happen.
  EXPECT_EQ(depth, SLICE_MAX_DEPTH - 1);
  DestroySlice(sl);
}

TEST(SliceText, WriterChecksAndMissingFiles) {
  SliceFileWrite file;
  EXPECT_TRUE(BeginSliceFile(file, "indent.slice"));
  // Stands for a block that was opened but not closed, as indent should be back at 0 when the file
  // ends.
  file.indent = 2;
  const size_t mark = debuglog_mark();
  EndSliceFile(file);
  EXPECT_TRUE(logged_since(mark, "SliceFileWrite indent check fail 2 indent.slice"));

  SliceFileWrite missing;
  EXPECT_FALSE(OpenSliceFileRead(missing, "no/such/file.slice"));
  Slice* sl = NewPlainSlice(nullptr);
  LoadSlice(missing, sl, false);  // reads nothing, stops cleanly
  EXPECT_TRUE(logged_containing_since(mark, "File ended mid-slice"));
  EXPECT_FALSE(BeginSliceFile(missing, "no/such/folder/out.slice"));
  // Writing and ending after a failed begin must do no harm. Nothing is expected here beyond
  // getting through both calls.
  WriteSliceBlock(missing, sl);  // nothing to write to
  EndSliceFile(missing);
  DestroySlice(sl);
}

}  // namespace
