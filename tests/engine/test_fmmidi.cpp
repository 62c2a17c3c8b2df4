// FM song to MIDI conversion: the MIDI bytes, the loop commands, hostile
// streams, the instrument mapping and an outside MIDI reader.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/debuglog.h"
#include "engine/fmmidi.h"
#include "tests/harness/filesizelimit.h"

namespace {

// Puts the four-byte mark TUNF in front of the commands, so tests list only the stream. In a
// command byte the high nibble picks the action and the low nibble a channel or label: 0x1n note
// on, 0x2n note off, 0x3n instrument, 0x5n label, 0x6n jump. From 0x80 up the byte is a wait.
std::vector<uint8_t> song(std::initializer_list<int> stream) {
  std::vector<uint8_t> bytes = {'T', 'U', 'N', 'F'};
  for (int b : stream) bytes.push_back(static_cast<uint8_t>(b));
  return bytes;
}

std::string bytes_of(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// Uses EXPECT rather than ASSERT because the function returns a value; after a failed conversion
// the caller still goes on with whatever midi holds.
std::string convert(const std::vector<uint8_t>& bytes) {
  std::string midi;
  EXPECT_TRUE(fmsong_to_midi(bytes, midi, "test"));
  return midi;
}

// The MIDI header and the tempo event every converted song starts with; the
// track length sits at bytes 18..21.
constexpr size_t kTrackData = 22;
// The three data bytes 0x07A120 are 500000 microseconds per quarter note; with the header's 37
// ticks per quarter that makes 74 ticks a second.
const std::string kTempo = bytes_of({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});

// Drops the 22 header bytes and the 7 tempo bytes without checking them, so an exact comparison
// covers just what the song's own commands produced.
std::string track_events(const std::string& midi) {
  return midi.substr(kTrackData + kTempo.size());
}

// The tick is absolute, summed from the deltas. Channel events keep their raw status byte, while
// meta events are stored as 0xFF00 plus the type, so end of track is 0xFF2F. data1 is the note,
// controller or program number, and 0 for meta events.
struct Event {
  uint32_t tick;
  int status;
  int data1;
};

// A reader for the events the converter writes; fails the test on anything else.
std::vector<Event> read_events(const std::string& midi) {
  std::vector<Event> events;
  if (midi.size() < kTrackData) {
    ADD_FAILURE() << "short file";
    return events;
  }
  size_t pos = kTrackData;
  uint32_t tick = 0;
  auto byte = [&]() -> int { return pos < midi.size() ? static_cast<uint8_t>(midi[pos++]) : -1; };
  while (pos < midi.size()) {
    uint32_t delta = 0;
    int b;
    // Seven bits per byte, high group first, with the top bit set on all but the last: 0x81 0x00
    // gives (1 << 7) | 0 = 128.
    do {
      b = byte();
      delta = (delta << 7) | static_cast<uint32_t>(b & 0x7F);
    } while (b & 0x80);
    tick += delta;
    // A status byte is expected after every delta. Running status is not understood: a data byte
    // in this place has a kind below 0x80 and is reported as unexpected.
    const int status = byte();
    if (status == 0xFF) {
      const int type = byte();
      const int length = byte();
      pos += static_cast<size_t>(length);
      events.push_back({tick, 0xFF00 | type, 0});
      if (type == 0x2F) break;
      continue;
    }
    const int kind = status & 0xF0;
    const int data1 = byte();
    // Note on, note off and controller events carry a second data byte, which is read and dropped;
    // a program change has just one. Reading the wrong number here would shift every later event.
    if (kind == 0x90 || kind == 0x80 || kind == 0xB0) byte();
    else if (kind != 0xC0) ADD_FAILURE() << "unexpected status " << status;
    events.push_back({tick, status, data1});
  }
  return events;
}

// The notes in playing order, over all channels and without their ticks. Velocity is not looked
// at, so a note on with velocity 0 would count too.
std::vector<int> notes_on(const std::string& midi) {
  std::vector<int> notes;
  for (const Event& e : read_events(midi)) {
    if ((e.status & 0xF0) == 0x90) notes.push_back(e.data1);
  }
  return notes;
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Wait byte 0x85 lasts (5 + 1) * 4 = 24 ticks, which becomes the delta of the note off. The note
// off names no note in the song; the converter supplies 0x3C from the last note on of that
// channel.
TEST(FmMidi, NoteWaitAndNoteOffGiveExactTrack) {
  const std::string midi = convert(song({0x10, 0x3C, 0x85, 0x20, 0x00}));
  // Header length 6, format 0, one track, 37 ticks per quarter note.
  EXPECT_EQ(midi.substr(0, 14), bytes_of({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 37}));
  EXPECT_EQ(midi.substr(14, 4), "MTrk");
  EXPECT_EQ(midi.substr(kTrackData, kTempo.size()), kTempo);
  EXPECT_EQ(track_events(midi), bytes_of({0x00, 0x90, 0x3C, 0x60, 24, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}));
  // The length is big-endian. The casts to uint8_t matter because plain char may be signed, and a
  // byte from 0x80 up would otherwise spread its sign into the higher bytes.
  const uint32_t length = (uint32_t{static_cast<uint8_t>(midi[18])} << 24) | (static_cast<uint8_t>(midi[19]) << 16) |
                          (static_cast<uint8_t>(midi[20]) << 8) | static_cast<uint8_t>(midi[21]);
  EXPECT_EQ(length, midi.size() - kTrackData);
}

// The values sit on both sides of the points where another byte is needed: 127 takes one byte and
// 128 two, 0x3FFF two and 0x4000 three.
TEST(FmMidi, VariableLengthNumbers) {
  struct Case {
    uint32_t value;
    std::string bytes;
  } cases[] = {
      {0, bytes_of({0x00})},
      {127, bytes_of({0x7F})},
      {128, bytes_of({0x81, 0x00})},
      {0x3FFF, bytes_of({0xFF, 0x7F})},
      {0x4000, bytes_of({0x81, 0x80, 0x00})},
      {MIDI_MAX_DELTA, bytes_of({0xFF, 0xFF, 0xFF, 0x7F})},
      {0xFFFFFFFF, bytes_of({0xFF, 0xFF, 0xFF, 0x7F})},  // clamped to four bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out;
    putmidivarnum(out, c.value);
    EXPECT_EQ(out, c.bytes);
  }
}

// A jump count is the number of repeats, so a section plays count + 1 times. In the endless case
// 255 jumps back after notes 1 and 2; on the second pass 0x71 is met after note 1 and leads past
// the jump and its count to note 3. Most streams have no end command, as running out of bytes also
// ends a song.
TEST(FmMidi, LabelsAndJumps) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    std::vector<int> notes;
  } cases[] = {
      {"count 2 plays the section three times", song({0x11, 1, 0x52, 0x11, 2, 0x62, 2, 0x11, 3, 0x00}), {1, 2, 2, 2, 3}},
      {"count 0 does not jump", song({0x52, 0x11, 2, 0x62, 0, 0x11, 3}), {2, 3}},
      {"a label never set does nothing", song({0x11, 2, 0x63, 5, 0x11, 3}), {2, 3}},
      {"254 does nothing", song({0x52, 0x11, 2, 0x62, 254, 0x11, 3}), {2, 3}},
      {"endless jump plays once more up to 0x7n, then goes on after the count",
       song({0x51, 0x11, 1, 0x71, 0x11, 2, 0x61, 255, 0x11, 3}), {1, 2, 1, 3}},
      {"the counter rearms for a second pass of an outer loop",
       song({0x50, 0x51, 0x11, 1, 0x61, 1, 0x60, 1, 0x11, 9}), {1, 1, 1, 1, 9}},
      {"end command stops the song", song({0x11, 1, 0x05, 0x11, 2}), {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(notes_on(convert(c.stream)), c.notes);
  }
}

TEST(FmMidi, LoopMarkInstrumentsAndIgnoredCommands) {
  // Command 0x33 takes the next 11 bytes as its patch, so the 0x21 and 0x31 in it are data and not
  // commands. The song goes on at 0x86, a wait of 7 * 4 = 28 ticks.
  std::vector<uint8_t> stream = song({0x40, 0x50, 0x51, 0x33, 0x21, 0x31, 0x4F, 0x80, 0xF2, 0x72, 0x52, 0x73, 0x00,
                                      0x00, 0x06, 0x86, 0x23});
  const std::string events = track_events(convert(stream));
  // Label 0 marks the loop start on channel 0; label 1 writes nothing; the
  // instrument change carries its program; 0x4n writes nothing.
  EXPECT_EQ(events, bytes_of({0x00, 0xB0, 0x6F, 0x7F, 0x00, 0xC3, 0x00, 28, 0x83, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00}));
}

// Each stream still has to give a track that ends with the end-of-track event, and no data byte
// above 127, which a MIDI reader would take for a status byte.
TEST(FmMidi, HostileStreamsStopCleanly) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
  } cases[] = {
      {"note cut off", song({0x11, 1, 0x12})},
      {"instrument cut off", song({0x11, 1, 0x30, 1, 2, 3})},
      {"jump count cut off", song({0x50, 0x11, 1, 0x60})},
      {"note number above 127", song({0x11, 0xC8, 0x21})},
      {"magic only", song({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string midi = convert(c.stream);
    std::vector<Event> events = read_events(midi);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().status, 0xFF2F);
    for (const Event& e : events) EXPECT_LE(e.data1, 127);
  }
}

TEST(FmMidi, NestedRepeatsStopAtTheCap) {
  // Sixteen nested repeats of 253 would expand past any memory.
  std::vector<uint8_t> stream = song({});
  // Labels are set from 0 to 15 and the jumps follow from 15 to 0, so that the loops nest. Each
  // level plays 254 times, which makes 254 to the 16th power passes in all.
  for (int n = 0; n < 16; ++n) stream.push_back(static_cast<uint8_t>(0x50 + n));
  stream.insert(stream.end(), {0x11, 60, 0x81, 0x21});
  for (int n = 15; n >= 0; --n) stream.insert(stream.end(), {static_cast<uint8_t>(0x60 + n), 253});
  set_debuglog_path("fmmidi_cap.txt");
  // A log left by an earlier run could already hold the text looked for below.
  std::remove("fmmidi_cap.txt");
  const std::string midi = convert(stream);
  // The 64 bytes leave room for what is written around the capped events, such as the header and
  // the end of track, which must be there even when the song is cut.
  EXPECT_LE(midi.size(), FM_MIDI_MAX_BYTES + 64);
  EXPECT_EQ(midi.substr(midi.size() - 3), bytes_of({0xFF, 0x2F, 0x00}));
  EXPECT_NE(read_file("fmmidi_cap.txt").find("size limit"), std::string::npos);

  // Jumps alone write nothing (label 0 would write its loop mark); the
  // command cap ends them too.
  std::vector<uint8_t> silent = song({});
  for (int n = 1; n < 16; ++n) silent.push_back(static_cast<uint8_t>(0x50 + n));
  for (int n = 15; n >= 1; --n) silent.insert(silent.end(), {static_cast<uint8_t>(0x60 + n), 253});
  EXPECT_EQ(track_events(convert(silent)), bytes_of({0x00, 0xFF, 0x2F, 0x00}));
  set_debuglog_path("g_debug.txt");
}

// Each 0xFF waits 128 * 4 = 512 ticks, 307200000 in all, against a largest delta of 268435455. The
// waits add up into the delta of a single event: events[0] is the tempo and events[1] the note.
TEST(FmMidi, LongWaitsAreClampedToFourByteDeltas) {
  std::vector<uint8_t> stream = song({});
  // 600000 waits of 128 units: far past 2^28 ticks.
  stream.insert(stream.end(), 600000, 0xFF);
  stream.insert(stream.end(), {0x11, 1});
  const std::vector<Event> events = read_events(convert(stream));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1].tick, MIDI_MAX_DELTA);
}

TEST(FmMidi, PatchesMapToPrograms) {
  using Patch = std::array<uint8_t, FM_PATCH_BYTES>;
  struct Case {
    Patch patch;
    int32_t program;
  } known[] = {
      {{0x21, 0x31, 0x4F, 0x80, 0xF2, 0x72, 0x52, 0x73, 0x00, 0x00, 0x06}, 0},
      {{0x01, 0x01, 0x4B, 0x83, 0xF2, 0x92, 0x50, 0x76, 0x00, 0x00, 0x06}, 1},
      {{0x06, 0x84, 0x00, 0x00, 0xA0, 0xC6, 0xF0, 0x75, 0x00, 0x00, 0x0E}, 127},
      {{0x02, 0x01, 0x50, 0x0E, 0xF1, 0xD2, 0x50, 0x76, 0x00, 0x00, 0x06}, 1},
      // Not in the tables: an additive sustained tone is an organ.
      {{0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x00, 0x00, 0x01}, 16},
      // A slow-attack sustained tone is a pad.
      {{0x21, 0x21, 0x00, 0x00, 0x11, 0x21, 0x00, 0x0F, 0x00, 0x00, 0x00}, 95},
  };
  for (const Case& c : known) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(fmpatchtoprogram(c.patch), c.program);
  }
  // Every patch gives a General MIDI program.
  Patch patch{};
  // A fixed seed gives the same 5000 patches in every run, so a failure can be repeated. The bytes
  // come from bits 16 to 23 because the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  for (int i = 0; i < 5000; ++i) {
    for (uint8_t& b : patch) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 16);
    }
    const int32_t program = fmpatchtoprogram(patch);
    ASSERT_GE(program, 0);
    ASSERT_LE(program, 127);
  }
}

