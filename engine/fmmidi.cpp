// FM song to MIDI conversion. Pure code: reads bytes, writes bytes.
#include "engine/fmmidi.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <system_error>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"

namespace {

using Patch = std::array<uint8_t, FM_PATCH_BYTES>;

// Reference instruments matched exactly before the parameter mapping below.
// Bank A holds one instrument per General MIDI program, by program number;
// bank B holds a second bank with the program each instrument stands for.
// Only the first of equal rows can match, so bank B keeps one row per sound.
struct KnownPatch {
  Patch patch;
  int32_t program;
};
constexpr KnownPatch kBankA[] = {
    {{0x21, 0x31, 0x4F, 0x80, 0xF2, 0x72, 0x52, 0x73, 0x00, 0x00, 0x06}, 0},
    {{0x01, 0x01, 0x4B, 0x83, 0xF2, 0x92, 0x50, 0x76, 0x00, 0x00, 0x06}, 1},
    {{0x06, 0x84, 0x00, 0x00, 0xA0, 0xC6, 0xF0, 0x75, 0x00, 0x00, 0x0E}, 127},
};
constexpr KnownPatch kBankB[] = {
    {{0x02, 0x01, 0x50, 0x0E, 0xF1, 0xD2, 0x50, 0x76, 0x00, 0x00, 0x06}, 1},
};

// Any other instrument is placed by its operator parameters. The byte layout
// is: 0/1 modulator/carrier flags (0x80 tremolo, 0x40 vibrato, 0x20 sustained
// envelope, 0x0F frequency multiple), 2/3 key scaling and attenuation (0x3F),
// 4/5 attack (high nibble) and decay rates, 6/7 sustain level and release
// rate, 8/9 waveforms, 10 feedback (bits 1-3) and additive connection (bit 0).
//
// The mapping picks a General MIDI family (eight programs each) from the
// shape of the carrier's envelope and the kind of modulation, then a program
// within the family from the modulator's strength, which sets how bright the
// tone is (attenuation 63 = dullest variant 0, attenuation 0 = brightest 7):
// - strong feedback (7), or feedback 6 with a non-sine carrier, is noise:
//   sound effects;
// - a decaying carrier (no sustain bit) is struck or plucked: high frequency
//   multiples ring like bells (chromatic percussion), a modulator at half
//   frequency gives basses, a fast decay is percussive, a medium one a guitar,
//   a slow one a piano;
// - a sustained carrier: two additive operators are an organ; a slow attack
//   is a pad or a string ensemble; carrier vibrato is a bowed string; shaped
//   waveforms are synth leads; bright feedback tones are brass; the rest are
//   reeds (modulator above the fundamental) or pipes.
int32_t program_from_parameters(std::span<const uint8_t, FM_PATCH_BYTES> patch) {
  const int modmult = patch[0] & 0x0F;
  const int carmult = patch[1] & 0x0F;
  const bool sustained = (patch[1] & 0x20) != 0;
  const bool carvibrato = (patch[1] & 0x40) != 0;
  const int modlevel = patch[2] & 0x3F;
  const int carattack = patch[5] >> 4;
  const int cardecay = patch[5] & 0x0F;
  const int modwave = patch[8] & 0x07;
  const int carwave = patch[9] & 0x07;
  const int feedback = (patch[10] >> 1) & 0x07;
  const bool additive = (patch[10] & 0x01) != 0;
  const int variant = (63 - modlevel) >> 3;

  int family;
  if (feedback == 7 || (feedback == 6 && carwave != 0)) {
    return 120 + (modmult & 0x07);
  } else if (!sustained) {
    if (carmult >= 4 || modmult >= 7) {
      family = 1;  // chromatic percussion
    } else if (modmult == 0) {
      family = 4;  // bass
    } else if (cardecay >= 10) {
      family = 14;  // percussive
    } else if (cardecay >= 5) {
      family = 3;  // guitar
    } else {
      family = 0;  // piano
    }
  } else if (additive) {
    family = 2;  // organ
  } else if (carattack <= 3) {
    family = 11;  // synth pad
  } else if (carattack <= 5) {
    family = 6;  // ensemble
  } else if (carvibrato) {
    family = 5;  // strings
  } else if (modwave != 0 || carwave != 0) {
    family = 10;  // synth lead
  } else if (feedback >= 4 && modlevel < 24) {
    family = 7;  // brass
  } else if (modmult >= 2) {
    family = 8;  // reed
  } else {
    family = 9;  // pipe
  }
  return family * 8 + variant;
}

bool same_patch(const Patch& known, std::span<const uint8_t, FM_PATCH_BYTES> patch) {
  return std::equal(known.begin(), known.end(), patch.begin());
}

void put_be(std::string& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put_bytes(std::string& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<char>(b & 0xFF));
}

}  // namespace

