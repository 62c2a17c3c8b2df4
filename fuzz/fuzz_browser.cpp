// The browser's checks on arbitrary bytes: the same bytes as a game's
// browse.txt, a game archive, a TUN, MIDI and XM song, a master palette and a
// BMP, listed and described by a kind of browser that the first byte chooses
// (one kind an input, so each input is cheap and every kind stays in reach).
// Nothing may crash, read past a file's end or leave a fetched browse.txt
// behind.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/files.h"
#include "fuzz/fuzz_support.h"
#include "menus/browser/browser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t kinds = BROWSE_GAMES - BROWSE_TUN_SONGS + 1;
  const int32_t kind = BROWSE_TUN_SONGS + data[0] % kinds;
  ++data;
  --size;
  const fs::path& folder = fuzzsupport::workfolder();
  const fs::path files = folder / "files";
  const fs::path scratch = folder / "scratch";
  static const bool made = [&] {
    fs::create_directories(files / "game.rpgdir");
    return fs::create_directories(scratch);
  }();
  (void)made;
  for (const char* name : {"game.rpgdir/browse.txt", "game.rpg", "song.tun", "song.mid", "song.xm", "pal.mas",
                           "pic.bmp"})
    fuzzsupport::write_input(std::string("files/") + name, data, size);

  const BrowseText text = read_browse_text((files / "game.rpgdir" / "browse.txt").string());
  if (text.title.size() > 38 || text.about.size() > 38) std::abort();

  BrowseState st;
  st.kind = kind;
  st.built = false;  // nothing drawn: no screen here
  st.mask = kind == BROWSE_GAMES ? "*.rpg" : "*.*";
  st.scratchfolder = scratch.string();
  st.folder = files.string() + "/";
  build_browse_list(st);
  for (st.cursor = 0; st.cursor <= st.last(); ++st.cursor) describe_browse_entry(st);
  stop_browse_previews(st);
  if (!fs::is_empty(scratch)) std::abort();
  return 0;
}
