// Music and sound: one looping song at a time and up to eight sound effects,
// one per mixer channel. The engine-level calls come first; the back-end
// operations beneath them are called only by these calls and by the file
// browser's preview. The implementation lives in engine/backends/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

// Song type flags, from the file extension (songfiletype). 0 = not recognised.
constexpr int32_t SONG_NONE = 0;
constexpr int32_t SONG_TUN = 1;
constexpr int32_t SONG_MIDI = 2;
constexpr int32_t SONG_MOD = 4;
constexpr int32_t SONG_OGG = 8;
constexpr int32_t SONG_MP3 = 16;
constexpr int32_t SONG_XM = 32;
constexpr int32_t SONG_IT = 64;
constexpr int32_t SONG_S3M = 128;
constexpr int32_t SONG_WAV = 256;

// Number of sound-effect slots; slot number = mixer channel number.
constexpr int32_t SOUND_SLOTS = 8;
// Effect files of this many bytes or more are refused.
constexpr int64_t SOUND_FILE_LIMIT = 512001;
// Volume levels run 0..15; level v plays at mixer volume v * 8 + 8 (0 is 0).
constexpr int32_t VOLUME_LEVEL_MAX = 15;
int32_t volume_level_to_mixer(int32_t level);
int32_t mixer_volume_to_level(int32_t volume);

// Hooks that start-up installs (install_music_lookup_hooks does all three) so
// the back-end can reach the game data and the FM song converter: the file of
// sound effect n (empty when there is none), the per-run temporary folder where
// converted FM songs are written, and the converter itself (convertfmsong;
// without it an FM song cannot be played and is logged as unloadable).
using SfxFileHook = std::string (*)(int32_t n);
using AudioFolderHook = fs::path (*)();
using SongConvertHook = bool (*)(const fs::path& source, const fs::path& target);
void set_sfx_file_hook(SfxFileHook hook);
void set_song_tempfolder_hook(AudioFolderHook hook);
void set_song_convert_hook(SongConvertHook hook);

// Engine-level calls -----------------------------------------------------------
// Opens the music device, then the effect layer. Without an audio device it
// logs "Can't open audio" once and every later call does nothing.
void startaudio();
// Frees the effect slots, closes the music device (removing the converted
// songs of this run) and closes the effect layer.
void stopaudio();
// Plays a song file, looping forever; the type comes from songfiletype.
void playsongfile(const std::string& file);
void haltsong();
// Resumes the loaded song; a halted song does not restart this way.
void continuesong();
// The level 0..15 of the current kind of song (MIDI or not). Levels outside
// 0..15 are clamped.
int32_t getsongvolume();
void setsongvolume(int32_t level);

// Sound effect n is a game's effect number; its file comes from the hook.
void playeffect(int32_t n, int32_t loop);
void stopeffect(int32_t n);
void pauseeffect(int32_t n);
void freeeffect(int32_t n);
int32_t effectplaying(int32_t n);
void freeallsfx();

// The type flag of a file name: 0 for an empty name, a folder, a name ending
// in a separator, or an unknown extension (which is logged).
int32_t songfiletype(std::string_view file);
// 1 when the file starts with "RIFF", a 4-byte size and "WAVE", else 0.
int32_t iswavfile(const fs::path& file);

// The converted file name of an FM song: the temporary folder + the song's
// file name + "-" + (size AND 4095 in lower-case hex) + ".tmd".
fs::path converted_song_name(const fs::path& songfile, const fs::path& folder);

// Back-end operations --------------------------------------------------------
// Open state of the music device: 0 closed, 1 open, -1 failed for good.
int32_t musicdev_state();
void musicdev_open();
void musicdev_close();
void musicdev_play(const std::string& file, int32_t type);
void musicdev_pause();  // stops the song, as musicdev_stop does
void musicdev_resume();
void musicdev_stop();
void musicdev_setvolume(int32_t level);
int32_t musicdev_getvolume();
// The mixer's music volume now (0..128), -1 when the device is not open.
int32_t musicdev_mixervolume();

void fx_open();
void fx_close();
void fx_freeall();
int32_t fx_claimslot();
// isslot nonzero: n is a slot number rather than an effect number.
void fx_start(int32_t n, int32_t loop, int32_t isslot);
void fx_pause(int32_t n, int32_t isslot);
void fx_halt(int32_t n, int32_t isslot);
void fx_freeeffect(int32_t n);
int32_t fx_isplaying(int32_t n, int32_t isslot);
int32_t fx_slotof(int32_t n);
int32_t fx_loadbynumber(int32_t n);
// Loads file as effect n into a slot; the slot number, or -1.
int32_t LoadSound(const std::string& file, int32_t n);
void fx_freeslot(int32_t slot);
void fx_channelfinished(int32_t channel);
// Debug text of a slot: used, effect, paused, playing, reserved, chunk.
std::string fx_slottext(int32_t slot);
