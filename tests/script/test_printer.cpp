// Script names (plotscr.lst, lookup records, the name cache), variable names,
// node names for every node kind, and the source line of running scripts at
// chosen points, including frames that do not add up.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "script/printer.h"
#include "script/scriptnames.h"
#include "script_fixture.h"

namespace {

// A name record as plotscr.lst and lookup<n>.bin hold it; `storedlength` is
// written as the length word whatever the name's real size.
std::vector<uint8_t> name_record(int32_t id, const std::string& name, int32_t storedlength) {
  std::vector<uint8_t> record(40, 0);
  record[0] = static_cast<uint8_t>(id & 0xFF);
  record[1] = static_cast<uint8_t>((id >> 8) & 0xFF);
  record[2] = static_cast<uint8_t>(storedlength & 0xFF);
  record[3] = static_cast<uint8_t>((storedlength >> 8) & 0xFF);
  for (size_t i = 0; i < name.size() && i < 36; ++i) record[4 + i] = static_cast<uint8_t>(name[i]);
  return record;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class NamesTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    clear_script_name_cache();
  }
  void TearDown() override {
    clear_script_name_cache();
    ScriptTest::TearDown();
  }
};

TEST(VariableNames, LocalsArgumentsAndReferences) {
  struct Case {
    int32_t index, argcount;
    const char* local;
  } cases[] = {{0, 999, "local0"}, {5, 999, "local5"}, {0, 2, "arg0"}, {1, 2, "arg1"}, {2, 2, "var0"}, {4, 2, "var2"},
               {0, 0, "var0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    EXPECT_EQ(local_var_name(c.index, c.argcount), c.local);
    EXPECT_EQ(var_ref_name(~c.index, c.argcount), c.local);
  }
  EXPECT_EQ(var_ref_name(0, 2), "global0");
  EXPECT_EQ(var_ref_name(4095, 999), "global4095");
}

TEST_F(NamesTest, PlotscrNamesCutNamesAndMissingOnes) {
  std::vector<uint8_t> list;
  auto add = [&](const std::vector<uint8_t>& record) { list.insert(list.end(), record.begin(), record.end()); };
  add(name_record(5, "walkabout", 9));
  // A length word of 38 (the most the field allows) still takes only the 36
  // bytes of its own record, not the id of the next one.
  add(name_record(6, std::string(36, 'x'), 38));
  add(name_record(7, "next", 4));
  add(name_record(8, "neg", -3));  // a negative length is an empty name
  // The last record is cut by the end of the file inside its name.
  std::vector<uint8_t> last = name_record(9, "truncated", 9);
  last.resize(4 + 5);
  add(last);
  write_file(folder_ / "plotscr.lst", list);

  struct Case {
    int32_t id;
    std::string name;
  } cases[] = {{5, "walkabout"}, {6, std::string(36, 'x')}, {7, "next"}, {8, ""},
               {9, "trunc"},     {0, "[none]"},             {4, "[id 4]"}, {-2, "[id -2]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(script_display_name(c.id, 0), c.name);
  }

  std::filesystem::remove(folder_ / "plotscr.lst");
  clear_script_name_cache();
  EXPECT_EQ(script_display_name(5, 0), "[id 5]") << "a game without plotscr.lst names no script";
}

TEST_F(NamesTest, ImportedNumbersTakeTheirLookupRecord) {
  write("script 3 name three (do) end "
        "lookup 1 0 3 imported "
        "lookup 1 1 0 missing");
  EXPECT_EQ(script_display_name(16384, 1), "imported");
  EXPECT_EQ(script_display_name(16385, 1), "[missing]") << "a record that imports nothing is bracketed";
  EXPECT_EQ(script_display_name(16390, 1), "[id 16390]") << "past the table";
  EXPECT_EQ(script_display_name(16384, 0), "[id 16384]") << "without a lookup set the number is plain";
  EXPECT_EQ(script_display_name(3, 1), "three");
}

TEST_F(NamesTest, CacheKeepsTwentyFiveNamesAndOverwritesTheOldest) {
  std::vector<uint8_t> list;
  for (int32_t id = 1; id <= 26; ++id) {
    const std::vector<uint8_t> record = name_record(id, "s" + std::to_string(id), 2 + (id >= 10));
    list.insert(list.end(), record.begin(), record.end());
  }
  write_file(folder_ / "plotscr.lst", list);
  for (int32_t id = 1; id <= 25; ++id) script_display_name(id, 0);
  std::filesystem::remove(folder_ / "plotscr.lst");

  EXPECT_EQ(script_display_name(1, 0), "s1") << "cached";
  EXPECT_EQ(script_display_name(25, 0), "s25") << "cached";
  EXPECT_EQ(script_display_name(26, 0), "[id 26]") << "read afresh: the file is gone";
  EXPECT_EQ(script_display_name(2, 0), "s2");
  EXPECT_EQ(script_display_name(1, 0), "[id 1]") << "the 26th name took the first entry";
  clear_script_name_cache();
  EXPECT_EQ(script_display_name(2, 0), "[id 2]");
}

// Node names: every kind, from assembled code. Each case is the single
// argument of the root block.
TEST_F(NamesTest, NodeNamesOfEveryKind) {
  write("script 2 name callee (do) end");
  struct Case {
    const char* node;
    int32_t args;
    const char* name;
  } cases[] = {
      {"42", 999, "42"},
      {"-7", 999, "-7"},
      {"g17", 999, "global17"},
      {"l1", 999, "local1"},
      {"l1", 1, "var0"},
      {"l0", 1, "arg0"},
      {"(do)", 999, "do"},
      {"(return 1)", 999, "return"},
      {"(if 1 (then) (else))", 999, "if"},
      {"(then)", 999, "then"},
      {"(else)", 999, "else"},
      {"(for &g0 1 2 1 (do))", 999, "for"},
      {"(while 0 (do))", 999, "while"},
      {"(break 1)", 999, "break"},
      {"(continue 1)", 999, "continue"},
      {"(exit)", 999, "exit"},
      {"(exitreturn 1)", 999, "exitreturn"},
      {"(switch 1 1 (do))", 999, "switch"},
      {"(node 2 99)", 999, "flow99"},
      {"(random 1 2)", 999, "random"},
      {"(!= 1 2)", 999, "!equal"},
      {"(< 1 2)", 999, "<<"},
      {"(>= 1 2)", 999, ">="},
      {"(:= &g0 2)", 999, "setvar"},
      {"(^^ 1 2)", 999, "^^"},
      {"(node 5 23 1 2)", 999, "math23"},
      {"(cmd 11 4)", 999, "cmd11"},
      {"(call 2)", 999, "callee"},
      {"(call 77)", 999, "[id 77]"},
      {"(node 9 1)", 999, "<kind 9>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const scriptasm::Assembly assembly = scriptasm::assemble(std::string("script 1 (do ") + c.node + ") end");
    ASSERT_TRUE(assembly.ok) << assembly.error;
    const std::vector<int32_t>& code = assembly.scripts[0].code;
    ASSERT_GE(code.size(), 4u);
    EXPECT_EQ(script_node_name(code, code[3], c.args), c.name);
  }
}

TEST(NodeNames, NodesOutsideTheCodeGiveAMarker) {
  const std::vector<int32_t> code = {2, 0, 1, 4, 1, 5, 0, 6, 12, 4, 0};
  struct Case {
    int32_t ptr;
    const char* name;
  } cases[] = {{0, "do"}, {4, "5"}, {-1, "<bad node -1>"}, {9, "<bad node 9>"}, {7, "<bad node 7>"}};
  // ptr 7 claims 4 arguments but the code ends after 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ptr);
    EXPECT_EQ(script_node_name(code, c.ptr, 999), c.name);
  }
  EXPECT_EQ(script_node_name({}, 0, 999), "<bad node 0>");
}

// The line at every node event of a run.
std::vector<std::string> g_lines;
int32_t g_selected = 0;
void capture_line(int32_t) { g_lines.push_back(script_source_text(g_selected)); }

class SourceTextTest : public NamesTest {
 protected:
  void SetUp() override {
    NamesTest::SetUp();
    g_lines.clear();
    g_selected = 0;
    scripthooks.debug_event = capture_line;
    debughookbits = DEBUGHOOK_NODES | DEBUGHOOK_LOOPS;
  }
};

TEST_F(SourceTextTest, LinesAtChosenPoints) {
  struct Case {
    const char* name;
    const char* source;
    int32_t global0;
    const char* line;  // one of the lines shown while it runs
  } cases[] = {
      {"math and command", "(do (:= &g1 (add 1 (cmd 5 2 3))))", 0, "main:1/1 setvar:2/2 add:2/2 cmd5(2,3)"},
      {"all arguments evaluated", "(do (:= &g1 (add 1 (cmd 5 2 3))))", 0, "main:1/1 setvar:2/2 add(1,0)"},
      {"short-circuit in the middle", "(do (:= &g1 (&& 1 (cmd 5 1))))", 0, "main:1/1 setvar:2/2 &&:2/2"},
      {"second statement", "(do (cmd 5 1) (cmd 6 2))", 0, "main:2/2 cmd6(2)"},
      {"then branch", "(do (if g0 (then (cmd 5 1)) (else (cmd 5 2))))", 1, "main:1/1 if:2/3 then:1/1 cmd5(1)"},
      {"else branch", "(do (if g0 (then (cmd 5 1)) (else (cmd 5 2))))", 0, "main:1/1 if:3/3 else:1/1 cmd5(2)"},
      {"for at its test", "(do (for &g0 1 3 1 (do (cmd 5 g0))))", 0, "main:1/1 for(global0,1,3)"},
      {"for body", "(do (for &g0 1 3 1 (do (cmd 5 g0))))", 0, "main:1/1 for(global0,1,3) do:1/1 cmd5(2)"},
      {"for on a local", "(do (for &l0 4 5 1 (do (cmd 5 l0))))", 0, "main:1/1 for(var0,4,5) do:1/1 cmd5(4)"},
      {"while body", "(do (while 1 (do (cmd 5 1) (break 1))))", 0, "main:1/1 while:2/2 do:1/2 cmd5(1)"},
      {"break", "(do (while 1 (do (cmd 5 1) (break 1))))", 0, "main:1/1 while:2/2 do:2/2 break(1)"},
      {"switch case taken", "(do (switch 2 1 (do (cmd 5 1)) 2 (do (cmd 5 2)) (do (cmd 5 9))))", 0,
       "main:1/1 switch(2) case() do:1/1 cmd5(2)"},
      {"switch else", "(do (switch 7 1 (do (cmd 5 1)) 2 (do (cmd 5 2)) (do (cmd 5 9))))", 0,
       "main:1/1 switch(7) else do:1/1 cmd5(9)"},
      {"switch case value", "(do (switch 2 (add 1 1) (do (cmd 5 2))))", 0, "main:1/1 switch(2) case add(1,1)"},
      {"return", "(do (return (cmd 5 4)))", 0, "main:1/1 return:1/1 cmd5(4)"},
      {"exitreturn", "(do (exitreturn (add 2 2)))", 0, "main:1/1 exitreturn:1/1 add(2,2)"},
      {"continue", "(do (while (< g0 1) (do (:= &g0 1) (continue 1))))", 0, "main:1/1 while:2/2 do:2/2 continue(1)"},
      {"exit", "(do (exit))", 0, "main:1/1 exit()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    abort_scripts_flush_cache();
    g_lines.clear();
    global[0] = c.global0;
    write(std::string("script 1 name main locals 1 ") + c.source + " end");
    ASSERT_EQ(start(1), START_STARTED);
    run();
    EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), c.line), g_lines.end()) << [&] {
      std::string all;
      for (const std::string& line : g_lines) all += "\n  " + line;
      return all;
    }();
  }
  EXPECT_TRUE(g_scripterrs.empty());
}

