// The fixture-game builder: archive layout, the text description, and a built
// game read back through the player's own readers.
#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "engine/files.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/maprecords.h"

namespace {

// A missing file reads as "" without an error, so it shows up in the checks made on the text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(FixtureBuilder, ArchiveLengthBytesAreInTheArchiveOrder) {
  // 258 is 0x0102. The size is stored high word first, with the low byte first inside each word,
  // which gives 00 00 02 01 after the name and its NUL.
  std::string bytes = fixture::archive_bytes({{"a.gen", std::string(258, 'x')}, {"B", ""}});
  EXPECT_EQ(bytes.substr(0, 10), std::string("a.gen\0\0\0\x02\x01", 10));
  // The second entry starts after 10 bytes of header and 258 of data. An empty lump still has its
  // name and four size bytes.
  EXPECT_EQ(bytes.substr(10 + 258), std::string("B\0\0\0\0\0", 6));
  // The size is passed separately from the data, so a large value can be tested with two bytes.
  // The literal is split because "\x03ab" would be read as one hex escape.
  EXPECT_EQ(fixture::archive_entry("x", 0x01020304, "ab"), std::string("x\0\x02\x01\x04\x03" "ab", 8));
}

TEST(FixtureBuilder, BuiltArchiveUnpacksAndReadsBack) {
  fs::path root = fs::current_path() / "builtarchive";
  // Removes the results of an earlier run, so that old lumps cannot stand in for ones the archive
  // failed to deliver.
  fs::remove_all(root);
  fs::create_directories(root / "work");
  std::string error;
  fixture::GameSpec desc = fixture::default_game();
  // Mixed case on purpose: the lumps and the text in archinym.lmp are expected in lower case.
  desc.archinym = "MixCase";
  desc.start_x = 6;
  ASSERT_TRUE(fixture::write_game_archive(desc, root / "game.rpg", error)) << error;

  extractlumps(root / "game.rpg", root / "work");
  // The player's readers take their paths from these globals, so both have to be set before the
  // first read.
  workfolder = root / "work";
  lumpprefix = (root / "work" / "mixcase").string();
  forget_record_sizes();
  ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
  EXPECT_EQ(gen[GEN_FORMAT_VERSION], 7);
  EXPECT_EQ(gen[GEN_START_X], 6);
  EXPECT_EQ(gen[GEN_LAST_TEXTBOX], 1);
  EXPECT_EQ(record_bytes_stored(RS_MAPHEADER), 50);
  EXPECT_EQ(fixbit_done(11), 1);
  size_map_header();
  ASSERT_TRUE(read_map_header(0, gmap));
  EXPECT_EQ(gmap[GMAP_MENU_SAVE_ALLOWED], 1);

  TileGrid tiles;
  int32_t width = 0, height = 0;
  read_tile_grid(map_lump_path(0, 't'), tiles, 3, width, height);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 10);
  EXPECT_EQ(tile_grid_byte(tiles, 0, 0, 0), 3);
  std::vector<NpcSpot> npcs(NPC_SPOTS_PER_MAP);
  read_npc_spots_lump(map_lump_path(0, 'l'), npcs);
  EXPECT_EQ(npcs[0].x, 160);
  EXPECT_EQ(npcs[0].id, 1);
  // Nine characters are the name plus "\r\n". What follows in the lump is not checked.
  EXPECT_EQ(read_text(root / "work" / "archinym.lmp").substr(0, 9), "mixcase\r\n");
}

// The numbers and texts are those of demo.txt, so a change to the demo may need one here too.
TEST(FixtureBuilder, DemoDescriptionBuilds) {
  std::string text = read_text(fs::path(TALEMILL_SOURCE_DIR) / "demo" / "demo.txt");
  fixture::GameSpec desc;
  std::string error;
  ASSERT_TRUE(fixture::parse_description(text, desc, error)) << error;
  // ASSERT, because the checks below index into both maps.
  ASSERT_EQ(desc.maps.size(), 2u);
  EXPECT_EQ(desc.maps[0].width, 20);
  EXPECT_EQ(desc.maps[0].links.size(), 1u);
  EXPECT_EQ(desc.maps[1].links[0].destmap, 0);
  EXPECT_EQ(desc.maps[0].pass[0], 15);
  EXPECT_EQ(desc.textboxes[1].lines[1], "cottage up the path, past the pond.");
  EXPECT_EQ(desc.heroes[0].name, "Wren");
}

