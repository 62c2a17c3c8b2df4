// The browser's file kinds: the checks that reject a listed file, the info
// line of the file under the cursor, and the previews of songs and sounds.
#include "menus/browser/filekinds.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "engine/audio.h"
#include "engine/bmp.h"
#include "engine/files.h"
#include "engine/util.h"
#include "gamedata/lumps.h"
#include "gamedata/musiclookup.h"

namespace {

// Decides which listed files are acceptable for the browser's kind and what the cursor's file
// shows or plays. While the list is built, each candidate is checked once and is accepted, marked
// as rejected or dropped; text found then is kept in the entry. Later the describing function
// reads that text or looks into the file again, and starts a song or sound where the kind has
// previews. The sound slot in the BrowseState is the one resource held between calls, and it must
// be released before another sound is loaded and when browsing ends.
constexpr int32_t MUSIC_ANY = 255;
// The masks without MP3 decide what is previewed, the full ones what may be chosen. An MP3 can
// thus be accepted in the list and still get a note instead of playing.
constexpr int32_t MUSIC_NOT_MP3 = MUSIC_ANY & ~SONG_MP3;  // 239
constexpr int32_t SOUND_ANY = SONG_OGG | SONG_MP3 | SONG_WAV;  // 280
constexpr int32_t SOUND_NOT_MP3 = SONG_OGG | SONG_WAV;  // 264

// A length word of 2 bytes and 38 of text. The second record starts at byte 40 and its text at 42.
constexpr int32_t BROWSE_RECORD_BYTES = 40;
constexpr int32_t BROWSE_TEXT_MAX = 38;

// The first seven bytes of a master palette file: a memory-image header.
constexpr std::array<unsigned char, 7> MAS_SIGNATURE = {0xFD, 0x0D, 0x9E, 0x00, 0x00, 0x00, 0x06};
constexpr std::array<unsigned char, 7> MAS_SIGNATURE_HUEVANE = {0xFD, 0xD9, 0x9E, 0x00, 0x00, 0x07, 0x06};

// The first count bytes of a file; fewer when it is shorter or does not open.
std::string file_start(const std::string& path, size_t count) {
  std::string bytes;
  read_regular_file(fs::path(path), 0, static_cast<int64_t>(count), bytes, "");
  return bytes;
}

// A file shorter than the magic gives a shorter string, which compares unequal, so no separate
// length check is needed.
bool starts_with(const std::string& path, std::string_view magic) { return file_start(path, magic.size()) == magic; }

bool signature_is(const std::string& bytes, const std::array<unsigned char, 7>& signature) {
  // The size is compared first so that a short file is not read past its end. The cast matters
  // where char is signed: 0xFD would otherwise compare as -3 against 253.
  return bytes.size() == signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

enum class MasForm { Plain, Huevane, Invalid };

MasForm mas_form(const std::string& path) {
  const std::string bytes = file_start(path, MAS_SIGNATURE.size());
  if (signature_is(bytes, MAS_SIGNATURE)) return MasForm::Plain;
  if (signature_is(bytes, MAS_SIGNATURE_HUEVANE)) return MasForm::Huevane;
  return MasForm::Invalid;
}

bool is_mas(const std::string& name) { return lowercase(file_extension(name)) == "mas"; }
bool is_mp3(const std::string& name) { return lowercase(file_extension(name)) == "mp3"; }

// The entry stays in the list but can no longer be chosen; the reason becomes its info line for
// music and sound effects.
void reject(BrowseEntry& entry, const char* reason) {
  entry.kind = ENTRY_REJECTED;
  entry.about = reason;
}

// Kinds 2, 3 and 4 list only BMPs among the pictures; rejected unless fits.
bool check_bmp(const std::string& path, BrowseEntry& entry, bool (*fits)(const BmpHeaderInfo&)) {
  BmpHeaderInfo info;
  if (!readbmpinfo(path, info)) return false;
  if (!fits(info)) entry.kind = ENTRY_REJECTED;
  return true;
}

bool is_file_entry(const BrowseEntry& entry) { return entry.kind == ENTRY_FILE || entry.kind == ENTRY_REJECTED; }

// Does nothing without a slot, so it can be called repeatedly. Resetting the slot to -1 keeps it
// from being freed twice.
void stop_sound_preview(BrowseState& st) {
  if (st.previewslot < 0) return;
  fx_halt(st.previewslot, 1);
  fx_freeslot(st.previewslot);
  st.previewslot = -1;
}

}  // namespace

int32_t valid_music_file(const std::string& path, int32_t mask, bool mp3ready) {
  const int32_t type = songfiletype(path);
  // The extension is tested before the contents, so a file of an unwanted type is not opened for
  // its signature.
  if ((type & mask) == 0) return 0;
  switch (type) {
    case SONG_TUN: return starts_with(path, "TUNF") ? 1 : 0;
    case SONG_MIDI: return starts_with(path, "MThd") ? 1 : 0;
    case SONG_XM: return starts_with(path, "Extended Module: ") ? 1 : 0;
    case SONG_MP3: return mp3ready ? 1 : 0;
    // Types without a signature test here pass on their extension alone.
    default: return 1;
  }
}

int32_t valid_music_file(const std::string& path, int32_t mask) {
  return valid_music_file(path, mask, music_convert_ready());
}

std::string mp3_preview_note(bool mp3ready) {
  return mp3ready ? "Cannot preview MP3, try importing" : "madplay & oggenc required. See README";
}

std::string bmp_facts_line(const std::string& path) {
  BmpHeaderInfo info;
  if (!readbmpinfo(path, info)) return {};
  return std::to_string(info.width) + "*" + std::to_string(info.height) + " pixels, " +
         std::to_string(info.bitcount) + "-bit color";
}

BrowseText read_browse_text(const std::string& path) {
  BrowseText text;
  std::string bytes;
  // A failed read returns both texts empty, which leaves a game to be shown by its file name.
  if (!read_lump_range(resolve_path(fs::path(path)), 0, 2 * BROWSE_RECORD_BYTES, bytes)) return text;
  for (int32_t record = 0; record < 2; ++record) {
    const int64_t start = int64_t{record} * BROWSE_RECORD_BYTES;
    // Keeps a text inside its own record whatever the file says: a length of 50 becomes 38, so the
    // first text ends at byte 39, just before the second record.
    const int32_t length = keep_in_range(lump_word(bytes, start), 0, BROWSE_TEXT_MAX);
    // As many blanks as the length says, overwritten by what the file holds.
    std::string line(static_cast<size_t>(length), ' ');
    for (int32_t i = 0; i < length && start + 2 + i < static_cast<int64_t>(bytes.size()); ++i)
      line[static_cast<size_t>(i)] = bytes[static_cast<size_t>(start + 2 + i)];
    (record == 0 ? text.title : text.about) = line;
  }
  return text;
}

// Returns false to leave the file out and true to list it, possibly as rejected. The entry arrives
// as an accepted file with an empty caption.
bool check_browse_file(const BrowseState& st, BrowseEntry& entry) {
  const std::string path = st.folder + entry.filename;
  switch (st.kind) {
    case BROWSE_TUN_SONGS:
    case BROWSE_MUSIC:
      if (!valid_music_file(path, MUSIC_ANY, st.mp3ready)) reject(entry, "Not a valid music file");
      return true;
    case BROWSE_SOUND_EFFECTS:
      if (!valid_music_file(path, SOUND_ANY, st.mp3ready)) reject(entry, "Not a valid sound effect file");
      return true;
    case BROWSE_SMALL_PICTURES:
      return check_bmp(path, entry, [](const BmpHeaderInfo& info) {
        return info.bitcount == 4 && info.width <= 320 && info.height <= 200;
      });
    case BROWSE_SCREEN_PICTURES:
      return check_bmp(path, entry, [](const BmpHeaderInfo& info) {
        return (info.bitcount == 8 || info.bitcount == 24) && info.width == 320 && info.height == 200;
      });
    case BROWSE_MASTER_PALETTES:
      // Palette files in this form are not BMPs, so they must be sorted out here before the BMP
      // check drops them.
      if (is_mas(entry.filename)) {
        if (mas_form(path) == MasForm::Invalid) entry.kind = ENTRY_REJECTED;
        return true;
      }
      return check_bmp(path, entry, [](const BmpHeaderInfo& info) {
        // Any size will do at 8 bits, but a 24-bit picture must be 16 x 16, or 256 pixels.
        return info.bitcount == 8 || (info.bitcount == 24 && info.width == 16 && info.height == 16);
      });
    case BROWSE_GAMES: {
      // A game folder holds its browse.txt; an archive gives it up into the
      // scratch folder, where it is read and removed.
      std::string source = path + "/browse.txt";
      fs::path fetched;
      if (!fs::is_directory(fs::path(path))) {
        // Without a scratch folder an archive cannot be looked into; it is accepted and keeps its
        // file name as caption.
        if (st.scratchfolder.empty()) return true;
        fetched = fs::path(st.scratchfolder) / "browse.txt";
        // Clears away a leftover first, since an archive without a browse.txt would otherwise show
        // the previous game's title.
        killifexists(fetched);
        extractlumpsmatching(fs::path(path), "browse.txt", fs::path(st.scratchfolder));
        source = fetched.string();
      }
      if (filepresent(fs::path(source))) {
        const BrowseText text = read_browse_text(source);
        entry.caption = text.title;
        entry.about = text.about;
      }
      // Only the extracted copy is removed. For a game folder fetched is empty, so the folder's
      // own browse.txt stays.
      if (!fetched.empty()) killifexists(fetched);
      return true;
    }
    default: return true;
  }
}

// Needs a cursor inside the list, which describe_browse_entry checks beforehand. It is also called
// for folders and roots, hence the tests for a file entry before anything is played.
void describe_browse_file(BrowseState& st) {
  const BrowseEntry& entry = st.entries[static_cast<size_t>(st.cursor)];
  const std::string path = st.folder + entry.filename;
  switch (st.kind) {
    case BROWSE_TUN_SONGS:
      // Halting comes before the file test, so moving onto a folder also ends the song.
      haltsong();
      if (!is_file_entry(entry)) break;
      if (valid_music_file(path, SONG_TUN, st.mp3ready)) {
        playsongfile(path);
      } else {
        st.info = entry.filename + " is not a valid TUN file";
      }
      break;
    case BROWSE_SMALL_PICTURES:
    case BROWSE_SCREEN_PICTURES: st.info = bmp_facts_line(path); break;
    case BROWSE_MASTER_PALETTES: {
      if (!is_file_entry(entry)) break;
      if (is_mas(entry.filename)) {
        const MasForm form = mas_form(path);
        st.info = form == MasForm::Plain     ? "MAS format"
                  : form == MasForm::Huevane ? "MAS format (Huevane)"
                                             : "Not a valid MAS file";
        break;
      }
      BmpHeaderInfo info;
      if (!readbmpinfo(path, info)) break;
      // A 24-bit picture shows its size as well, because its size decides whether it is accepted;
      // otherwise the depth is enough.
      st.info = info.bitcount == 24 ? bmp_facts_line(path) : std::to_string(info.bitcount) + "-bit color BMP";
      break;
    }
    case BROWSE_MUSIC:
      haltsong();
      st.info = entry.about;
      // MP3 is not in this mask, so even an accepted one falls through to the note.
      if (valid_music_file(path, MUSIC_NOT_MP3, st.mp3ready)) {
        if (is_file_entry(entry)) playsongfile(path);
      } else if (is_mp3(entry.filename)) {
        st.info = mp3_preview_note(st.mp3ready);
      }
      break;
    case BROWSE_SOUND_EFFECTS:
      st.info = entry.about;
      // The old sound has to go first: loading the next one overwrites previewslot, and the
      // earlier slot could then no longer be freed.
      stop_sound_preview(st);
      if (valid_music_file(path, SOUND_NOT_MP3, st.mp3ready)) {
        if (!is_file_entry(entry)) break;
        st.previewslot = LoadSound(path, -1);
        // A negative slot means that nothing was loaded, so nothing is started and there is
        // nothing to free later.
        if (st.previewslot >= 0) fx_start(st.previewslot, 0, 1);
      } else if (is_mp3(entry.filename)) {
        st.info = mp3_preview_note(st.mp3ready);
      }
      break;
    case BROWSE_GAMES: st.info = entry.about; break;
    default: break;
  }
}

// Suits every kind: the song is halted regardless, and the sound only if a slot is held.
void stop_browse_previews(BrowseState& st) {
  haltsong();
  stop_sound_preview(st);
}
