// The music and sound back-end on SDL2_mixer: the music device, the eight
// sound-effect slots (slot = mixer channel) and the engine-level calls.
#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/audio.h"
#include "engine/debuglog.h"
#include "engine/files.h"

namespace {

// Plays one song and up to eight sound effects through SDL2_mixer. The engine-level calls near the
// end pass straight to the musicdev and fx operations, which share the music state and the slot
// table. An effect number is looked up in the slots, loaded through the file hook if absent, and
// played on the channel with the slot's number. The mixer reports a finished channel from its
// audio thread, which clears that slot's atomic playing flag. The device must be open before the
// effect layer, and samples are freed before the device closes.
constexpr int kRate = 22050;
constexpr int kChannels = 2;
// Counted in sample frames: 1536 at 22050 Hz is about 70 ms of sound per buffer, which bounds how
// promptly an effect can start.
constexpr int kBufferSamples = 1536;

// The hooks stay null until start-up sets them, so their callers test them first.
SfxFileHook sfx_file_hook = nullptr;
AudioFolderHook tempfolder_hook = nullptr;
SongConvertHook convert_hook = nullptr;

struct MusicState {
  int32_t open = 0;             // 0 closed, 1 open, -1 failed for good
  bool started_subsystem = false;
  Mix_Music* song = nullptr;
  // Stays -1 until a song first plays; musicdev_close uses it to put the volume back.
  int32_t original_volume = -1;  // the mixer's music volume before the first song
  // On the 0..15 level scale, while other_volume is on the mixer's 0..128 scale; convert before
  // mixing the two.
  int32_t midi_level = 8;
  int32_t other_volume = 128;    // mixer volume of songs that are not MIDI
  // Chooses which of the two volumes the volume calls read and write.
  bool not_midi = false;
  // Files converted by this run, deleted when the device closes. A converted file that already
  // existed is not listed and so is left in place.
  std::vector<fs::path> converted;
};
MusicState music;

// One loaded sample and its channel state. A paused effect keeps playing at 1, so paused matters
// only together with it. The slot owns its chunk until fx_freeslot.
struct SoundSlot {
  int32_t used = 0;
  int32_t effect = 0;
  int32_t paused = 0;
  // Cleared by the mixer's channel-finished callback on the audio thread.
  std::atomic<int32_t> playing{0};
  int32_t reserved = 0;
  Mix_Chunk* chunk = nullptr;
};
std::array<SoundSlot, SOUND_SLOTS> slots;
// The slot last given up by fx_claimslot; its next search begins one further on.
int32_t evict_position = 0;
bool fx_layer_open = false;

bool slot_ok(int32_t slot) { return slot >= 0 && slot < SOUND_SLOTS; }

// The slot an operation means: n itself when isslot, else the slot holding
// effect n. -1 when there is none.
int32_t slot_for(int32_t n, int32_t isslot) {
  // A slot number is just range-checked, so the slot may be empty; an effect number has to be
  // found in a used slot.
  if (isslot != 0) return slot_ok(n) ? n : -1;
  return fx_slotof(n);
}

void channel_finished_callback(int channel) { fx_channelfinished(channel); }

// Debian's SDL2_mixer looks for a soundfont where the soundfont packages do
// not put one: point it at the one installed, unless the user chose one.
void choose_soundfont() {
  const char* chosen = std::getenv("SDL_SOUNDFONTS");
  // A variable that is set but empty counts as no choice.
  if (chosen != nullptr && chosen[0] != '\0') return;
  static const char* const kCandidates[] = {
      "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf3/MuseScore_General.sf3"};
  // The first file present wins, so the order is the order of preference. With none present the
  // mixer keeps its own default.
  for (const char* candidate : kCandidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
      Mix_SetSoundFonts(candidate);
      return;
    }
  }
}

// Sets the mixer from the stored volume for the current kind of song. A MIDI level of 0 mutes both
// kinds; otherwise MIDI level 8 gives 72, and other songs use other_volume unchanged.
void apply_song_volume() {
  if (music.open != 1) return;
  int32_t volume;
  if (music.midi_level == 0) {
    volume = 0;
  } else if (music.not_midi) {
    volume = music.other_volume;
  } else {
    volume = volume_level_to_mixer(music.midi_level);
  }
  Mix_VolumeMusic(volume);
}