TEST_F(SourceTextTest, CallChainFromTheSelectedInstance) {
  write("script 1 name main (do (cmd 5 1) (:= &g1 (call 2 7))) end "
        "script 2 name sub locals 2 args 1 (do (:= &g2 (add l0 (cmd 5 l1)))) end");
  struct Case {
    int32_t selected;
    const char* line;
  } cases[] = {{0, "main:2/2 setvar:2/2 sub:1/1 setvar:2/2 add:2/2 cmd5(0)"},
               {1, "sub:1/1 setvar:2/2 add:2/2 cmd5(0)"},
               {5, "sub:1/1 setvar:2/2 add:2/2 cmd5(0)"}};  // past the top: the top one
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    abort_scripts_flush_cache();
    g_lines.clear();
    g_selected = c.selected;
    ASSERT_EQ(start(1), START_STARTED);
    run();
    EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), c.line), g_lines.end());
  }
  EXPECT_EQ(global[2], 7);
}

TEST_F(SourceTextTest, WaitingAndSuspendedInstances) {
  scripthooks.debug_event = nullptr;
  debughookbits = 0;
  write("script 1 name main (do (cmd 1 5)) end script 2 name event (do (:= &g0 (cmd 1 3))) end");
  EXPECT_EQ(script_source_text(0), "") << "no script runs";
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  EXPECT_EQ(script_source_text(0), "main:1/1 cmd1");
  ASSERT_EQ(start(2), START_STARTED);
  EXPECT_EQ(script_source_text(0), "main:1/1 cmd1 event") << "a new instance shows its name";
  script_scheduler();
  EXPECT_EQ(script_source_text(0), "main:1/1 cmd1 event:1/1 setvar:2/2 cmd1");
  EXPECT_TRUE(g_scripterrs.empty());
}

