// Songs and sound effects by number: the file of the working folder that holds
// each, the names the game stores for them, and whether the outside MP3 and
// Ogg Vorbis programs are at hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Song n: the first existing "song<n>" + .mp3, .ogg, .mod, .xm, .s3m, .it,
// .mid, .tun of the working folder, else the FM song lump lumpprefix + ".<n>";
// empty when there is none.
fs::path locate_song_file(int32_t n);
// Plays song n (looping) when a file was found; nothing otherwise.
void play_song_by_number(int32_t n);
// Sound effect n: the first existing "sfx<n>" + .ogg, .mp3, .wav of the
// working folder; empty text when there is none.
std::string locate_sfx_file(int32_t n);

// "-none-" for -1; otherwise the name from record n of songdata.bin, preceded
// by n and a blank when withnumber is non-zero.
std::string song_title(int32_t n, int32_t withnumber);
// The name from record n of sfxdata.bin.
std::string sfx_title(int32_t n);

// True when both the MP3 decoder ("madplay") and the Ogg Vorbis encoder
// ("oggenc", else "oggenc2") are found in the current folder, as support/NAME,
// support/NAME.exe, NAME or NAME.exe. Looked for once per run.
bool music_convert_ready();

// Points the audio back-end at locate_sfx_file, the temporary folder and the
// FM song converter. Start-up calls it before the first song.
void install_music_lookup_hooks();
