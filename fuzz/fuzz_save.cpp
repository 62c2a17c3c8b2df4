// The saved-game reader on arbitrary bytes: the input is one save slot (cut
// short or padded with zeros to a whole slot), loaded into a small game, and
// also read as a whole save file through the slot operations. Nothing may
// crash, hang, index past a record or write outside the fuzz folder.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/textboxes.h"
#include "state/party.h"
#include "state/savegame.h"

namespace {

void set_up_game(const fs::path& folder) {
  static bool done = false;
  workfolder = folder;
  lumpprefix = (folder / "fuzz").string();
  tempfolder = folder;
  if (done) return;
  done = true;
  std::fill(std::begin(gen), std::end(gen), 0);
  gen[GEN_LAST_HERO] = 5;
  gen[GEN_LAST_ITEM] = 20;
  gen[GEN_LAST_TEXTBOX] = 3;
  write_general_data_lump(game_lump("gen"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& folder = fuzzsupport::workfolder();
  set_up_game(folder);

  // The input as the first bytes of a slot; the rest of the slot is zero. An
  // input of a whole slot or more is slot 0 of the save file below, which
  // loads the same bytes, so it is not loaded twice.
  if (size < static_cast<size_t>(SAVE_SLOT_BYTES)) {
    static std::vector<uint8_t> slot;  // kept from input to input: no new 60,000 bytes each time
    slot.assign(data, data + size);
    slot.resize(SAVE_SLOT_BYTES, 0);
    load_save_slot_bytes(slot, stats);
    load_save_slot_bytes(std::span<const uint8_t>(data, size), stats);
  }

  // The input as a whole save file.
  savepath = fuzzsupport::write_input("fuzz.sav", data, size);
  readsaveslot(0, stats);
  readsaveslot(1, stats);
  const int32_t picked = size > 0 ? data[0] % 40 - 4 : 0;  // sometimes outside 0..32
  saveslotversion(picked);
  countsavedslots(savepath);
  readsavedglobals(picked, 0, 1024);

  // The same bytes as a text-box record.
  std::vector<int32_t> words(TEXTBOX_RECORD_BYTES / 2, 0);
  for (size_t i = 0; i < words.size() && 2 * i + 1 < size; ++i) {
    words[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
  }
  TextBox box;
  textbox_from_words(words, box);
  return 0;
}
