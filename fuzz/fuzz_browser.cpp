// The browser's checks on arbitrary bytes: the same bytes as a game's
// browse.txt, a game archive, a TUN, MIDI and XM song, a master palette and a
// BMP, listed and described by a kind of browser that the first byte chooses
// (one kind an input, so each input is cheap and every kind stays in reach;
// the input goes into the files that kind reads). Nothing may crash, read
// past a file's end or leave a fetched browse.txt behind.

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "engine/files.h"
#include "fuzz/fuzz_support.h"
#include "menus/browser/browser.h"

namespace {

constexpr uint32_t kinds_bits(std::initializer_list<int32_t> kinds) {
  uint32_t bits = 0;
  for (const int32_t kind : kinds) bits |= 1u << kind;
  return bits;
}

// The files of the listed folder, each with the kinds that look inside it
// (browse.txt is read for every input, below). All of them are there for
// every kind, so each kind lists the same folder, but a file is rewritten
// only for the kinds that read it: the others never see what it holds. The
// picture kinds list every file and read each one's header; the TUN song
// kind lists every file too but reads only those with a song's extension.
struct InputFile {
  const char* name;
  uint32_t readby;
};
constexpr uint32_t EVERY_KIND = ~0u;
constexpr uint32_t PICTURE_KINDS = kinds_bits({BROWSE_SMALL_PICTURES, BROWSE_SCREEN_PICTURES});
constexpr uint32_t SONG_READERS = PICTURE_KINDS | kinds_bits({BROWSE_TUN_SONGS, BROWSE_MUSIC});
constexpr InputFile INPUT_FILES[] = {
    {"game.rpgdir/browse.txt", EVERY_KIND},
    {"game.rpg", PICTURE_KINDS | kinds_bits({BROWSE_GAMES})},
    {"song.tun", SONG_READERS},
    {"song.mid", SONG_READERS},
    {"song.xm", SONG_READERS},
    {"pal.mas", PICTURE_KINDS | kinds_bits({BROWSE_MASTER_PALETTES})},
    {"pic.bmp", PICTURE_KINDS | kinds_bits({BROWSE_MASTER_PALETTES})},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t kinds = BROWSE_GAMES - BROWSE_TUN_SONGS + 1;
  const int32_t kind = BROWSE_TUN_SONGS + data[0] % kinds;
  ++data;
  --size;
  const fs::path& folder = fuzzsupport::workfolder();
  static const std::string files = (folder / "files").string();
  static const std::string scratch = (folder / "scratch").string();
  static const bool made = [&] {
    fs::create_directories(fs::path(files) / "game.rpgdir");
    for (const InputFile& file : INPUT_FILES) fuzzsupport::write_input(std::string("files/") + file.name, data, 0);
    return fs::create_directories(scratch);
  }();
  (void)made;
  for (const InputFile& file : INPUT_FILES) {
    if (file.readby & (1u << kind)) fuzzsupport::write_input(std::string("files/") + file.name, data, size);
  }

  const BrowseText text = read_browse_text(files + "/game.rpgdir/browse.txt");
  if (text.title.size() > 38 || text.about.size() > 38) std::abort();

  BrowseState st;
  st.kind = kind;
  st.built = false;  // nothing drawn: no screen here
  st.mask = kind == BROWSE_GAMES ? "*.rpg" : "*.*";
  st.scratchfolder = scratch;
  st.folder = files + "/";
  build_browse_list(st);
  for (st.cursor = 0; st.cursor <= st.last(); ++st.cursor) describe_browse_entry(st);
  stop_browse_previews(st);
  // Only the game browser fetches anything into the scratch folder.
  if (kind == BROWSE_GAMES && !fs::is_empty(scratch)) std::abort();
  return 0;
}