TEST(FixtureBuilder, DescriptionErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"gen 400 1", "line 1: gen INDEX VALUE (index 0..360)"},
      {"\nfrobnicate", "line 2: unknown command: frobnicate"},
      {"map 0\n size 3 2\n legend # tile=3\n rows\n###\n#x#\n endrows\nend", "line 6: no legend for 'x'"},
      {"map 0\n size 3 2\n rows\n##\n", "line 4: a row must be 3 characters wide"},
      {"textbox 1\nline 0123456789012345678901234567890123456789\nend", "line 2: a text-box line holds 38 characters"},
      {"map 0\n npcdef 100 picture=1\nend", "line 2: npcdef N (0..99) key=value..."},
      {"map 1\n name x", "missing end"},
      {"raw x.bin hex 0g", "line 1: bad hex digits: 0g"},
      {"song 0 builtin:polka", "line 1: no built-in song builtin:polka"},
      {"sfx -1 builtin:hit", "line 1: sfx N builtin:NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fixture::GameSpec desc;
    std::string error;
    EXPECT_FALSE(fixture::parse_description(c.text, desc, error));
    // Looks for a part of the message, so wording around it may change.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The demo's songs are standard MIDI files of one track and its sound effects
// WAV files whose sizes agree with their headers.
TEST(FixtureBuilder, DemoSongsAndSoundEffectsAreWellFormedFiles) {
  std::string text = read_text(fs::path(TALEMILL_SOURCE_DIR) / "demo" / "demo.txt");
  fixture::GameSpec desc;
  std::string error;
  ASSERT_TRUE(fixture::parse_description(text, desc, error)) << error;
  // MIDI stores numbers high byte first and WAV low byte first, hence two readers. The cast to
  // uint8_t keeps bytes from 0x80 up from being sign-extended where char is signed.
  auto be32 = [](const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
  };
  auto le32 = [](const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
           (uint32_t(uint8_t(b[at + 3])) << 24);
  };
  int songs = 0, effects = 0;
  for (const auto& [name, bytes] : desc.raw_lumps) {
    SCOPED_TRACE(name);
    if (name.rfind("song", 0) == 0) {
      ++songs;
      // 14 bytes of file header and 8 of track header. The check also keeps the fixed offsets
      // below inside the string.
      ASSERT_GT(bytes.size(), 22u);
      EXPECT_EQ(bytes.substr(0, 4), "MThd");
      EXPECT_EQ(bytes.substr(14, 4), "MTrk");
      // The track length covers everything after the 22 header bytes, so there is no room for a
      // second track or stray bytes.
      EXPECT_EQ(be32(bytes, 18), bytes.size() - 22);
      // The MIDI end-of-track event. It contains a NUL, so the length is given explicitly.
      EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("\xFF\x2F\x00", 3));
    } else if (name.rfind("sfx", 0) == 0) {
      ++effects;
      ASSERT_GT(bytes.size(), 44u);
      EXPECT_EQ(bytes.substr(0, 4), "RIFF");
      // The RIFF size leaves out the tag and the size field itself, 8 bytes together. The data
      // size at offset 40 counts what follows the 44 header bytes.
      EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
      EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
    }
  }
  // Without these counts the test would also pass if no name matched and the loop checked nothing.
  EXPECT_EQ(songs, 3);
  EXPECT_EQ(effects, 2);
}

TEST(FixtureBuilder, RawAndOmittedLumps) {
  fixture::GameSpec desc;
  std::string error;
  // The name is given in capitals but is looked up in lower case below.
  ASSERT_TRUE(fixture::parse_description("raw FIXTURE.GEN hex fd 01\nraw extra.bin text hi there\nomit binsize.bin",
                                         desc, error))
      << error;
  auto lumps = fixture::build_lumps(desc);
  // Returns a pointer into lumps, or null if no lump has that name, so lumps must outlive the
  // results.
  auto find = [&](const std::string& name) -> const std::string* {
    for (const auto& [lumpname, bytes] : lumps)
      if (lumpname == name) return &bytes;
    return nullptr;
  };
  ASSERT_NE(find("fixture.gen"), nullptr);
  EXPECT_EQ(*find("fixture.gen"), "\xfd\x01");
  ASSERT_NE(find("extra.bin"), nullptr);
  EXPECT_EQ(*find("extra.bin"), "hi there");
  EXPECT_EQ(find("binsize.bin"), nullptr);
}

}  // namespace