// The line is built at every node event of whole programs, among them calls,
// the run-script command, waits and requests; in sound programs the frames
// always add up, and corrupt ones end in their own script errors without the
// printer reading anything it should not.
TEST_F(SourceTextTest, FramesAddUpThroughoutWholePrograms) {
  std::ifstream in(std::string(TALEMILL_SOURCE_DIR) + "/tests/script/fuzz_seeds.tms");
  ASSERT_TRUE(in) << "the seed programs";
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  write(source);
  for (int32_t id : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(id);
    abort_scripts_flush_cache();
    g_lines.clear();
    g_scripterrs.clear();
    for (int32_t& g : global) g = 0;
    ASSERT_EQ(start(id), START_STARTED);
    run();
    EXPECT_GT(g_lines.size(), 3u);
    for (const std::string& error : g_scripterrs) EXPECT_EQ(error.find("state corrupt"), std::string::npos) << error;
  }
  script_node_budget = 20000;  // 114 loops without end
  for (int32_t id = 100; id <= 115; ++id) {
    SCOPED_TRACE(id);
    abort_scripts_flush_cache();
    if (start(id) == START_STARTED) run();
  }
}

// Frames that do not add up are reported once and the line built so far is
// given; a node outside the code and code that is not loaded give markers.
TEST_F(SourceTextTest, CorruptFramesAndBadNodes) {
  scripthooks.debug_event = nullptr;
  debughookbits = 0;
  write("script 1 name main (do (cmd 1 5)) end script 2 name event (do (cmd 1 3)) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  ASSERT_EQ(start(2), START_STARTED);
  script_scheduler();
  ASSERT_EQ(nowscript, 1);
  ScriptInstance& top = runningscripts[1];

  // Garbage: fewer frames claimed than the stack holds.
  top.depth = 0;
  EXPECT_EQ(script_source_text(0), "event");
  EXPECT_EQ(script_source_text(0), "event");
  ASSERT_EQ(g_scripterrs.size(), 1u) << "the same corrupt state is reported once";
  EXPECT_EQ(g_scripterrs[0], "state corrupt; stack garbage 1");

  // Underflow: more frames claimed than the stack holds.
  g_scripterrs.clear();
  top.depth = 3;
  EXPECT_EQ(script_source_text(0), "do:1/1 cmd1");
  ASSERT_EQ(g_scripterrs.size(), 1u);
  EXPECT_EQ(g_scripterrs[0], "state corrupt; stack underflow 1");
  top.depth = 1;

  // An instance region that begins past the stack.
  g_scripterrs.clear();
  const int32_t stackbase = top.stackbase;
  top.stackbase = scriptstack.used + 5;
  EXPECT_EQ(script_source_text(0), "");
  EXPECT_EQ(g_scripterrs.size(), 1u);
  top.stackbase = stackbase;

  // A current node outside the code.
  g_scripterrs.clear();
  const int32_t ptr = top.ptr;
  top.ptr = 100000;
  EXPECT_EQ(script_source_text(1), "<bad node 100000>");
  top.ptr = ptr;

  // Code evicted from the cache.
  const int32_t slot = top.cacheslot;
  top.cacheslot = -1;
  EXPECT_EQ(script_source_text(0), "main:1/1 cmd1 event <not loaded>");
  top.cacheslot = slot;
  EXPECT_EQ(script_source_text(0), "main:1/1 cmd1 event:1/1 cmd1");
  EXPECT_TRUE(g_scripterrs.empty());
}

}  // namespace