std::string lower_case(std::string text) {
  // The cast matters: tolower is undefined for negative char values, which bytes above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string strip_trailing_blanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Level 1 gives 16 and level 15 gives 128, the mixer's maximum; 0 is separate so that it is silent
// instead of 8.
int32_t volume_level_to_mixer(int32_t level) {
  if (level < 0) level = 0;
  if (level > VOLUME_LEVEL_MAX) level = VOLUME_LEVEL_MAX;
  return level == 0 ? 0 : level * 8 + 8;
}

// Undoes volume_level_to_mixer: 72 gives (72 - 8) / 8 = 8. Volumes between two levels round down,
// and those below 16 give 0.
int32_t mixer_volume_to_level(int32_t volume) {
  if (volume <= 0) return 0;
  const int32_t level = (volume - 8) / 8;
  return level < 0 ? 0 : (level > VOLUME_LEVEL_MAX ? VOLUME_LEVEL_MAX : level);
}

void set_sfx_file_hook(SfxFileHook hook) { sfx_file_hook = hook; }
void set_song_tempfolder_hook(AudioFolderHook hook) { tempfolder_hook = hook; }
void set_song_convert_hook(SongConvertHook hook) { convert_hook = hook; }

// The size helps tell apart songs that share a name. For Theme.5 with 5000 bytes, 5000 AND 4095 is
// 904, so the name is theme.5-388.tmd. An unreadable size counts as 0.
fs::path converted_song_name(const fs::path& songfile, const fs::path& folder) {
  std::error_code ec;
  const auto size = fs::file_size(songfile, ec);
  const uint64_t low = ec ? 0 : (static_cast<uint64_t>(size) & 4095u);
  // Twelve bits make at most three hex digits, so the buffer has room to spare.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(low));
  // Files the player creates are lower case.
  return folder / (lower_case(songfile.filename().string()) + "-" + hex + ".tmd");
}

// Music device -----------------------------------------------------------------

int32_t musicdev_state() { return music.open; }

// Leaves at once unless the state is 0, so repeated calls are harmless and a failure (-1) is not
// retried. After musicdev_close the state is 0 again and the device can be reopened.
void musicdev_open() {
  if (music.open != 0) return;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      debuglogline("Can't open audio");
      debuglogline(std::string("  ") + SDL_GetError());
      music.open = -1;
      return;
    }
    // Remembered so that closing shuts down the audio subsystem only if it was started here.
    music.started_subsystem = true;
  }
  choose_soundfont();
  if (Mix_OpenAudio(kRate, AUDIO_S16LSB, kChannels, kBufferSamples) != 0) {
    debuglogline("Can't open audio");
    debuglogline(std::string("  ") + Mix_GetError());
    if (music.started_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    music.started_subsystem = false;
    music.open = -1;
    return;
  }
  music.midi_level = 8;
  music.open = 1;
}

