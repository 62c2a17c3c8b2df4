// Compiled scripts and the script cache: header variants, refused files, the
// 128-script and 65536-word limits, eviction by score, imported numbers, and
// instances whose code was evicted.
#include "script_fixture.h"

namespace {

// The tests write assembled scripts, load them with cache_script, which returns a slot or -1, and
// then read the cache's own records: scriptcache, cachedscripts and cachedwords. Some set the use
// counters of an entry directly to steer which script is evicted next.
class ScriptCacheTest : public ScriptTest {
 protected:
  // A script of exactly `words` code words (32-bit).
  std::string sized_script(int32_t id, int32_t words) {
    // An empty (do) already takes 3 words and each tail number adds one, so the count starts at 3.
    // A request for fewer than 3 words still gives a script of 3.
    std::string source = "script " + std::to_string(id) + " (do) tail";
    for (int32_t i = 3; i < words; ++i) source += " 0";
    return source + " end\n";
  }
};

TEST_F(ScriptCacheTest, HeaderVariants) {
  struct Case {
    const char* source;
    int32_t locals, args, size, strtable;
  };
  // Each (do) with one number argument is 4 + 3 = 7 words; strings add 3.
  const Case cases[] = {
      {"script 1 header 4 format 0 locals 2 (do 5) end", 2, 999, 7, 0},
      {"script 1 header 6 format 0 locals 3 args 1 (do 5) end", 3, 1, 7, 0},
      {"script 1 header 8 format 1 locals -4 args 2 (do 5) end", 0, 2, 7, 0},
      {"script 1 header 10 format 0 (do 5) strings 1 2 3 end", 0, 0, 10, 7},
      {"script 1 header 11 format 0 strtable 27 (do 5) strings 1 2 3 end", 0, 0, 10, 0},
      {"script 1 header 12 format 2 (do 5) strings 1 2 3 end", 0, 0, 10, 7},
      {"script 1 header 12 format 1 strtable 0 (do 5) strings 1 2 3 end", 0, 0, 10, 0},
  };
  // A header of 4 bytes has no argument count and loads as 999, and a negative local count loads
  // as 0. The string table position is counted in code words: 7 is the word just after the 7 words
  // of code. An offset of 27 with the 11-byte header, or an offset of 0, loads as no table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Called by hand for each row, because every row reuses script number 1 and must be read from
    // its own file, not found in the cache.
    SetUp();
    write(c.source);
    const int32_t slot = cache_script(1);
    ASSERT_GE(slot, 0);
    const ScriptCacheEntry& entry = scriptcache[slot];
    EXPECT_EQ(entry.locals, c.locals);
    EXPECT_EQ(entry.args, c.args);
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(entry.strtable, c.strtable);
    EXPECT_EQ(entry.code[4], 1) << "the number node";
    EXPECT_EQ(entry.code[5], 5);
  }
}