// A refused song must neither touch an existing output file nor create a new one. With an empty
// output name the result goes to the input name plus .mid.
TEST(FmMidi, FilesWithoutTheMarkAreLeftAlone) {
  write_file("notfm.tun", {'M', 'T', 'h', 'd', 0x10, 0x3C});
  write_file("notfm.out", {'k', 'e', 'e', 'p'});
  EXPECT_FALSE(convertfmsong("notfm.tun", "notfm.out"));
  EXPECT_EQ(read_file("notfm.out"), "keep");
  EXPECT_FALSE(convertfmsong("missing.tun", "missing.out"));
  EXPECT_FALSE(std::ifstream("missing.out").good());

  write_file("real.tun", song({0x10, 0x3C, 0x85, 0x20}));
  // Without this, a file from an earlier run could pass for the new output.
  std::remove("real.tun.mid");
  EXPECT_TRUE(convertfmsong("real.tun", ""));
  EXPECT_EQ(read_file("real.tun.mid"), convert(song({0x10, 0x3C, 0x85, 0x20})));
}

// A converted file that cannot be written whole (here past the file-size
// limit) is not left under its name, where the next play of the song would
// find it: neither the part written nor an older file of that name stays,
// and the log says why.
TEST(FmMidi, AConversionThatCannotBeWrittenWholeLeavesNoFile) {
  namespace fs = std::filesystem;
  // A note played 251 times: about 2000 bytes of track from 11 bytes of song.
  const std::vector<uint8_t> bytes = song({0x50, 0x10, 60, 0x81, 0x20, 0x60, 250});
  // Each pass writes a 4-byte note on and a 4-byte note off, so 251 passes give 2008 bytes, well
  // past the limit of 1024 set below.
  write_file("long.tun", bytes);
  write_file("long.mid", {'o', 'l', 'd'});
  const std::string saved = debuglog_path();
  fs::remove("fm_limit_log.txt");
  set_debuglog_path("fm_limit_log.txt");
  {
    // The limit holds for this block; the full write at the end of the test needs it lifted again.
    const FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.applied());
    EXPECT_FALSE(convertfmsong("long.tun", "long.mid"));
  }
  set_debuglog_path(saved);
  EXPECT_FALSE(fs::exists("long.mid"));
  // Looks for leftovers of the partial write under a temporary name, which would begin with a dot
  // and the output name.
  for (const auto& entry : fs::directory_iterator(fs::current_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".long.mid.")) << entry.path();
  const std::string log = read_file("fm_limit_log.txt");
  EXPECT_NE(log.find("long.mid: File too large"), std::string::npos) << log;
  EXPECT_NE(log.find("convertfmsong: cannot write long.mid"), std::string::npos) << log;

  // The same song converts once the limit is gone, which ties the failure above to the limit and
  // not to the song.
  ASSERT_TRUE(convertfmsong("long.tun", "long.mid"));
  EXPECT_GT(read_file("long.mid").size(), 1024u);
  EXPECT_EQ(read_file("long.mid"), convert(bytes));
}

