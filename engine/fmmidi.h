// Conversion of songs in the engine's FM format ("TUNF" + a command stream for
// up to 16 FM channels) into a standard MIDI file: format 0, one track, 37
// ticks per quarter note at 500000 microseconds per quarter note.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

// Bytes of one FM instrument.
constexpr int FM_PATCH_BYTES = 11;
// MIDI ticks per wait unit of the FM stream.
constexpr int32_t FM_TICKS_PER_UNIT = 4;
// The largest delta a four-byte MIDI variable-length number holds.
constexpr uint32_t MIDI_MAX_DELTA = 0x0FFFFFFF;
// A converted song never grows past this many bytes: nested repeats can
// expand a small file without end, so the track is closed at the cap.
// Nor does the conversion read more than this many commands (loops of
// labels and jumps write nothing and would otherwise never end). The fuzz
// build closes the track far sooner, so that the many inputs that repeat
// without end reach the same stop without taking the fuzzer's time.
#ifndef TALEMILL_FUZZING
constexpr size_t FM_MIDI_MAX_BYTES = 4u << 20;
constexpr int64_t FM_MAX_COMMANDS = int64_t{1} << 20;
#else
constexpr size_t FM_MIDI_MAX_BYTES = 16u << 10;
constexpr int64_t FM_MAX_COMMANDS = int64_t{1} << 12;
#endif

// Appends the MIDI variable-length number of a delta (7 bits a byte, most
// significant group first); values above MIDI_MAX_DELTA are clamped.
void putmidivarnum(std::string& out, uint32_t value);

// The General MIDI program 0..127 for an FM instrument.
int32_t fmpatchtoprogram(std::span<const uint8_t, FM_PATCH_BYTES> patch);

// The whole conversion on bytes in memory. Returns false (and leaves midi
// empty) when the bytes do not start with "TUNF". where names the song in the
// log lines about a truncated stream or the size cap.
bool fmsong_to_midi(std::span<const uint8_t> song, std::string& midi, std::string_view where);

// Converts the file source into target (empty: source + ".mid"). Nothing is
// written when the source cannot be read or lacks the magic; otherwise the
// target is replaced. Returns true when the target was written.
bool convertfmsong(const fs::path& source, const fs::path& target);
