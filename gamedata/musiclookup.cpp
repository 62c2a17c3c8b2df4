// Songs and sound effects by number.
#include "gamedata/musiclookup.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "engine/audio.h"
#include "engine/debuglog.h"
#include "engine/fmmidi.h"
#include "engine/files.h"
#include "gamedata/lumps.h"

namespace {

bool file_exists(const fs::path& file) {
  std::error_code ec;
  return !file.empty() && fs::is_regular_file(file, ec);
}

// The first existing workfolder/<stem><n><ext> of the extensions, in order.
fs::path first_numbered_file(std::string_view stem, int32_t n, std::initializer_list<const char*> extensions) {
  if (n < 0) return {};
  for (const char* extension : extensions) {
    fs::path file = work_lump(std::string(stem) + std::to_string(n) + extension);
    if (file_exists(file)) return file;
  }
  return {};
}

// The name held in record n of a song or effect name lump: a length word and
// up to 30 characters, one byte each.
std::string name_record(std::string_view lump, int32_t sizeid, int32_t n, std::string_view caller) {
  constexpr int32_t kNameMax = 30;
  const int32_t recordbytes = record_bytes_now(sizeid);
  const fs::path file = work_lump(lump);
  std::string bytes;
  if (n < 0 || recordbytes < 2 || !read_lump_range(file, int64_t{n} * recordbytes, recordbytes, bytes) ||
      bytes.size() < 2) {
    debuglogline(std::string(caller) + ": no record " + std::to_string(n) + " in " + std::string(lump));
    return "";
  }
  const int32_t length = std::clamp(lump_word(bytes, 0), 0, std::min<int32_t>(kNameMax, recordbytes - 2));
  return bytes.substr(2, static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(bytes.size()) - 2)));
}

// A support program, looked for in the current folder only.
bool support_program_present(std::string_view name) {
  const std::string base(name);
  for (const std::string& candidate : {"support/" + base, "support/" + base + ".exe", base, base + ".exe"}) {
    if (file_exists(fs::path(candidate))) return true;
  }
  return false;
}

std::string sfx_file_for_audio(int32_t n) { return locate_sfx_file(n); }
fs::path tempfolder_for_audio() { return tempfolder; }

}  // namespace

fs::path locate_song_file(int32_t n) {
  if (n < 0) return {};
  fs::path file = first_numbered_file("song", n, {".mp3", ".ogg", ".mod", ".xm", ".s3m", ".it", ".mid", ".tun"});
  if (!file.empty()) return file;
  // A song of the engine's own FM format stored as a lump under its number.
  file = game_lump(std::to_string(n));
  return file_exists(file) ? file : fs::path();
}

void play_song_by_number(int32_t n) {
  const fs::path file = locate_song_file(n);
  if (!file.empty()) playsongfile(file.string());
}

std::string locate_sfx_file(int32_t n) {
  return first_numbered_file("sfx", n, {".ogg", ".mp3", ".wav"}).string();
}

std::string song_title(int32_t n, int32_t withnumber) {
  if (n == -1) return "-none-";
  std::string name = name_record("songdata.bin", RS_SONGDATA, n, "song_title");
  return withnumber != 0 ? std::to_string(n) + " " + name : name;
}

std::string sfx_title(int32_t n) { return name_record("sfxdata.bin", RS_SFXDATA, n, "sfx_title"); }

bool music_convert_ready() {
  static const bool have_decoder = support_program_present("madplay");
  static const bool have_encoder = support_program_present("oggenc") || support_program_present("oggenc2");
  return have_decoder && have_encoder;
}

void install_music_lookup_hooks() {
  set_sfx_file_hook(sfx_file_for_audio);
  set_song_tempfolder_hook(tempfolder_for_audio);
  set_song_convert_hook(convertfmsong);
}
