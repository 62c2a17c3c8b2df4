/*
 * Converts text boxes between the packed records of the say lump and the TextBox structure.
 * Loading reads the stored bytes into a zeroed word buffer and unpacks them with clamps taken from
 * gen, so gen must hold the game's counts by then. Saving packs the box into such a buffer and
 * writes it back without clamping. The stored record may be shorter or longer than the current
 * one, so the buffer fits the larger of the two while file access keeps to the stored size.
 */
#include "gamedata/textboxes.h"

#include <algorithm>
#include <vector>

#include "engine/debuglog.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/recordwords.h"

namespace {

// The clamp of the loader: the lower bound first, then the upper, so the upper
// bound wins for a game whose count is below the lower bound.
int32_t clamp_word(int32_t v, int32_t lo, int32_t hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// Words of the condition block, in the order the record stores them.
enum ConditionWord : int32_t {
  // CONDITION_WORDS comes out as 21, the number of words before it. Inserting or moving a name
  // shifts the place of every later word in the record.
  CW_INSTEAD_TAG, CW_INSTEAD, CW_SETTAG_TAG, CW_SETTAG1, CW_SETTAG2, CW_BATTLE_TAG, CW_BATTLE,
  CW_SHOP_TAG, CW_SHOP, CW_HERO_TAG, CW_HERO_ADDREM, CW_AFTER_TAG, CW_AFTER, CW_MONEY_TAG, CW_MONEY,
  CW_DOOR_TAG, CW_DOOR, CW_ITEM_TAG, CW_ITEM, CW_HERO_SWAP, CW_HERO_LOCK, CONDITION_WORDS
};

// The block starts at odd byte 305, so a condition straddles two buffer words and is put together
// from two bytes, low byte first. Word 1 lies at bytes 307 and 308; 0xFE and 0xFF there give
// 0xFFFE, which the casts turn into -2.
int32_t condition_word(std::span<const int32_t> words, int32_t k) {
  const int32_t b = TBB_CONDITIONS + 2 * k;
  return static_cast<int16_t>(static_cast<uint16_t>(word_array_byte(words, b) | (word_array_byte(words, b + 1) << 8)));
}

void set_condition_word(std::span<int32_t> words, int32_t k, int32_t value) {
  const int32_t b = TBB_CONDITIONS + 2 * k;
  set_word_array_byte(words, b, value & 0xFF);
  set_word_array_byte(words, b + 1, (value >> 8) & 0xFF);
}

// NUL bytes at the end are padding and are dropped, while a NUL between other characters stays in
// the text. A negative length gives an empty string.
std::string bytes_text(std::span<const int32_t> words, int32_t at, int32_t length) {
  std::string text;
  text.reserve(static_cast<size_t>(std::max(length, 0)));
  for (int32_t b = 0; b < length; ++b) text += static_cast<char>(word_array_byte(words, at + b));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Short text is padded with NUL and long text is cut at length. Text that fills the field has no
// terminator, so readers must go by the field length.
void put_bytes_text(std::span<int32_t> words, int32_t at, int32_t length, const std::string& text) {
  for (int32_t b = 0; b < length; ++b) {
    const int32_t code = b < static_cast<int32_t>(text.size()) ? static_cast<unsigned char>(text[b]) : 0;
    set_word_array_byte(words, at + b, code);
  }
}

int32_t word_or_zero(std::span<const int32_t> words, int32_t k) {
  return k >= 0 && static_cast<size_t>(k) < words.size() ? words[static_cast<size_t>(k)] : 0;
}

int32_t truth(int32_t flags, int32_t bit) { return (flags & bit) != 0 ? -1 : 0; }

// The byte size of one stored box, and the words a box buffer holds (at least
// a whole current record, so every field has a place).
int32_t stored_box_bytes() { return std::max(record_bytes_stored(RS_TEXTBOX), 0); }
// The stored size is rounded up to whole words so that an odd last byte has a place: 411 bytes ask
// for 206 words.
size_t box_buffer_words() {
  return static_cast<size_t>(std::max({record_words_alloc(RS_TEXTBOX), TEXTBOX_RECORD_BYTES / 2,
                                       (stored_box_bytes() + 1) / 2}));
}

// The gen word is the last valid number, not a count, so a value of -1 makes even box 0 invalid.
bool box_number_ok(int32_t n) { return n >= 0 && n <= gen[GEN_LAST_TEXTBOX]; }

}  // namespace

// The limits are those gen holds at the time of the call. A box loaded and saved again therefore
// stores the clamped values, not the ones first read.
void textbox_from_words(std::span<const int32_t> words, TextBox& box) {
  box = TextBox{};
  for (int32_t line = 0; line < TEXTBOX_LINES; ++line) {
    box.text[line] = bytes_text(words, line * TEXTBOX_LINE_BYTES, TEXTBOX_LINE_BYTES);
  }
  auto cond = [&](int32_t k) { return clamp_word(condition_word(words, k), -999, 999); };
  const int32_t lastbox = gen[GEN_LAST_TEXTBOX];
  // The item field is the item number plus 1, negative for taking, so a last item of 254 allows
  // -255..255.
  const int32_t lastitem1 = gen[GEN_LAST_ITEM] + 1;
  box.instead_tag = cond(CW_INSTEAD_TAG);
  // Negative values are script numbers and pass down to -32767; only the upper side is tied to the
  // last box.
  box.instead = clamp_word(condition_word(words, CW_INSTEAD), -32767, lastbox);
  box.settag_tag = cond(CW_SETTAG_TAG);
  box.settag1 = cond(CW_SETTAG1);
  box.settag2 = cond(CW_SETTAG2);
  box.battle_tag = cond(CW_BATTLE_TAG);
  box.battle = clamp_word(condition_word(words, CW_BATTLE), 0, gen[GEN_LAST_FORMATION]);
  box.shop_tag = cond(CW_SHOP_TAG);
  box.shop = clamp_word(condition_word(words, CW_SHOP), -32000, gen[GEN_LAST_SHOP] + 1);
  box.hero_tag = cond(CW_HERO_TAG);
  box.hero_addrem = clamp_word(condition_word(words, CW_HERO_ADDREM), -99, 99);
  box.hero_swap = clamp_word(condition_word(words, CW_HERO_SWAP), -99, 99);
  box.hero_lock = clamp_word(condition_word(words, CW_HERO_LOCK), -99, 99);
  box.after_tag = cond(CW_AFTER_TAG);
  box.after = clamp_word(condition_word(words, CW_AFTER), -32767, lastbox);
  box.money_tag = cond(CW_MONEY_TAG);
  box.money = clamp_word(condition_word(words, CW_MONEY), -32000, 32000);
  box.door_tag = cond(CW_DOOR_TAG);
  box.door = clamp_word(condition_word(words, CW_DOOR), 0, 199);
  box.item_tag = cond(CW_ITEM_TAG);
  box.item = clamp_word(condition_word(words, CW_ITEM), -lastitem1, lastitem1);
  box.menu_tag = clamp_word(word_or_zero(words, TBW_MENU_CONDITION), -999, 999);
  box.menu = clamp_word(word_or_zero(words, TBW_MENU), 0, gen[GEN_LAST_MENU]);
  const int32_t flags = word_array_byte(words, TBB_FLAGS);
  box.choice_enabled = truth(flags, TBFLAG_CHOICE);
  box.no_box = truth(flags, TBFLAG_NO_BOX);
  box.opaque = truth(flags, TBFLAG_OPAQUE);
  box.restore_music = truth(flags, TBFLAG_RESTORE_MUSIC);
  box.portrait_box = truth(flags, TBFLAG_PORTRAIT_BOX);
  box.choice[0] = bytes_text(words, TBB_CHOICE0, TEXTBOX_CHOICE_BYTES);
  box.choice[1] = bytes_text(words, TBB_CHOICE1, TEXTBOX_CHOICE_BYTES);
  // The first choice's 15 bytes from 349 end at 363, so its tag is at byte 364, which is word 182;
  // likewise 367 + 15 = 382 is word 191. These tags and the fields below are taken as stored,
  // without a clamp.
  box.choice_tag[0] = word_or_zero(words, TBW_CHOICE0_TAG);
  box.choice_tag[1] = word_or_zero(words, TBW_CHOICE1_TAG);
  box.vertical_offset = word_or_zero(words, TBW_VERTICAL);
  box.shrink = word_or_zero(words, TBW_SHRINK);
  box.textcolor = word_or_zero(words, TBW_TEXT_COLOR);
  box.boxstyle = word_or_zero(words, TBW_BOX_STYLE);
  box.backdrop = word_or_zero(words, TBW_BACKDROP);
  box.music = word_or_zero(words, TBW_MUSIC);
  box.portrait_type = word_or_zero(words, TBW_PORTRAIT_KIND);
  box.portrait_id = word_or_zero(words, TBW_PORTRAIT_PIC);
  box.portrait_pal = word_or_zero(words, TBW_PORTRAIT_PAL);
  box.portrait_pos_x = word_or_zero(words, TBW_PORTRAIT_X);
  box.portrait_pos_y = word_or_zero(words, TBW_PORTRAIT_Y);
}

void textbox_to_words(const TextBox& box, std::span<int32_t> words) {
  std::fill(words.begin(), words.end(), 0);
  // The direct writes below reach word 204, so a span of fewer than 205 words is left all zero
  // instead of being packed in part.
  if (words.size() < static_cast<size_t>(TEXTBOX_RECORD_BYTES / 2)) return;
  for (int32_t line = 0; line < TEXTBOX_LINES; ++line) {
    put_bytes_text(words, line * TEXTBOX_LINE_BYTES, TEXTBOX_LINE_BYTES, box.text[line]);
  }
  // The position in this array is the position in the record, so the order must follow
  // ConditionWord, with hero_swap and hero_lock last.
  const int32_t conditions[CONDITION_WORDS] = {
      box.instead_tag, box.instead,   box.settag_tag, box.settag1,     box.settag2,  box.battle_tag, box.battle,
      box.shop_tag,    box.shop,      box.hero_tag,   box.hero_addrem, box.after_tag, box.after,     box.money_tag,
      box.money,       box.door_tag,  box.door,       box.item_tag,    box.item,     box.hero_swap,  box.hero_lock,
  };
  for (int32_t k = 0; k < CONDITION_WORDS; ++k) set_condition_word(words, k, conditions[k]);
  int32_t flags = 0;
  if (box.choice_enabled != 0) flags |= TBFLAG_CHOICE;
  if (box.no_box != 0) flags |= TBFLAG_NO_BOX;
  if (box.opaque != 0) flags |= TBFLAG_OPAQUE;
  if (box.restore_music != 0) flags |= TBFLAG_RESTORE_MUSIC;
  if (box.portrait_box != 0) flags |= TBFLAG_PORTRAIT_BOX;
  set_word_array_byte(words, TBB_FLAGS, flags);
  put_bytes_text(words, TBB_CHOICE0, TEXTBOX_CHOICE_BYTES, box.choice[0]);
  put_bytes_text(words, TBB_CHOICE1, TEXTBOX_CHOICE_BYTES, box.choice[1]);
  words[TBW_CHOICE0_TAG] = box.choice_tag[0];
  words[TBW_CHOICE1_TAG] = box.choice_tag[1];
  words[TBW_MENU_CONDITION] = box.menu_tag;
  words[TBW_VERTICAL] = box.vertical_offset;
  words[TBW_SHRINK] = box.shrink;
  words[TBW_TEXT_COLOR] = box.textcolor;
  words[TBW_BOX_STYLE] = box.boxstyle;
  words[TBW_BACKDROP] = box.backdrop;
  words[TBW_MUSIC] = box.music;
  words[TBW_MENU] = box.menu;
  words[TBW_PORTRAIT_KIND] = box.portrait_type;
  words[TBW_PORTRAIT_PIC] = box.portrait_id;
  words[TBW_PORTRAIT_PAL] = box.portrait_pal;
  words[TBW_PORTRAIT_X] = box.portrait_pos_x;
  words[TBW_PORTRAIT_Y] = box.portrait_pos_y;
}

void LoadTextBox(TextBox& box, int32_t n) {
  if (!box_number_ok(n)) {
    debuglogline("LoadTextBox: invalid record: " + std::to_string(n));
    if (n == 0 || !box_number_ok(0)) return;
    n = 0;
  }
  // Only the box's own stored bytes are read; a shorter old record leaves the
  // rest of the buffer zero, and the next box's bytes are never taken.
  const int32_t stored = stored_box_bytes();
  std::vector<int32_t> words(box_buffer_words(), 0);
  read_words_at(game_lump("say"), static_cast<int64_t>(n) * stored,
                std::span<int32_t>(words).first(static_cast<size_t>(stored / 2)));
  // The word read leaves one byte over when the stored size is odd: for 411 bytes it covers bytes
  // 0 to 409, and byte 410 is fetched here. Only the low 8 bits are kept, because the upper half
  // belongs to the next box.
  if (stored % 2 == 1) {
    std::array<int32_t, 1> last{};
    read_words_at(game_lump("say"), static_cast<int64_t>(n) * stored + stored - 1, last);
    set_word_array_byte(words, stored - 1, last[0] & 0xFF);
  }
  textbox_from_words(words, box);
}

void SaveTextBox(const TextBox& box, int32_t n) {
  if (!box_number_ok(n)) {
    debuglogline("SaveTextBox: invalid record: " + std::to_string(n));
    return;
  }
  // The box is packed as a whole current record and cut to the stored size by the write. Fields
  // past the end of a shorter record are not saved, and whole words of a longer record after byte
  // 410 become 0.
  const int32_t stored = stored_box_bytes();
  std::vector<int32_t> words(box_buffer_words(), 0);
  textbox_to_words(box, words);
  // Only the box's own stored record is written: whole words, so an odd stored
  // size leaves its last byte as it was rather than touching the next box.
  write_words_at(game_lump("say"), static_cast<int64_t>(n) * stored,
                 std::span<const int32_t>(words).first(static_cast<size_t>(stored / 2)));
}

void BlankTextBox(TextBox& box) {
  box = TextBox{};
  box.shrink = -1;
  box.portrait_pal = -1;
}
