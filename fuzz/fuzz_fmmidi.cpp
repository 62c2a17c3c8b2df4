// Fuzz target: the FM song to MIDI conversion of arbitrary bytes. Every song
// that converts must give a well-formed track: the length field matches and
// the track closes with the end-of-track event, within the size cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/debuglog.h"
#include "engine/fmmidi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    set_debuglog_path("");
    return true;
  }();
  (void)quiet;
  std::string midi;
  if (!fmsong_to_midi(std::span<const uint8_t>(data, size), midi, "fuzz")) return 0;
  if (midi.size() < 25 || midi.size() > FM_MIDI_MAX_BYTES + 64) std::abort();
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(midi[i])); };
  const uint32_t length = (byte(18) << 24) | (byte(19) << 16) | (byte(20) << 8) | byte(21);
  if (length != midi.size() - 22) std::abort();
  if (midi.compare(midi.size() - 3, 3, "\xFF\x2F\x00", 3) != 0) std::abort();
  return 0;
}
