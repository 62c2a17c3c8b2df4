// Music and sound back-end: song types, volume levels, the converted FM
// songs, the sound-effect slots, and the mixer's real output through SDL's
// disk audio driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "engine/debuglog.h"
#include "engine/fmmidi.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit WAV of a sine tone, or of silence-free square noise; total
// file size can be forced (padding the data with more samples).
void write_wav(const std::string& name, double seconds, int amplitude, int64_t totalbytes = 0) {
  const int rate = 22050;
  int64_t samples = static_cast<int64_t>(seconds * rate);
  if (totalbytes > 0) samples = (totalbytes - 44) / 2;
  const uint32_t databytes = static_cast<uint32_t>(samples * 2);
  std::string out = "RIFF";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put32(36 + databytes);
  out += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  out += "data";
  put32(databytes);
  for (int64_t i = 0; i < samples; ++i) {
    put16(static_cast<uint16_t>(static_cast<int16_t>(amplitude * std::sin(2 * M_PI * 441.0 * i / rate))));
  }
  if (totalbytes > 0) out.resize(static_cast<size_t>(totalbytes), '\0');
  std::ofstream(name, std::ios::binary | std::ios::trunc) << out;
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string log_text() { return read_file(debuglog_path()); }

// The effect files of the tests: sfx<n>.wav in the current folder.
std::string test_sfx_file(int32_t n) {
  const std::string name = "sfx" + std::to_string(n) + ".wav";
  return fs::exists(name) ? name : std::string();
}

fs::path test_tempfolder() { return fs::current_path() / "tmp"; }

void use_driver(const char* driver) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  set_sfx_file_hook(test_sfx_file);
  set_song_tempfolder_hook(test_tempfolder);
  set_song_convert_hook(convertfmsong);
  fs::create_directories(test_tempfolder());
}

// The disk driver writes the mixer's output (signed 16-bit stereo) to a file,
// one 1536-frame buffer at a time, with a short delay per buffer.
class DiskOutput {
 public:
  static constexpr int64_t kBufferBytes = 1536 * 4;
  DiskOutput() {
    use_driver("disk");
    setenv("SDL_DISKAUDIOFILE", kFile, 1);
    setenv("SDL_DISKAUDIODELAY", "15", 1);
    std::remove(kFile);
  }
  ~DiskOutput() { stopaudio(); }

  // The RMS amplitude of a stretch of output that the mixer makes entirely
  // after this call: a few buffers in flight are skipped first.
  double rms_from_now(int buffers = 4) {
    const int64_t start = size_now() + 3 * kBufferBytes;
    const int64_t end = start + buffers * kBufferBytes;
    if (!wait_for(end)) {
      ADD_FAILURE() << "the disk driver wrote no output";
      return -1;
    }
    std::ifstream in(kFile, std::ios::binary);
    in.seekg(start);
    std::vector<char> bytes(static_cast<size_t>(end - start));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    double sum = 0;
    const size_t count = bytes.size() / 2;
    for (size_t i = 0; i < count; ++i) {
      const int16_t sample =
          static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
      sum += double(sample) * sample;
    }
    return std::sqrt(sum / double(count));
  }