// The order matters: the volume is restored and the song freed while the mixer is open, and the
// converted files go last, when no loaded song can still be reading them.
void musicdev_close() {
  if (music.open != 1) return;
  // Falls back to 64 when no song has played or the saved volume was 0.
  Mix_VolumeMusic(music.original_volume > 0 ? music.original_volume : 64);
  if (music.song != nullptr) {
    Mix_HaltMusic();
    Mix_FreeMusic(music.song);
    music.song = nullptr;
  }
  Mix_CloseAudio();
  // Only the audio subsystem: the rest of SDL still serves the window.
  if (music.started_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  music.started_subsystem = false;
  music.open = 0;
  music.not_midi = false;
  for (const fs::path& file : music.converted) {
    std::error_code ec;
    fs::remove(file, ec);
  }
  music.converted.clear();
}

// Converts an FM song if needed, replaces the loaded song, then starts it and sets its volume.
// Returning for want of a temporary folder leaves the old song playing; a failed load comes after
// the old song is freed and leaves silence.
void musicdev_play(const std::string& filename, int32_t type) {
  if (music.open != 1) return;
  const std::string songname = strip_trailing_blanks(filename);
  std::string file = songname;
  if (type == SONG_TUN) {
    const fs::path folder = tempfolder_hook != nullptr ? tempfolder_hook() : fs::path();
    if (folder.empty()) {
      // Converted songs go only into the run's temporary folder.
      debuglogline("Could not load song " + file + ": no temporary folder for the converted song");
      return;
    }
    const fs::path target = converted_song_name(file, folder);
    std::error_code ec;
    // The name depends on the song's name and size, so an earlier conversion is reused.
    if (!fs::exists(target, ec)) {
      // A missing hook or failed conversion is not reported here; if no song can be loaded from
      // the target, the check below logs it.
      if (convert_hook != nullptr && convert_hook(file, target)) music.converted.push_back(target);
    }
    file = target.string();
    // From here on the song counts as MIDI, for its volume too.
    type = SONG_MIDI;
  }
  if (music.song != nullptr) {
    Mix_HaltMusic();
    Mix_FreeMusic(music.song);
    music.song = nullptr;
  }
  // Not a pipe or a device: the library's open would wait on it.
  if (canreadfile(file) == -1) music.song = Mix_LoadMUS(file.c_str());
  if (music.song == nullptr) {
    // Logs the name that was asked for, not the converted file's.
    debuglogline("Could not load song " + songname);
    debuglogline(std::string("  ") + Mix_GetError());
    return;
  }
  Mix_PlayMusic(music.song, -1);
  // Set before apply_song_volume, which picks the volume by it.
  music.not_midi = type != SONG_MIDI;
  // An argument of -1 reads the volume without changing it. This must come before
  // apply_song_volume, or our own setting would be saved as the original.
  if (music.original_volume == -1) music.original_volume = Mix_VolumeMusic(-1);
  apply_song_volume();
}

// The song stays loaded after halting. With not_midi cleared, volume calls made while stopped read
// and set the MIDI level.
void musicdev_stop() {
  if (music.open != 1 || music.song == nullptr) return;
  Mix_HaltMusic();
  music.not_midi = false;
}

void musicdev_pause() { musicdev_stop(); }

void musicdev_resume() {
  if (music.open != 1 || music.song == nullptr) return;
  Mix_ResumeMusic();
}

// Remembers the level even when the device is closed, so a later song uses it. Level 10 is kept as
// 10 for MIDI but as mixer volume 88 for other songs, which musicdev_getvolume turns back into 10.
void musicdev_setvolume(int32_t level) {
  if (level < 0) level = 0;
  if (level > VOLUME_LEVEL_MAX) level = VOLUME_LEVEL_MAX;
  if (music.not_midi) {
    music.other_volume = volume_level_to_mixer(level);
  } else {
    music.midi_level = level;
  }
  if (music.open == 1) Mix_VolumeMusic(volume_level_to_mixer(level));
}

int32_t musicdev_getvolume() {
  return music.not_midi ? mixer_volume_to_level(music.other_volume) : music.midi_level;
}

int32_t musicdev_mixervolume() { return music.open == 1 ? Mix_VolumeMusic(-1) : -1; }

// Sound effects ------------------------------------------------------------------

void fx_open() {
  if (fx_layer_open) return;
  // Does nothing if startaudio has opened the device already; the state check below covers a
  // failed open.
  musicdev_open();
  if (music.open != 1) return;
  Mix_AllocateChannels(SOUND_SLOTS);
  Mix_ChannelFinished(channel_finished_callback);
  fx_layer_open = true;
}

// After stopaudio has freed the samples the slots are empty, so this pass makes no mixer calls on
// the closed device.
void fx_close() {
  fx_freeall();
  fx_layer_open = false;
}

void fx_freeall() {
  if (!fx_layer_open) return;
  for (int32_t slot = 0; slot < SOUND_SLOTS; ++slot) fx_freeslot(slot);
}

// Takes an empty slot if there is one, else evicts an idle sample. The slot returned is empty but
// not yet marked used; LoadSound does that. Returns -1 when all eight are playing or paused.
int32_t fx_claimslot() {
  for (int32_t slot = 0; slot < SOUND_SLOTS; ++slot) {
    if (slots[static_cast<size_t>(slot)].used == 0) return slot;
  }
  for (int32_t step = 0; step < SOUND_SLOTS; ++step) {
    // Starts after the last evicted slot, so evictions go round the table: from 0, slot 1 is tried
    // first, and slot 2 at the next eviction.
    evict_position = (evict_position + 1) % SOUND_SLOTS;
    SoundSlot& s = slots[static_cast<size_t>(evict_position)];
    if (s.playing.load() == 0 && s.paused == 0) {
      fx_freeslot(evict_position);
      return evict_position;
    }
  }
  return -1;
}

// Resumes a paused effect, or starts one that is not playing. An effect already sounding is
// neither restarted nor layered over itself, and its loop setting stays.
void fx_start(int32_t n, int32_t loop, int32_t isslot) {
  if (!fx_layer_open) return;
  int32_t slot = isslot != 0 ? (slot_ok(n) ? n : -1) : fx_loadbynumber(n);
  if (slot < 0) return;
  SoundSlot& s = slots[static_cast<size_t>(slot)];
  if (s.chunk == nullptr) return;
  // A paused effect still has playing set, so after resuming it skips the start below and goes on
  // from where it was.
  if (s.paused != 0) {
    Mix_Resume(slot);
    s.paused = 0;
  }
  if (s.playing.load() == 0) {
    // Mark it playing first: a very short sample may finish (and clear the
    // flag on the audio thread) before Mix_PlayChannelTimed returns.
    s.playing.store(1);
    // A loop count of -1 repeats forever and 0 plays once; the last -1 sets no time limit. If the
    // channel cannot start, the flag must be cleared, or the slot would look busy and could not be
    // evicted.
    if (Mix_PlayChannelTimed(slot, s.chunk, loop != 0 ? -1 : 0, -1) == -1) s.playing.store(0);
  }
}

// Leaves playing at 1, so the paused slot is not evicted and fx_isplaying still answers 1.
void fx_pause(int32_t n, int32_t isslot) {
  if (!fx_layer_open) return;
  const int32_t slot = slot_for(n, isslot);
  if (slot < 0) return;
  SoundSlot& s = slots[static_cast<size_t>(slot)];
  if (s.playing.load() != 0 && s.paused == 0) {
    Mix_Pause(slot);
    s.paused = 1;
  }
}

void fx_halt(int32_t n, int32_t isslot) {
  if (!fx_layer_open) return;
  const int32_t slot = slot_for(n, isslot);
  if (slot < 0) return;
  SoundSlot& s = slots[static_cast<size_t>(slot)];
  if (s.playing.load() != 0) {
    Mix_HaltChannel(slot);
    s.playing.store(0);
    // Without this the next fx_start would try to resume a channel that has nothing left to
    // resume. The sample stays loaded.
    s.paused = 0;
  }
}

void fx_freeeffect(int32_t n) {
  for (int32_t slot = 0; slot < SOUND_SLOTS; ++slot) {
    const SoundSlot& s = slots[static_cast<size_t>(slot)];
    if (s.used != 0 && s.effect == n) fx_freeslot(slot);
  }
}

int32_t fx_isplaying(int32_t n, int32_t isslot) {
  const int32_t slot = slot_for(n, isslot);
  if (slot < 0) return 0;
  const SoundSlot& s = slots[static_cast<size_t>(slot)];
  return s.used != 0 ? s.playing.load() : 0;
}

int32_t fx_slotof(int32_t n) {
  for (int32_t slot = 0; slot < SOUND_SLOTS; ++slot) {
    const SoundSlot& s = slots[static_cast<size_t>(slot)];
    // The used test is needed because empty slots hold effect 0, which would otherwise match a
    // search for effect 0.
    if (s.used != 0 && s.effect == n) return slot;
  }
  return -1;
}

// Uses the loaded sample if there is one, so the file is read again only after the slot was freed
// or evicted. No hook or no file gives an empty name, which LoadSound turns into -1.
int32_t fx_loadbynumber(int32_t n) {
  const int32_t slot = fx_slotof(n);
  if (slot >= 0) return slot;
  const std::string file = sfx_file_hook != nullptr ? sfx_file_hook(n) : std::string();
  return LoadSound(file, n);
}

// Checks and decodes the file before claiming a slot, so a bad file does not evict a good sample.
int32_t LoadSound(const std::string& file, int32_t n) {
  if (!fx_layer_open || file.empty()) return -1;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return -1;
  const auto size = fs::file_size(file, ec);
  if (ec) return -1;
  if (static_cast<int64_t>(size) >= SOUND_FILE_LIMIT) {
    debuglogline("Sound effect file too large (>500k): " + file);
    return -1;
  }
  std::FILE* opened = fopen_regular(file, "rb");
  if (opened == nullptr) return -1;
  // With SDL_TRUE the stream closes the file itself; if no stream is made, the file is still ours
  // to close.
  SDL_RWops* stream = SDL_RWFromFP(opened, SDL_TRUE);
  if (stream == nullptr) {
    std::fclose(opened);
    return -1;
  }
  // The 1 makes the mixer close the stream, and the file with it, whether or not loading succeeds.
  Mix_Chunk* chunk = Mix_LoadWAV_RW(stream, 1);
  if (chunk == nullptr) {
    debuglogline("Could not load sound effect " + file + ": " + Mix_GetError());
    return -1;
  }
  const int32_t slot = fx_claimslot();
  if (slot < 0) {
    debuglogline("LoadSound(\"" + file + "\", " + std::to_string(n) + ") no more sound slots available");
    // No slot owns the chunk yet, so it has to be freed here.
    Mix_FreeChunk(chunk);
    return -1;
  }
  SoundSlot& s = slots[static_cast<size_t>(slot)];
  s.used = 1;
  s.effect = n;
  s.playing.store(0);
  s.paused = 0;
  s.chunk = chunk;
  return slot;
}

// Releases the sample and resets the slot. An empty or out-of-range slot is ignored, so freeing
// twice does no harm.
void fx_freeslot(int32_t slot) {
  if (!slot_ok(slot)) return;
  SoundSlot& s = slots[static_cast<size_t>(slot)];
  if (s.used == 0) return;
  // Freeing a sample halts the channel that plays it (the callback then
  // clears the playing flag as well).
  if (s.chunk != nullptr) Mix_FreeChunk(s.chunk);
  s.chunk = nullptr;
  s.paused = 0;
  s.playing.store(0);
  // Cleared after the sample is gone, so fx_claimslot sees the slot as empty only when it owns
  // nothing.
  s.used = 0;
  s.effect = 0;
}

// Runs on the audio thread, so it touches nothing but the atomic flag; mixer calls are not allowed
// in this callback.
void fx_channelfinished(int32_t channel) {
  if (slot_ok(channel)) slots[static_cast<size_t>(channel)].playing.store(0);
}

std::string fx_slottext(int32_t slot) {
  if (!slot_ok(slot)) return std::string();
  const SoundSlot& s = slots[static_cast<size_t>(slot)];
  char chunk[32] = "0";
  if (s.chunk != nullptr) std::snprintf(chunk, sizeof chunk, "%p", static_cast<const void*>(s.chunk));
  return std::to_string(s.used) + " " + std::to_string(s.effect) + " " + std::to_string(s.paused) + " " +
         std::to_string(s.playing.load()) + " " + std::to_string(s.reserved) + " " + chunk;
}

// Engine-level calls ----------------------------------------------------------------

void startaudio() {
  musicdev_open();
  fx_open();
}

void stopaudio() {
  // The samples are freed while the mixer is still open, then the device closes.
  fx_freeall();
  // Closing the device before fx_freeall would leave chunks to be freed without a mixer.
  musicdev_close();
  fx_close();
}

// An unrecognised type (0) is still passed on: the mixer tries to load the file, and a song that
// loads uses the non-MIDI volume.
void playsongfile(const std::string& file) { musicdev_play(file, songfiletype(file)); }
void haltsong() { musicdev_pause(); }
void continuesong() { musicdev_resume(); }
int32_t getsongvolume() { return musicdev_getvolume(); }
void setsongvolume(int32_t level) { musicdev_setvolume(level); }

void playeffect(int32_t n, int32_t loop) { fx_start(n, loop, 0); }
void stopeffect(int32_t n) { fx_halt(n, 0); }
void pauseeffect(int32_t n) { fx_pause(n, 0); }
void freeeffect(int32_t n) { fx_freeeffect(n); }
int32_t effectplaying(int32_t n) { return fx_isplaying(n, 0); }
void freeallsfx() { fx_freeall(); }

namespace {
// An integer in its usual decimal form: "0", "12", "-3"; not "012" or "+1".
bool is_plain_integer(std::string_view text) {
  // A lone minus sign is left empty here and refused by the next test.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return false;
  if (text.size() > 1 && text.front() == '0') return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
}  // namespace

// Judges by the name alone, apart from the folder check. A numeric extension marks an FM song, so
// game.12 is SONG_TUN while game.012 is unknown.
int32_t songfiletype(std::string_view file) {
  if (file.empty() || file.back() == '/' || file.back() == '\\') return SONG_NONE;
  std::error_code ec;
  if (fs::is_directory(fs::path(file), ec)) return SONG_NONE;
  // The extension of the last component only.
  std::string_view name = file;
  const size_t sep = name.find_last_of("/\\");
  // Without this a dot in a folder name would count: dir.5/song has no extension and is not an FM
  // song.
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  const size_t dot = name.rfind('.');
  const std::string extension =
      lower_case(dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1)));
  if (is_plain_integer(extension)) return SONG_TUN;
  static const struct {
    const char* extension;
    int32_t type;
  } kTypes[] = {{"tun", SONG_TUN}, {"mid", SONG_MIDI}, {"xm", SONG_XM},   {"it", SONG_IT}, {"wav", SONG_WAV},
                {"ogg", SONG_OGG}, {"mp3", SONG_MP3},  {"s3m", SONG_S3M}, {"mod", SONG_MOD}};
  for (const auto& known : kTypes) {
    if (extension == known.extension) return known.type;
  }
  debuglogline("unknown format: " + std::string(file) + " - " + extension);
  return SONG_NONE;
}

int32_t iswavfile(const fs::path& file) {
  std::string head;
  // Twelve bytes cover both marks, at offsets 0 and 8; the size between them is not checked. A
  // shorter file gives 0.
  if (!read_regular_file(file, 0, 12, head, "iswavfile") || head.size() < 12) return 0;
  return head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "WAVE") == 0 ? 1 : 0;
}