void putmidivarnum(std::string& out, uint32_t value) {
  value = std::min(value, MIDI_MAX_DELTA);
  char groups[4];
  int count = 0;
  do {
    groups[count++] = static_cast<char>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<char>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

int32_t fmpatchtoprogram(std::span<const uint8_t, FM_PATCH_BYTES> patch) {
  for (const KnownPatch& known : kBankA) {
    if (same_patch(known.patch, patch)) return known.program;
  }
  for (const KnownPatch& known : kBankB) {
    if (same_patch(known.patch, patch)) return known.program;
  }
  return program_from_parameters(patch);
}

bool fmsong_to_midi(std::span<const uint8_t> song, std::string& midi, std::string_view where) {
  midi.clear();
  static constexpr uint8_t kMagic[4] = {'T', 'U', 'N', 'F'};
  if (song.size() < 4 || !std::equal(std::begin(kMagic), std::end(kMagic), song.begin())) return false;

  constexpr int64_t kUnset = -1;
  std::array<int64_t, 16> label;
  std::array<int32_t, 16> repeats;
  std::array<uint8_t, 16> lastnote{};
  label.fill(kUnset);
  repeats.fill(-1);
  int64_t returnpoint = kUnset;
  uint64_t delta = 0;

  midi = "MThd";
  put_be(midi, 6, 4);
  put_be(midi, 0, 2);   // format 0
  put_be(midi, 1, 2);   // one track
  put_be(midi, 37, 2);  // ticks per quarter note
  midi += "MTrk";
  const size_t lengthpos = midi.size();
  put_be(midi, 0, 4);  // track length, filled in at the end
  put_bytes(midi, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});

  auto write_delta = [&] {
    putmidivarnum(midi, static_cast<uint32_t>(std::min<uint64_t>(delta, MIDI_MAX_DELTA)));
    delta = 0;
  };

  const int64_t end = static_cast<int64_t>(song.size());
  int64_t pos = 4;
  int64_t commands = 0;
  // The bytes a command needs after itself; false when the file ends first.
  auto have = [&](int64_t count) {
    if (pos + count <= end) return true;
    debuglogline("FM song " + std::string(where) + ": command at byte " + std::to_string(pos - 1) +
                 " cut off by the end of the file");
    return false;
  };

  while (pos < end) {
    if (midi.size() >= FM_MIDI_MAX_BYTES || ++commands > FM_MAX_COMMANDS) {
      debuglogline("FM song " + std::string(where) + ": conversion stopped at the size limit (repeats too deep)");
      break;
    }
    const uint8_t command = song[static_cast<size_t>(pos++)];
    if (command >= 0x80) {
      delta = std::min<uint64_t>(delta + uint64_t{command - 127u} * FM_TICKS_PER_UNIT, MIDI_MAX_DELTA);
      continue;
    }
    const int n = command & 0x0F;
    const int kind = command >> 4;
    if (kind == 0x0) break;
    if (kind == 0x1) {
      if (!have(1)) break;
      // A note number above 127 would read as a status byte and corrupt the
      // track; it is kept in the MIDI range.
      const uint8_t note = std::min<uint8_t>(song[static_cast<size_t>(pos++)], 127);
      write_delta();
      put_bytes(midi, {0x90 + n, note, 0x60});
      lastnote[static_cast<size_t>(n)] = note;
    } else if (kind == 0x2) {
      write_delta();
      put_bytes(midi, {0x80 + n, lastnote[static_cast<size_t>(n)], 0x40});
    } else if (kind == 0x3) {
      if (!have(FM_PATCH_BYTES)) break;
      std::span<const uint8_t, FM_PATCH_BYTES> patch(song.data() + pos, FM_PATCH_BYTES);
      pos += FM_PATCH_BYTES;
      write_delta();
      put_bytes(midi, {0xC0 + n, fmpatchtoprogram(patch)});
    } else if (kind == 0x5) {
      if (n == 0) {
        write_delta();
        put_bytes(midi, {0xB0, 0x6F, 0x7F});  // loop-start mark
      }
      label[static_cast<size_t>(n)] = pos;
    } else if (kind == 0x6) {
      if (!have(1)) break;
      const int count = song[static_cast<size_t>(pos++)];
      if (label[static_cast<size_t>(n)] == kUnset) continue;
      if (count == 255) {
        if (returnpoint == kUnset) {
          returnpoint = pos;
          pos = label[static_cast<size_t>(n)];
        }
      } else if (count <= 253) {
        int32_t& counter = repeats[static_cast<size_t>(n)];
        if (counter < 0) counter = count;
        if (counter == 0) {
          counter = -1;
        } else {
          --counter;
          pos = label[static_cast<size_t>(n)];
        }
      }
    } else if (kind == 0x7) {
      if (returnpoint != kUnset) {
        pos = returnpoint;
        returnpoint = kUnset;
      }
    }
    // 0x4n is ignored.
  }

  write_delta();
  put_bytes(midi, {0xFF, 0x2F, 0x00});
  const uint32_t tracklength = static_cast<uint32_t>(midi.size() - lengthpos - 4);
  std::string lengthbytes;
  put_be(lengthbytes, tracklength, 4);
  midi.replace(lengthpos, 4, lengthbytes);
  return true;
}

bool convertfmsong(const fs::path& source, const fs::path& target) {
  const fs::path out = target.empty() ? fs::path(source.string() + ".mid") : target;
  std::string text;
  if (!read_regular_file(source, 0, -1, text, "convertfmsong")) {
    debuglogline("convertfmsong: cannot open " + source.string());
    return false;
  }
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  std::string midi;
  if (!fmsong_to_midi(bytes, midi, source.string())) {
    debuglogline("convertfmsong: " + source.string() + " is not an FM song (no TUNF mark)");
    return false;
  }
  // Written whole or not at all: a file cut short (a full disk, the
  // file-size limit) would be found under the name and played for the rest
  // of the run.
  std::error_code ec;
  fs::remove(out, ec);
  if (!write_file_atomically(out, midi)) {
    debuglogline("convertfmsong: cannot write " + out.string() + "; the song is not converted");
    return false;
  }
  return true;
}