TEST_F(ScriptCacheTest, RefusedFiles) {
  struct Case {
    const char* source;
    int32_t id;
    const char* message;
  };
  const Case cases[] = {
      {"", 42, "script id 42 does not exist"},
      {"script 7 format 3 (do) end", 7, "script 7 is in an unsupported format"},
      {"script -7 format 5 (do) end", -7, "script-7 is in an unsupported format"},
      {"script 8 header 2 (do) end", 8, "script 8 has an impossible header: code start 2 in a file of 14 bytes"},
      {"script 8 header 40 (do) truncate 30 end", 8,
       "script 8 has an impossible header: code start 40 in a file of 30 bytes"},
      {"script 8 header -6 (do) end", 8, "script 8 has an impossible header: code start -6 in a file of 14 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SetUp();
    write(c.source);
    EXPECT_EQ(cache_script(c.id), -1);
    // Exactly one error per row, so a refused file is reported once and the errors of the row
    // before must be gone by now.
    ASSERT_EQ(g_scripterrs.size(), 1u);
    EXPECT_EQ(g_scripterrs[0], c.message);
    EXPECT_EQ(cachedscripts, 0);
  }
}

TEST_F(ScriptCacheTest, LargestScriptLoadsOneMoreWordIsRefused) {
  // Script 9 fills the word limit by itself, leaving no room for anything beside it. Script 10 is
  // one word larger than the whole cache, so no amount of eviction could make it fit.
  write(sized_script(9, SCRIPT_CACHE_WORDS) + sized_script(10, SCRIPT_CACHE_WORDS + 1));
  const int32_t slot = cache_script(9);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(scriptcache[slot].size, SCRIPT_CACHE_WORDS);
  EXPECT_EQ(cachedwords, SCRIPT_CACHE_WORDS);
  EXPECT_EQ(cache_script(10), -1);
  ASSERT_EQ(g_scripterrs.size(), 1u);
  EXPECT_EQ(g_scripterrs[0], "Script 10 exceeds maximum size");
  EXPECT_EQ(cachedwords, SCRIPT_CACHE_WORDS) << "a refused script evicts nothing";
}

TEST_F(ScriptCacheTest, The129thScriptEvictsTheLowestScore) {
  std::string source;
  for (int32_t id = 1; id <= 130; ++id) source += "script " + std::to_string(id) + " (do) end\n";
  write(source);
  // Slots are filled in order, so script n sits in slot n - 1 and script 128 takes the last one,
  // slot 127. Later checks rely on this mapping.
  for (int32_t id = 1; id <= SCRIPT_CACHE_SLOTS; ++id) ASSERT_EQ(cache_script(id), id - 1);
  // Equal scores: the lowest slot goes first.
  EXPECT_EQ(cache_script(129), 0);
  EXPECT_EQ(cachedscripts, SCRIPT_CACHE_SLOTS);
  EXPECT_EQ(scriptcache[0].id, 129);
  EXPECT_EQ(scriptcache[1].id, 2);
  // A lower score elsewhere goes first.
  for (ScriptCacheEntry& entry : scriptcache) entry.lastuse = 10;
  // All other entries now have equal scores, so one point less is enough to make slot 5 the victim
  // although slot 0 has the lower index.
  scriptcache[5].lastuse = 9;
  EXPECT_EQ(cache_script(130), 5);
  EXPECT_EQ(scriptcache[0].id, 129);
}

TEST_F(ScriptCacheTest, EvictionScoreAndScaledTarget) {
  std::string source;
  for (int32_t id = 1; id <= 6; ++id) source += sized_script(id, 10000);
  write(source);
  // Six scripts of 10000 words make 60000, which is below the limit, so all of them stay loaded in
  // slots 0 to 5. Being of equal size, they lose the same points for it, and only the use counters
  // set below decide the order.
  for (int32_t id = 1; id <= 6; ++id) ASSERT_GE(cache_script(id), 0);
  // Uses count up to 200; size costs a point per 256 words.
  scriptcache[0].totaluse = 500;  // 200
  scriptcache[1].lastuse = 150;   // 150
  scriptcache[2].totaluse = 100;  // 100
  scriptcache[3].lastuse = 210;   // 210
  scriptcache[4].totaluse = 5;    // 5
  scriptcache[5].lastuse = 6;     // 6
  // The total falls from 60000 to 50000 with slot 4, still above 49152, and to 40000 with slot 5,
  // where eviction stops.
  evict_scripts(65536);           // scaled to 49152
  EXPECT_EQ(cachedwords, 40000);
  EXPECT_EQ(scriptcache[4].id, 0);
  EXPECT_EQ(scriptcache[5].id, 0);
  // This smaller target is used unscaled: slots 2 and 1 go, and a total of exactly 20000 is low
  // enough to stop.
  evict_scripts(20000);
  EXPECT_EQ(cachedwords, 20000);
  EXPECT_EQ(scriptcache[2].id, 0);
  EXPECT_EQ(scriptcache[1].id, 0);
  EXPECT_EQ(scriptcache[0].id, 1);
  EXPECT_EQ(scriptcache[3].id, 4);
}

TEST_F(ScriptCacheTest, InstanceEvictedWhileWaitingFinishesTheSame) {
  write("script 1 locals 1 (do (:= &l0 7) (:= &g0 1) (cmd 1 2) (:= &g1 (+ g0 l0))) end");
  ASSERT_EQ(start(1), START_STARTED);
  // One pass takes the script through its first two assignments and into the waiting command, so
  // local 0 already holds 7 when the code is thrown out.
  script_scheduler();
  evict_scripts(0);
  // A slot of -1 marks an instance that is alive but has no code attached. Its locals are not part
  // of the cache entry, which is why the sum below can still be 1 + 7 = 8.
  EXPECT_EQ(runningscripts[0].cacheslot, -1);
  EXPECT_EQ(cachedscripts, 0);
  run();
  EXPECT_EQ(global[1], 8);
  EXPECT_TRUE(g_scripterrs.empty());
  // The reloaded entry must be released when the instance ends. A count left above 0 would mean
  // that the cache still thinks the script is in use.
  EXPECT_EQ(scriptcache[cache_script(1)].refcount, 0);
}

// A called script whose load evicts its caller: the caller's code comes back
// before it goes on.
TEST_F(ScriptCacheTest, CallThatEvictsItsCallerReattachesIt) {
  // The 40000 tail words are never run. They only make the caller so large that it and the
  // 30000-word script 2 exceed 65536 words together.
  std::string caller = "script 1 (do (:= &g0 (call 2)) (:= &g1 (+ g0 1))) tail";
  for (int32_t i = 0; i < 40000; ++i) caller += " 0";
  // "script 2 " is 9 characters long, so the replacement starts at the "(do)" and swaps its 4
  // characters for a block that returns 41.
  write(caller + " end\n" + sized_script(2, 30000).replace(9, 4, "(do (exitreturn 41))"));
  ASSERT_EQ(start(1), START_STARTED);
  run();
  EXPECT_TRUE(g_scripterrs.empty()) << g_scripterrs.front();
  EXPECT_EQ(global[0], 41);
  EXPECT_EQ(global[1], 42);
}

TEST_F(ScriptCacheTest, FlushAtANewGameEmptiesEverything) {
  // Script 1 is a started instance and script 2 is merely cached, so the flush has to deal with
  // both kinds of entry.
  write("script 1 (do (cmd 1 9)) end script 2 (do) end");
  ASSERT_EQ(start(1), START_STARTED);
  ASSERT_GE(cache_script(2), 0);
  abort_scripts_flush_cache();
  EXPECT_EQ(nowscript, -1);
  EXPECT_EQ(cachedscripts, 0);
  EXPECT_EQ(cachedwords, 0);
  for (const ScriptCacheEntry& entry : scriptcache) {
    EXPECT_EQ(entry.id, 0);
    EXPECT_TRUE(entry.code.empty());
  }
}

TEST_F(ScriptCacheTest, ImportedScriptNumbers) {
  // Table 1 maps entry 0 to number 0, which means not imported, and entry 1 to script 7. Numbers
  // from 16384 up are looked up by their distance from it: 16385 is entry 1 and gives 7, while
  // 16390 would be entry 6 and comes back unchanged.
  write("lookup 1 0 0 \"faraway\" lookup 1 1 7 \"seven\" script 7 (do (:= &g0 7)) end");
  EXPECT_EQ(resolve_imported_script(100, 1), 100);
  EXPECT_EQ(resolve_imported_script(16385, 1), 7);
  EXPECT_EQ(resolve_imported_script(16390, 1), 16390) << "past the end of the table";
  EXPECT_EQ(resolve_imported_script(16385, 2), 16385) << "no such table";
  EXPECT_TRUE(g_scripterrs.empty());
  // Resolving logged nothing above. The error is raised only when the script is started, and it
  // uses the name from the table because there is no script number to show.
  EXPECT_EQ(start_script_instance(16384, nowscript + 1, true, "test", 1), START_NOTHING);
  ASSERT_EQ(g_scripterrs.size(), 1u);
  EXPECT_EQ(g_scripterrs[0], "Script faraway is not imported");
  EXPECT_EQ(start_script_instance(16385, nowscript + 1, true, "test", 1), START_STARTED);
  run();
  EXPECT_EQ(global[0], 7);
}

}  // namespace