// An outside reader parses the converted file and finds its tempo and notes.
TEST(FmMidi, OutsideReaderParsesTheFile) {
  if (std::system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido missing";
  // The instrument stands before label 0, so its program change appears once although the notes
  // play twice. The waits are 5 * 4 = 20 and 9 * 4 = 36 ticks, which puts the second pass at 56
  // and its second note at 76.
  write_file("outside.tun", song({0x30, 0x21, 0x31, 0x4F, 0x80, 0xF2, 0x72, 0x52, 0x73, 0x00, 0x00, 0x06, 0x50,
                                  0x10, 60, 0x84, 0x20, 0x13, 64, 0x88, 0x23, 0x60, 1}));
  ASSERT_TRUE(convertfmsong("outside.tun", "outside.mid"));
  // The stream is a temporary, closed at the end of this statement, so the whole script is on disk
  // before Python opens it.
  std::ofstream("outside.py") << "import mido\n"
                                 "m = mido.MidiFile('outside.mid')\n"
                                 "out = ['type%d tpb%d' % (m.type, m.ticks_per_beat)]\n"
                                 "t = 0\n"
                                 "for msg in m.tracks[0]:\n"
                                 "    t += msg.time\n"
                                 "    if msg.type == 'set_tempo': out.append('tempo%d' % msg.tempo)\n"
                                 "    if msg.type == 'note_on': out.append('on%d:%d@%d' % (msg.channel, msg.note, t))\n"
                                 "    if msg.type == 'program_change': out.append('pc%d' % msg.program)\n"
                                 "print(' '.join(out))\n";
  // Python's error output is joined to its normal output, so a parse error shows up in the text
  // compared below.
  std::FILE* pipe = popen("/usr/bin/python3 outside.py 2>&1", "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  std::string text;
  while (std::fgets(line, sizeof line, pipe)) text += line;
  pclose(pipe);
  EXPECT_EQ(text, "type0 tpb37 tempo500000 pc0 on0:60@0 on3:64@20 on0:60@56 on3:64@76\n");
}