 private:
  static constexpr const char* kFile = "diskaudio.raw";
  int64_t size_now() {
    std::error_code ec;
    const auto size = fs::file_size(kFile, ec);
    return ec ? 0 : static_cast<int64_t>(size);
  }
  // The driver runs in real time: wait, with a deadline, for the bytes.
  bool wait_for(int64_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (size_now() < bytes) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};

// An FM song file of exactly size bytes: a note, then ignored commands.
void write_fm_song(const std::string& name, size_t size) {
  std::string bytes = "TUNF";
  bytes += std::string{'\x10', '\x3C', '\x90', '\x20'};
  bytes.resize(size, '\x40');
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Each test works in a fresh folder of its own (CTest may run them side by
// side in one folder), with its own log.
class Audio : public ::testing::Test {
 protected:
  fs::path home;
  void SetUp() override {
    home = fs::current_path();
    const fs::path own = home / (std::string("audio_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(own);
    fs::create_directories(own);
    fs::current_path(own);
    set_debuglog_path((own / "g_debug.txt").string());
  }
  void TearDown() override {
    stopaudio();
    fs::current_path(home);
    set_debuglog_path("g_debug.txt");
  }
};

}  // namespace

TEST_F(Audio, SongFileTypes) {
  fs::create_directories("afolder.ogg");
  struct Case {
    const char* file;
    int32_t type;
  } cases[] = {
      {"song1.tun", SONG_TUN}, {"GAME.12", SONG_TUN}, {"game.0", SONG_TUN},   {"a/b.MID", SONG_MIDI},
      {"x.mod", SONG_MOD},     {"x.Ogg", SONG_OGG},   {"x.mp3", SONG_MP3},    {"x.xm", SONG_XM},
      {"x.it", SONG_IT},       {"x.s3m", SONG_S3M},   {"x.wav", SONG_WAV},    {"", SONG_NONE},
      {"music/", SONG_NONE},   {"music\\", SONG_NONE}, {"afolder.ogg", SONG_NONE}, {"x.flac", SONG_NONE},
      {"x.012", SONG_NONE},    {"noextension", SONG_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(songfiletype(c.file), c.type);
  }
  EXPECT_NE(log_text().find("unknown format: x.flac - flac"), std::string::npos);
}

TEST_F(Audio, VolumeLevelsAndWavCheck) {
  struct Case {
    int32_t level, volume;
  } cases[] = {{0, 0}, {1, 16}, {5, 48}, {8, 72}, {15, 128}, {-3, 0}, {40, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(volume_level_to_mixer(c.level), c.volume);
    if (c.level >= 0 && c.level <= 15) {
      EXPECT_EQ(mixer_volume_to_level(c.volume), c.level);
    }
  }
  write_wav("check.wav", 0.01, 1000);
  std::ofstream("notwav.wav") << "RIFX0000WAVE";
  std::ofstream("short.wav") << "RIFF";
  EXPECT_EQ(iswavfile("check.wav"), 1);
  EXPECT_EQ(iswavfile("notwav.wav"), 0);
  EXPECT_EQ(iswavfile("short.wav"), 0);
  EXPECT_EQ(iswavfile("missing.wav"), 0);
}

TEST_F(Audio, NoDeviceLogsOnceAndEverythingIsSilent) {
  // In a child process: the failure is for good, for the rest of the run.
  EXPECT_EXIT(
      {
        use_driver("no-such-driver");
        startaudio();
        startaudio();
        write_wav("sfx1.wav", 0.1, 1000);
        playsongfile("sfx1.wav");
        playeffect(1, 0);
        stopaudio();
        const std::string log = log_text();
        const size_t first = log.find("Can't open audio");
        const bool once = first != std::string::npos && log.find("Can't open audio", first + 1) == std::string::npos;
        std::exit(once && musicdev_state() == -1 && effectplaying(1) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Audio, SongAndEffectAreHeardAtTheirVolumes) {
  DiskOutput out;
  write_wav("tone.wav", 2.0, 8000);
  write_wav("sfx1.wav", 2.0, 8000);
  startaudio();
  ASSERT_EQ(musicdev_state(), 1);
  EXPECT_EQ(out.rms_from_now(), 0.0);  // nothing plays yet

  playsongfile("tone.wav");
  setsongvolume(15);
  const double loud = out.rms_from_now();
  EXPECT_GT(loud, 1000.0);
  setsongvolume(5);
  EXPECT_EQ(getsongvolume(), 5);
  EXPECT_EQ(musicdev_mixervolume(), 48);
  const double quiet = out.rms_from_now();
  EXPECT_NEAR(quiet / loud, 48.0 / 128.0, 0.03);

  haltsong();
  EXPECT_EQ(out.rms_from_now(), 0.0);
  continuesong();  // a halted song does not restart this way
  EXPECT_EQ(out.rms_from_now(), 0.0);

  playeffect(1, 0);
  EXPECT_EQ(effectplaying(1), 1);
  EXPECT_GT(out.rms_from_now(), 1000.0);
  stopeffect(1);
  EXPECT_EQ(effectplaying(1), 0);
  EXPECT_EQ(out.rms_from_now(), 0.0);
  stopaudio();

  // Cross-check the whole output with sox, when it is installed.
  if (std::system("sox --version >/dev/null 2>&1") == 0) {
    std::FILE* pipe = popen("sox -t raw -r 22050 -e signed -b 16 -c 2 diskaudio.raw -n stat 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    double rms = -1;
    while (std::fgets(line, sizeof line, pipe)) {
      if (std::sscanf(line, "RMS amplitude: %lf", &rms) == 1) break;
    }
    pclose(pipe);
    EXPECT_GT(rms, 0.0);
  }
}

TEST_F(Audio, PausedEffectResumes) {
  DiskOutput out;
  write_wav("sfx2.wav", 0.5, 8000);
  startaudio();
  playeffect(2, 1);
  EXPECT_GT(out.rms_from_now(), 1000.0);
  pauseeffect(2);
  EXPECT_EQ(out.rms_from_now(), 0.0);
  EXPECT_EQ(fx_slottext(fx_slotof(2)).substr(0, 8), "1 2 1 1 ");
  playeffect(2, 1);
  EXPECT_GT(out.rms_from_now(), 1000.0);
  // A sample played once finishes, and the callback clears its flag.
  write_wav("sfx3.wav", 0.05, 8000);
  playeffect(3, 0);
  out.rms_from_now();
  EXPECT_EQ(effectplaying(3), 0);
}

TEST_F(Audio, SongVolumeFollowsTheKindOfSong) {
  use_driver("dummy");
  write_wav("tone.wav", 0.2, 8000);
  write_fm_song("song2.tun", 64);
  startaudio();
  ASSERT_EQ(musicdev_state(), 1);
  playsongfile("tone.wav");
  setsongvolume(5);
  EXPECT_EQ(getsongvolume(), 5);
  EXPECT_EQ(musicdev_mixervolume(), 48);

  playsongfile("song2.tun");  // converted and played as MIDI
  if (log_text().find("Could not load song") != std::string::npos) {
    stopaudio();
    GTEST_SKIP() << "no MIDI player in this mixer";
  }
  EXPECT_EQ(getsongvolume(), 8);
  EXPECT_EQ(musicdev_mixervolume(), 72);

  // With the MIDI level at 0 every song is silent.
  setsongvolume(0);
  playsongfile("tone.wav");
  EXPECT_EQ(musicdev_mixervolume(), 0);
  EXPECT_EQ(getsongvolume(), 5);  // the other-song level is kept
  stopaudio();
}

TEST_F(Audio, FmSongIsConvertedOnceAndRemovedAtClose) {
  use_driver("dummy");
  fs::remove_all(test_tempfolder());
  fs::create_directories(test_tempfolder());
  write_fm_song("Song1.tun", 4096 + 368);
  const fs::path converted = test_tempfolder() / "song1.tun-170.tmd";
  EXPECT_EQ(converted_song_name("Song1.tun", test_tempfolder()), converted);
  startaudio();
  playsongfile("Song1.tun");
  ASSERT_TRUE(fs::exists(converted));
  EXPECT_EQ(read_file(converted.string()).substr(0, 4), "MThd");
  // Played again in the same run, the converted file is used as it is.
  std::ofstream(converted, std::ios::binary | std::ios::app) << "mark";
  playsongfile("Song1.tun ");  // trailing blanks are not part of the name
  EXPECT_EQ(read_file(converted.string()).substr(read_file(converted.string()).size() - 4), "mark");
  std::ofstream(test_tempfolder() / "other.tmd") << "not ours";
  stopaudio();
  EXPECT_FALSE(fs::exists(converted));
  EXPECT_TRUE(fs::exists(test_tempfolder() / "other.tmd"));
}

TEST_F(Audio, UnloadableSongIsLogged) {
  use_driver("dummy");
  std::ofstream("broken.ogg") << "not a song at all";
  startaudio();
  playsongfile("broken.ogg");
  EXPECT_NE(log_text().find("Could not load song broken.ogg"), std::string::npos);
  // Without the run's temporary folder an FM song is not converted anywhere.
  set_song_tempfolder_hook([] { return fs::path(); });
  write_fm_song("loose.tun", 16);
  playsongfile("loose.tun");
  EXPECT_NE(log_text().find("Could not load song loose.tun: no temporary folder"), std::string::npos);
  EXPECT_FALSE(fs::exists("loose.tun-10.tmd"));
  haltsong();
  continuesong();
  stopaudio();
}

TEST_F(Audio, NineLoopingEffectsAndSlotEviction) {
  use_driver("dummy");
  for (int n = 0; n <= 9; ++n) write_wav("sfx" + std::to_string(n) + ".wav", 0.1, 4000);
  startaudio();
  for (int n = 0; n < 8; ++n) playeffect(n, 1);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(fx_slotof(n), n);
  playeffect(8, 1);
  EXPECT_NE(log_text().find("LoadSound(\"sfx8.wav\", 8) no more sound slots available"), std::string::npos);
  EXPECT_EQ(fx_slotof(8), -1);
  EXPECT_EQ(effectplaying(8), 0);

  // Idle slots are evicted in rotating order, starting after slot 0.
  stopeffect(0);
  stopeffect(3);
  stopeffect(5);
  playeffect(8, 1);
  EXPECT_EQ(fx_slotof(8), 3);
  EXPECT_EQ(fx_slotof(3), -1);
  EXPECT_EQ(effectplaying(8), 1);
  playeffect(9, 1);
  EXPECT_EQ(fx_slotof(9), 5);
  playeffect(3, 1);
  EXPECT_EQ(fx_slotof(3), 0);
  // A paused slot is busy too.
  pauseeffect(1);
  playeffect(5, 1);
  EXPECT_EQ(fx_slotof(5), -1);

  freeeffect(9);
  EXPECT_EQ(fx_slotof(9), -1);
  playeffect(5, 1);  // the freed slot is the first unused one
  EXPECT_EQ(fx_slotof(5), 5);
  freeallsfx();
  for (int n = 0; n <= 9; ++n) EXPECT_EQ(fx_slotof(n), -1);
  EXPECT_EQ(fx_slottext(0), "0 0 0 0 0 0");
  stopaudio();
}

TEST_F(Audio, EffectFileSizeLimitAndBadSlots) {
  use_driver("dummy");
  write_wav("sfx4.wav", 0, 1000, SOUND_FILE_LIMIT - 1);
  write_wav("sfx5.wav", 0, 1000, SOUND_FILE_LIMIT);
  std::ofstream("sfx6.wav") << "RIFF but not really";
  startaudio();
  EXPECT_EQ(LoadSound("sfx4.wav", 4), 0);
  EXPECT_EQ(LoadSound("sfx5.wav", 5), -1);
  EXPECT_NE(log_text().find("Sound effect file too large (>500k): sfx5.wav"), std::string::npos);
  EXPECT_EQ(LoadSound("sfx6.wav", 6), -1);
  EXPECT_EQ(LoadSound("", 7), -1);
  playeffect(77, 0);  // no file: nothing, silently
  EXPECT_EQ(effectplaying(77), 0);
  // Slot numbers out of range are ignored.
  for (int32_t slot : {-1, 8, 1000}) {
    fx_start(slot, 0, 1);
    fx_pause(slot, 1);
    fx_halt(slot, 1);
    fx_freeslot(slot);
    fx_channelfinished(slot);
    EXPECT_EQ(fx_isplaying(slot, 1), 0);
    EXPECT_EQ(fx_slottext(slot), "");
  }
  fx_start(0, 0, 1);
  EXPECT_EQ(fx_isplaying(0, 1), 1);
  stopaudio();
}
