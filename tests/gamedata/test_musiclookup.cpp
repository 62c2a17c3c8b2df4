// Songs and sound effects by number: the order of the formats, the FM song
// lump, names from songdata.bin and sfxdata.bin, and the support programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/audio.h"
#include "engine/debuglog.h"
#include "gamedata/musiclookup.h"
#include "tests/gamedata/lumpfixture.h"

namespace {

class MusicLookup : public LumpFixture {
 protected:
  void SetUp() override {
    LumpFixture::SetUp();
    set_debuglog_path((dir.string() + ".log"));
    std::remove(debuglog_path().c_str());
  }
  void TearDown() override {
    LumpFixture::TearDown();
    set_debuglog_path("g_debug.txt");
  }

  void touch(const std::string& name) const { std::ofstream(dir / name) << "x"; }

  // A name record: the length word, then the characters one byte each.
  void write_name(const std::string& lumpname, int32_t recordbytes, int32_t n, int32_t length,
                  const std::string& text) const {
    std::vector<int32_t> words(static_cast<size_t>(recordbytes / 2), 0);
    words[0] = length;
    for (size_t i = 0; i < text.size(); ++i) {
      const size_t word = 1 + i / 2;
      words[word] |= (static_cast<uint8_t>(text[i]) << (8 * (i % 2)));
    }
    write_words(dir / lumpname, int64_t{n} * recordbytes, words);
  }

  static std::string log_text() {
    std::ifstream in(debuglog_path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST_F(MusicLookup, SongFormatsAreTriedInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int32_t n;
    std::string found;  // file name, or "" for none
  } cases[] = {
      {"ogg before mid", {"song3.ogg", "song3.mid"}, 3, "song3.ogg"},
      {"mp3 first of all", {"song3.tun", "song3.it", "song3.mp3", "song3.ogg"}, 3, "song3.mp3"},
      {"mod before xm before s3m", {"song5.s3m", "song5.xm", "song5.mod"}, 5, "song5.mod"},
      {"it before mid before tun", {"song5.tun", "song5.mid", "song5.it"}, 5, "song5.it"},
      {"mixed case name", {"SONG4.Ogg"}, 4, "SONG4.Ogg"},
      {"a file beats the FM lump", {"game.6", "song6.tun"}, 6, "song6.tun"},
      {"the FM song lump", {"GAME.7"}, 7, "GAME.7"},
      {"another number's files do not count", {"song71.ogg", "song1.ogg"}, 7, ""},
      {"negative numbers have no song", {"song-1.ogg"}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const std::string& file : c.files) touch(file);
    const fs::path found = locate_song_file(c.n);
    EXPECT_EQ(found.empty() ? "" : found.filename().string(), c.found);
  }
}

TEST_F(MusicLookup, SoundEffectFiles) {
  touch("sfx2.wav");
  EXPECT_EQ(fs::path(locate_sfx_file(2)), dir / "sfx2.wav");
  touch("SFX2.Mp3");
  EXPECT_EQ(fs::path(locate_sfx_file(2)).filename(), "SFX2.Mp3");
  touch("sfx2.ogg");
  EXPECT_EQ(fs::path(locate_sfx_file(2)).filename(), "sfx2.ogg");
  EXPECT_EQ(locate_sfx_file(3), "");
  EXPECT_EQ(locate_sfx_file(-2), "");
  touch("sfx4.mid");  // not an effect format
  EXPECT_EQ(locate_sfx_file(4), "");
}

TEST_F(MusicLookup, SongAndEffectNames) {
  write_name("songdata.bin", 32, 4, 6, "Battle");
  write_name("songdata.bin", 32, 5, 400, std::string(30, 'a'));  // length past the record
  write_name("sfxdata.bin", 34, 2, 4, "Bang");
  write_name("sfxdata.bin", 34, 3, -5, "Oops");
  std::remove(debuglog_path().c_str());
  EXPECT_EQ(song_title(-1, 1), "-none-");
  EXPECT_EQ(song_title(-1, 0), "-none-");
  EXPECT_EQ(song_title(4, 1), "4 Battle");
  EXPECT_EQ(song_title(4, 0), "Battle");
  EXPECT_EQ(song_title(5, 0), std::string(30, 'a'));
  EXPECT_EQ(song_title(0, 1), "0 ");
  EXPECT_EQ(sfx_title(2), "Bang");
  EXPECT_EQ(sfx_title(3), "");
  EXPECT_EQ(log_text(), "");
  // Records the lump does not hold are logged and read as empty names.
  EXPECT_EQ(song_title(99, 1), "99 ");
  EXPECT_EQ(sfx_title(-7), "");
  EXPECT_NE(log_text().find("song_title: no record 99 in songdata.bin"), std::string::npos);
  EXPECT_NE(log_text().find("sfx_title: no record -7 in sfxdata.bin"), std::string::npos);
}

TEST_F(MusicLookup, PlayByNumberReachesTheBackEnd) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // An FM song stored as the lump under its number, and an effect file.
  std::ofstream(dir / "GAME.7", std::ios::binary) << std::string("TUNF\x10\x3C\x90\x20", 8);
  touch("sfx2.wav");
  install_music_lookup_hooks();
  startaudio();
  ASSERT_EQ(musicdev_state(), 1);
  play_song_by_number(7);
  EXPECT_TRUE(fs::exists(dir / "game.7-8.tmd"));
  play_song_by_number(8);  // no such song: nothing happens
  // The back-end asks the lookup for effect files (this one does not load).
  playeffect(2, 0);
  EXPECT_NE(log_text().find("sfx2.wav"), std::string::npos);
  stopaudio();
  EXPECT_FALSE(fs::exists(dir / "game.7-8.tmd"));
}

TEST_F(MusicLookup, SupportProgramsAreLookedForInTheCurrentFolder) {
  fs::create_directories("support");
  std::ofstream("support/madplay.exe") << "x";
  std::ofstream("oggenc2") << "x";
  EXPECT_TRUE(music_convert_ready());
  // Looked for once: the answer holds for the rest of the run.
  fs::remove_all("support");
  fs::remove("oggenc2");
  EXPECT_TRUE(music_convert_ready());
}
