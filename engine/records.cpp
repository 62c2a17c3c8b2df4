// Record files of signed 16-bit little-endian words, the record-set transfer,
// bit arrays, memory-image files, words and counted strings at file positions,
// and texts kept in integer arrays.

#include "engine/records.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/video.h"

int32_t scratchbuf[SCRATCHBUF_WORDS];

namespace {

FileHandle open_file(const fs::path& name, const char* mode) { return open_file_handle(name, mode); }

// Opens for reading and writing, creating the file when it is missing and
// keeping it when it exists.
FileHandle open_update(const fs::path& name) {
  // A result of -1 means yes here. Mode r+b neither truncates nor creates, so the file must exist
  // by the time canwritefile has agreed.
  if (canwritefile(name) != -1) return nullptr;
  return open_file(resolve_path(name), "r+b");
}

// Takes the low 16 bits as a signed word: 0xFFFF gives -1 and 0x8000 gives -32768. Higher bits are
// dropped.
int32_t sign16(uint32_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFF)); }

std::string num(int64_t n) { return std::to_string(n); }

int64_t upper_bound_of(size_t size) { return static_cast<int64_t>(size) - 1; }

// The length of an open file, with the position kept.
int64_t file_length(std::FILE* f) {
  const off_t here = ftello(f);
  if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(f);
  fseeko(f, here, SEEK_SET);
  return end;
}

bool seek_to(std::FILE* f, int64_t offset) { return offset >= 0 && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0; }

// Positions of the word and byte routines are 1-based; -1 is the current
// position. Returns false for any other position.
bool seek_position(std::FILE* f, int32_t pos, const char* who) {
  // Position 1 is file offset 0. With -1 no seek is made, so on a stream open for both reading and
  // writing the caller must position it before changing from one to the other.
  if (pos == -1) return true;
  if (pos < 1) {
    debuglogline(std::string(who) + ": bad file position " + num(pos));
    return false;
  }
  return seek_to(f, int64_t{pos} - 1);
}

// Low byte first, whatever the machine: -2 gives the bytes FE FF. Bits above the low 16 are lost.
void put_word(std::string& bytes, int32_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Reads up to count bytes at the current position; bytes past the end read 0.
std::vector<uint8_t> read_padded(std::FILE* f, size_t count) {
  std::vector<uint8_t> bytes(count, 0);
  if (count > 0) {
    const size_t got = std::fread(bytes.data(), 1, count, f);
    (void)got;
  }
  return bytes;
}

// The record-set buffer: one process-wide target.
struct RecordSetTarget {
  // Not owned: the array must stay alive until setrecordbuffer names another target.
  std::span<int32_t> array;
  // In bytes, and also the spacing of records in the file. While it is 0, loading and storing do
  // nothing.
  int32_t size = 0;
  int32_t page = -1;
};
RecordSetTarget recordset;

// The rows of the current page from row on, as they are laid out in a file.
std::span<uint8_t> page_bytes(int32_t row, const char* who) {
  // Goes by currentpage, not by the page number kept in recordset. An empty span makes the copy in
  // the callers move no bytes.
  VideoPage* page = page_at(currentpage);
  if (!page) return {};
  if (row < 0 || row >= PAGE_HEIGHT) {
    debuglogline(std::string(who) + ": page row " + num(row) + " is off the page");
    return {};
  }
  return std::span<uint8_t>(page->pixels).subspan(static_cast<size_t>(row) * PAGE_WIDTH);
}

// Whether index names an element of the array.
bool element_ok(std::span<const int32_t> array, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(array.size());
}

void log_text_index(const char* who, int64_t index, size_t size) {
  debuglogline(std::string(who) + ": element " + num(index) + " is outside the array 0.." +
               num(upper_bound_of(size)));
}

}  // namespace

// Records ---------------------------------------------------------------------

int32_t loadrecord(std::span<int32_t> array, std::FILE* file, int32_t n, int32_t index) {
  // Gives 1 only when the whole record was read; on 0 the array is unchanged. Records are numbered
  // from 0 and n words long: with n = 40, record 3 starts at byte 240. Index -1 reads on from the
  // current position.
  if (n <= 0 || !file) return 0;
  if (index < -1) {
    debuglogline("loadrecord: bad record number " + num(index));
    return 0;
  }
  // An array that is too small is only logged: the full record is still read, which keeps the file
  // position right for the next one, and the array takes what fits.
  if (upper_bound_of(array.size()) < n - 1) {
    debuglogline("loadrecord: " + num(n) + " ints will not fit in " + num(static_cast<int64_t>(array.size())) +
                 " element array");
  }
  const int64_t bytes = int64_t{n} * 2;
  if (index != -1 && !seek_to(file, int64_t{index} * bytes)) return 0;
  const int64_t here = ftello(file);
  const int64_t length = file_length(file);
  if (here < 0 || length < 0 || here + bytes > length) return 0;
  std::vector<uint8_t> words(static_cast<size_t>(bytes));
  if (std::fread(words.data(), 1, words.size(), file) != words.size()) return 0;
  const size_t fill = std::min(array.size(), static_cast<size_t>(n));
  for (size_t i = 0; i < fill; ++i) array[i] = sign16(words[2 * i] | (uint32_t{words[2 * i + 1]} << 8));
  return 1;
}

// The array is cleared when the number is bad or the file cannot be opened, but a record past the
// end of the file leaves it as it was, so the return value has to be tested.
int32_t loadrecordfrom(std::span<int32_t> array, const fs::path& filename, int32_t n, int32_t index) {
  const size_t fill = n > 0 ? std::min(array.size(), static_cast<size_t>(n)) : 0;
  // A record number from game data must never mean "the current position".
  if (index < 0) {
    debuglogline("loadrecordfrom: bad record number " + num(index) + " for " + filename.string());
    std::fill_n(array.begin(), fill, 0);
    return 0;
  }
  FileHandle file = open_file(resolve_path(filename), "rb");
  if (!file) {
    debuglogline("File not found loading record " + num(index) + " from " + filename.string());
    std::fill_n(array.begin(), fill, 0);
    return 0;
  }
  return loadrecord(array, file.get(), n, index);
}

// Writes n words whatever the array's size, so records keep their length and the next one its
// place. A record beyond the end makes the file longer.
void putrecord(std::span<const int32_t> array, std::FILE* file, int32_t n, int32_t index) {
  if (n <= 0 || !file) return;
  if (index < -1) {
    debuglogline("putrecord: bad record number " + num(index));
    return;
  }
  if (upper_bound_of(array.size()) < n - 1) {
    debuglogline("putrecord: " + num(n) + " ints do not fit in " + num(static_cast<int64_t>(array.size())) +
                 " element array; the rest are written as 0");
  }
  const int64_t bytes = int64_t{n} * 2;
  if (index != -1 && !seek_to(file, int64_t{index} * bytes)) return;
  std::string words;
  words.reserve(static_cast<size_t>(bytes));
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) put_word(words, i < array.size() ? array[i] : 0);
  std::fwrite(words.data(), 1, words.size(), file);
}

// Refuses -1 too, which putrecord would take as the current position, here the start of a newly
// opened file.
void putrecordto(std::span<const int32_t> array, const fs::path& filename, int32_t n, int32_t index) {
  if (index < 0) {
    debuglogline("putrecordto: bad record number " + num(index) + " for " + filename.string());
    return;
  }
  FileHandle file = open_update(filename);
  if (!file) return;
  putrecord(array, file.get(), n, index);
}

// Sets where loadrecordset and storerecordset move their bytes. A negative size becomes 0, which
// turns both off, and a page that is given also becomes the current page, since the transfer goes
// to that one.
void setrecordbuffer(std::span<int32_t> array, int32_t size, int32_t page) {
  recordset.array = array;
  recordset.size = std::max<int32_t>(size, 0);
  recordset.page = page < 0 ? -1 : page;
  if (page >= 0 && page != currentpage) currentpage = page;
}

// Records are numbered in steps of recordset.size bytes: with size 200, record 3 starts at byte
// 600.
void loadrecordset(const fs::path& filename, int32_t record, int32_t row) {
  if (record < 0) {
    debuglogline("loadrecordset: bad record number " + num(record) + " for " + filename.string());
    return;
  }
  if (canreadfile(filename) != -1) return;
  FileHandle file = open_file(resolve_path(filename), "rb");
  if (!file) return;
  const int64_t size = recordset.size;
  if (size <= 0 || !seek_to(file.get(), int64_t{record} * size)) return;
  const int64_t here = ftello(file.get());
  const int64_t length = file_length(file.get());
  // A partial record counts here, unlike in loadrecord. With size 200 and a file of 650 bytes,
  // record 3 has 50 bytes left; past the end the clamp gives 0 and nothing is copied.
  const size_t available = static_cast<size_t>(std::clamp<int64_t>(length - here, 0, size));
  std::vector<uint8_t> bytes(available);
  if (std::fread(bytes.data(), 1, available, file.get()) != available) return;
  // Bytes the file lacks leave the target as it was.
  if (recordset.page >= 0) {
    std::span<uint8_t> rows = page_bytes(row, "loadrecordset");
    if (available > rows.size()) {
      debuglogline("loadrecordset: " + num(size) + " bytes do not fit on the page from row " + num(row));
    }
    std::copy_n(bytes.begin(), std::min(available, rows.size()), rows.begin());
    return;
  }
  std::span<int32_t> array = recordset.array;
  if ((available + 1) / 2 > array.size()) {
    debuglogline("loadrecordset: " + num(size) + " bytes will not fit in " + num(static_cast<int64_t>(array.size())) +
                 " element array");
  }
  // Each pair of bytes makes one signed word. A lone last byte replaces its whole element, giving
  // 0..255.
  for (size_t b = 0; b < available && b / 2 < array.size(); b += 2) {
    if (b + 1 < available) array[b / 2] = sign16(bytes[b] | (uint32_t{bytes[b + 1]} << 8));
    else array[b / 2] = bytes[b];
  }
}

void storerecordset(const fs::path& filename, int32_t record, int32_t row) {
  if (record < 0) {
    debuglogline("storerecordset: bad record number " + num(record) + " for " + filename.string());
    return;
  }
  const int64_t size = recordset.size;
  if (size <= 0) return;
  // Filled with zeros first and always written at full size, so what the page or array cannot
  // supply goes out as 0 and later records stay aligned.
  std::string bytes(static_cast<size_t>(size), '\0');
  if (recordset.page >= 0) {
    std::span<uint8_t> rows = page_bytes(row, "storerecordset");
    if (static_cast<size_t>(size) > rows.size()) {
      debuglogline("storerecordset: " + num(size) + " bytes are more than the page holds from row " + num(row));
    }
    std::copy_n(rows.begin(), std::min(static_cast<size_t>(size), rows.size()), bytes.begin());
  } else {
    std::span<int32_t> array = recordset.array;
    if ((static_cast<size_t>(size) + 1) / 2 > array.size()) {
      debuglogline("storerecordset: " + num(size) + " bytes are more than the " +
                   num(static_cast<int64_t>(array.size())) + " element array holds");
    }
    for (size_t b = 0; b < bytes.size() && b / 2 < array.size(); ++b) {
      bytes[b] = static_cast<char>((array[b / 2] >> (b % 2 ? 8 : 0)) & 0xFF);
    }
  }
  FileHandle file = open_update(filename);
  if (!file || !seek_to(file.get(), int64_t{record} * size)) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
}

// Bits ------------------------------------------------------------------------

namespace {
// The element of bit b relative to element offset o, or -1 when it lies
// outside the array (negative bit numbers included).
int64_t bit_element(size_t size, int32_t offset, int32_t bit) {
  // Sixteen bits are used per element: offset 5 and bit 20 give element 6. Negative bits need
  // their own test because -3 / 16 is 0.
  if (bit < 0) return -1;
  const int64_t element = int64_t{offset} + bit / 16;
  return element >= 0 && element < static_cast<int64_t>(size) ? element : -1;
}
}  // namespace

void setbit(std::span<int32_t> array, int32_t offset, int32_t bit, int32_t value) {
  const int64_t element = bit_element(array.size(), offset, bit);
  if (element < 0) {
    debuglogline("setbit overflow: ub " + num(upper_bound_of(array.size())) + ", w " + num(offset) + ", b " +
                 num(bit) + ", v " + num(value));
    return;
  }
  // Bit 15 set in a zero element gives 32768, not -32768; readbit and putrecord see the same low
  // 16 bits either way.
  const int32_t mask = 1 << (bit % 16);
  int32_t& word = array[static_cast<size_t>(element)];
  word = value != 0 ? (word | mask) : (word & ~mask);
}

int32_t readbit(std::span<const int32_t> array, int32_t offset, int32_t bit) {
  const int64_t element = bit_element(array.size(), offset, bit);
  if (element < 0) {
    debuglogline("readbit overflow: ub " + num(upper_bound_of(array.size())) + ", w " + num(offset) + ", b " +
                 num(bit));
    return 0;
  }
  return (array[static_cast<size_t>(element)] >> (bit % 16)) & 1;
}

// Memory images -----------------------------------------------------------------

namespace {
// The magic byte and three words, the last of them the length of the data in bytes.
constexpr int MEMIMAGE_HEADER = 7;
constexpr uint8_t MEMIMAGE_MAGIC = 0xFD;
}  // namespace

// A missing file or one that cannot be opened goes to fatalprompt with the caller's message, and
// the array is left alone. Elements beyond the image also keep their values.
void loadmemimage(const fs::path& filename, std::span<int32_t> array, std::string_view message) {
  if (filepresent(filename) == 0) {
    fatalprompt(message);
    return;
  }
  FileHandle file = open_file(resolve_path(filename), "rb");
  if (!file) {
    fatalprompt(message);
    return;
  }
  const int64_t filesize = file_length(file.get());
  const std::vector<uint8_t> header = read_padded(file.get(), MEMIMAGE_HEADER);
  if (filesize < 1 || header[0] != MEMIMAGE_MAGIC) {
    debuglogline("loadmemimage: " + filename.string() + " is not a memory image");
    fatalprompt(message);
  }
  const int32_t storedlength = sign16(header[5] | (uint32_t{header[6]} << 8));
  const int64_t databytes = std::max<int64_t>(filesize - MEMIMAGE_HEADER, 0);
  // The stored length is only 16 bits wide: a larger image is read by the
  // size of its file.
  int64_t words;
  if (databytes > 32767) {
    words = (databytes + 1) / 2;
  } else {
    // k = L / 2 - 1 rounded half to even; k + 1 words are read.
    const int64_t k = static_cast<int64_t>(std::nearbyint(storedlength / 2.0 - 1.0));
    // L = 8 gives k = 3 and 4 words; L = 5 gives 1.5, rounded to 2, and 3 words; L = 7 gives 2.5,
    // also rounded to 2, and 3 words. L = 0 gives k = -1 and no words, and the max covers negative
    // lengths.
    words = std::max<int64_t>(k + 1, 0);
  }
  const int64_t stored = std::min<int64_t>(words, static_cast<int64_t>(array.size()));
  const std::vector<uint8_t> data = read_padded(file.get(), static_cast<size_t>(stored) * 2);
  for (int64_t i = 0; i < stored; ++i) {
    array[static_cast<size_t>(i)] = sign16(data[2 * i] | (uint32_t{data[2 * i + 1]} << 8));
  }
}

// length is in bytes. The header keeps only its low 16 bits, so 70000 is stored as 4464;
// loadmemimage then goes by the file size instead. The image is built in memory and handed over in
// one piece.
void savememimage(const fs::path& filename, std::span<const int32_t> array, int32_t length) {
  if (length < 0) {
    debuglogline("savememimage: bad length " + num(length) + " for " + filename.string());
    return;
  }
  std::string bytes;
  bytes.reserve(MEMIMAGE_HEADER + static_cast<size_t>(length));
  bytes.push_back(static_cast<char>(MEMIMAGE_MAGIC));
  put_word(bytes, 0x9999);
  put_word(bytes, 0);
  put_word(bytes, length);
  auto element = [&](int64_t i) { return i < static_cast<int64_t>(array.size()) ? array[static_cast<size_t>(i)] : 0; };
  for (int64_t i = 0; i < length / 2; ++i) put_word(bytes, element(i));
  // An odd length ends with the low byte of the next element, or of the last one when the array
  // stops short, or 0 for an empty array.
  if (length % 2 != 0) {
    const int64_t last = std::min<int64_t>(length / 2, upper_bound_of(array.size()));
    bytes.push_back(static_cast<char>(last >= 0 ? element(last) & 0xFF : 0));
  }
  write_file_atomically(filename, bytes);
}

// Words and strings at file positions -------------------------------------------

int32_t getfileword(std::FILE* file, int32_t pos) {
  // A word beyond the end reads as 0, the same as a stored 0. Position 3 takes the bytes at
  // offsets 2 and 3.
  if (!file || !seek_position(file, pos, "getfileword")) return 0;
  const std::vector<uint8_t> word = read_padded(file, 2);
  return sign16(word[0] | (uint32_t{word[1]} << 8));
}

// The file is opened for this one read, so position -1 means its first word.
int32_t getfileword_named(const fs::path& filename, int32_t pos) {
  FileHandle file = open_file(resolve_path(filename), "rb");
  if (!file) return 0;
  return getfileword(file.get(), pos);
}

int32_t getfilebyte(std::FILE* file, int32_t pos) {
  if (!file || !seek_position(file, pos, "getfilebyte")) return 0;
  const int byte = std::fgetc(file);
  return byte == EOF ? 0 : byte;
}

void putfileword(std::FILE* file, int32_t pos, int32_t value) {
  if (!file || !seek_position(file, pos, "putfileword")) return;
  std::string word;
  put_word(word, value);
  std::fwrite(word.data(), 1, 2, file);
}

void putfileword_named(const fs::path& filename, int32_t pos, int32_t value) {
  FileHandle file = open_update(filename);
  if (!file) return;
  putfileword(file.get(), pos, value);
}

void putfilebyte(std::FILE* file, int32_t pos, int32_t value) {
  if (!file || !seek_position(file, pos, "putfilebyte")) return;
  std::fputc(value & 0xFF, file);
}

namespace {
// A counted string: a length word, then exactly max slots of slotbytes each.
std::string get_counted(std::FILE* file, int32_t max, size_t slotbytes) {
  // The length word is two bytes in both slot sizes and is read even when max is 0 or less.
  if (!file) return "";
  const std::vector<uint8_t> lengthword = read_padded(file, 2);
  const int32_t length = sign16(lengthword[0] | (uint32_t{lengthword[1]} << 8));
  if (max <= 0) return "";
  const int64_t fieldbytes = int64_t{max} * static_cast<int64_t>(slotbytes);
  // Never allocate for more than the file can hold; the position still moves
  // past the whole field.
  const int64_t here = ftello(file);
  const int64_t left = std::max<int64_t>(file_length(file) - here, 0);
  const std::vector<uint8_t> field = read_padded(file, static_cast<size_t>(std::min(fieldbytes, left)));
  if (fieldbytes > left) seek_to(file, here + fieldbytes);
  std::string text;
  // A stored length outside 0..max is brought into range, so it cannot reach into the next field.
  const int32_t count = std::clamp(length, 0, max);
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i) * slotbytes;
    text.push_back(at < field.size() ? static_cast<char>(field[at]) : '\0');
  }
  return text;
}

// The stored length is the count after cutting to max, and unused slots are written as 0, so the
// field takes the same room for each text.
void put_counted(std::FILE* file, int32_t max, std::string_view text, size_t slotbytes) {
  if (!file) return;
  const int32_t slots = std::max(max, 0);
  const size_t count = std::min(static_cast<size_t>(slots), text.size());
  std::string bytes;
  put_word(bytes, static_cast<int32_t>(count));
  for (size_t i = 0; i < static_cast<size_t>(slots); ++i) {
    const int32_t code = i < count ? static_cast<uint8_t>(text[i]) : 0;
    if (slotbytes == 2) put_word(bytes, code);
    else bytes.push_back(static_cast<char>(code));
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file);
}
}  // namespace

std::string getfilestr16(std::FILE* file, int32_t max) { return get_counted(file, max, 2); }
void putfilestr16(std::FILE* file, int32_t max, std::string_view text) { put_counted(file, max, text, 2); }
std::string getfilestr8(std::FILE* file, int32_t max) { return get_counted(file, max, 1); }
void putfilestr8(std::FILE* file, int32_t max, std::string_view text) { put_counted(file, max, text, 1); }

// Texts in integer arrays ---------------------------------------------------------

namespace {
// The element at index, or null (logged) past either end of the array.
template <class T>
T* text_element(std::span<T> array, int64_t index, const char* who) {
  if (!element_ok(array, index)) {
    log_text_index(who, index, array.size());
    return nullptr;
  }
  return &array[static_cast<size_t>(index)];
}

// length characters packed perelement to an element (lowest byte first),
// from element offset + 1 on; the array's end cuts the text short.
std::string get_packed_chars(std::span<const int32_t> array, int32_t offset, int32_t length, int32_t perelement,
                             const char* who) {
  std::string text;
  // Character 6 at four per element lies in element offset + 2, bits 16..23; at two per element,
  // in element offset + 4, bits 0..7.
  for (int32_t i = 0; i < length; ++i) {
    const int32_t* element = text_element(array, int64_t{offset} + 1 + i / perelement, who);
    if (!element) break;
    text.push_back(static_cast<char>((static_cast<uint32_t>(*element) >> (8 * (i % perelement))) & 0xFF));
  }
  return text;
}
}  // namespace

// One character per element. skip leaves room between the length and the text: with offset 10 and
// skip 1, the first character is in element 12. The stored length is held to 0..max.
std::string getwordtext(std::span<const int32_t> array, int32_t offset, int32_t max, int32_t skip) {
  const int32_t* lengthelement = text_element(array, offset, "getwordtext");
  if (!lengthelement) return "";
  const int32_t length = std::clamp(*lengthelement, 0, std::max(max, 0));
  std::string text;
  for (int32_t i = 1; i <= length; ++i) {
    const int32_t* element = text_element(array, int64_t{offset} + skip + i, "getwordtext");
    if (!element) break;
    // Other values are left out without a placeholder, so the text can be shorter than its stored
    // length.
    if (*element >= 0 && *element <= 255) text.push_back(static_cast<char>(*element));
  }
  return text;
}

void putwordtext(std::string_view text, std::span<int32_t> array, int32_t offset, int32_t max, int32_t skip) {
  int32_t* lengthelement = text_element(array, offset, "putwordtext");
  if (!lengthelement) return;
  // A longer text is cut to max so it never runs into the next field.
  const std::string_view kept = text.substr(0, static_cast<size_t>(std::max(max, 0)));
  *lengthelement = static_cast<int32_t>(kept.size());
  // Runs over all max slots, not just the text, so that nothing of a longer earlier text remains.
  // Skipped elements after the length are not touched.
  for (int32_t i = 1; i <= std::max(max, 0); ++i) {
    int32_t* element = text_element(array, int64_t{offset} + skip + i, "putwordtext");
    if (!element) return;
    *element = static_cast<size_t>(i) <= kept.size() ? static_cast<uint8_t>(kept[i - 1]) : 0;
  }
}

std::string getrecordwordtext(int32_t record, const fs::path& filename, int32_t recordsize, int32_t offset,
                              int32_t max, int32_t skip) {
  if (record < 0) return "";
  const int32_t size = std::clamp(recordsize, 0, SCRATCHBUF_WORDS * 2);
  // Cleared first so a record the file lacks reads as an empty text rather
  // than what the buffer held before.
  std::fill_n(scratchbuf, (size + 1) / 2, 0);
  // The target stays on scratchbuf afterwards; code that uses its own record buffer must call
  // setrecordbuffer again before its next transfer.
  setrecordbuffer(std::span<int32_t>(scratchbuf), size, -1);
  loadrecordset(filename, record, 0);
  return getwordtext(std::span<const int32_t>(scratchbuf), offset, max, skip);
}

std::string getpackedtext(std::span<const int32_t> array, int32_t offset, int32_t max) {
  const int32_t* lengthelement = text_element(array, offset, "getpackedtext");
  if (!lengthelement) return "";
  return get_packed_chars(array, offset, std::clamp(*lengthelement, 0, std::max(max, 0)), 2, "getpackedtext");
}

void putpackedtext(std::string_view text, std::span<int32_t> array, int32_t offset, int32_t max) {
  int32_t* lengthelement = text_element(array, offset, "putpackedtext");
  if (!lengthelement) return;
  const std::string_view kept = text.substr(0, static_cast<size_t>(std::max(max, 0)));
  *lengthelement = static_cast<int32_t>(kept.size());
  auto code = [&](size_t i) { return i < kept.size() ? uint32_t{static_cast<uint8_t>(kept[i])} : 0u; };
  // Rounded up so that an odd max keeps its last character. "ABC" with max 5 gives length 3, then
  // 0x4241, 0x0043 and 0.
  const int32_t slots = (std::max(max, 0) + 1) / 2;
  for (int32_t j = 0; j < slots; ++j) {
    int32_t* element = text_element(array, int64_t{offset} + 1 + j, "putpackedtext");
    if (!element) return;
    *element = static_cast<int32_t>(code(2 * j) | (code(2 * j + 1) << 8));
  }
}

// There is no max here: the stored length counts as it is, a negative one gives an empty text, and
// the end of the array is the only limit.
std::string getquadtext(std::span<const int32_t> array, int32_t offset) {
  const int32_t* lengthelement = text_element(array, offset, "getquadtext");
  if (!lengthelement) return "";
  return get_packed_chars(array, offset, *lengthelement, 4, "getquadtext");
}

std::string getquadtext0(std::span<const int32_t> array) { return getquadtext(array, 0); }

namespace {
// The element holding byte b of an array's byte view (two bytes per element,
// low byte first), or null (logged) past either end.
template <class T>
T* byte_element(std::span<T> array, int64_t byte, const char* who) {
  // Negative bytes are mapped to -1 explicitly, because -1 / 2 is 0 and would name the first
  // element.
  return text_element(array, byte >= 0 ? byte / 2 : -1, who);
}

// An odd byte is the high half: from 0x4241, byte 0 is 0x41 and byte 1 is 0x42.
int32_t byte_of(int32_t element, int64_t byte) { return (element >> (byte % 2 ? 8 : 0)) & 0xFF; }
}  // namespace

int32_t arraybyte(std::span<const int32_t> array, int32_t byteoffset) {
  const int32_t* element = byte_element(array, byteoffset, "arraybyte");
  return element ? byte_of(*element, byteoffset) : 0;
}

// The caller sizes text beforehand, as its length sets the count. When the array ends first, the
// remaining characters stay as they were.
void bytestostring(std::span<const int32_t> array, int32_t byteoffset, std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int64_t byte = int64_t{byteoffset} + static_cast<int64_t>(i);
    const int32_t* element = byte_element(array, byte, "bytestostring");
    if (!element) return;
    text[i] = static_cast<char>(byte_of(*element, byte));
  }
}

// Goes upwards so that the low byte of an element is written before its high byte; the other way
// round the low one would wipe the high one. Storing "AB" at 0 gives 0x41, then 0x4241. At an odd
// start the first element keeps its low byte.
void stringtobytes(std::string_view text, std::span<int32_t> array, int32_t byteoffset) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int64_t byte = int64_t{byteoffset} + static_cast<int64_t>(i);
    int32_t* element = byte_element(array, byte, "stringtobytes");
    if (!element) return;
    const uint32_t code = static_cast<uint8_t>(text[i]);
    // An even byte replaces the whole element; an odd one becomes its high
    // byte and the element is read back as a signed word.
    *element = byte % 2 == 0 ? static_cast<int32_t>(code) : sign16((static_cast<uint32_t>(*element) & 0xFF) | (code << 8));
  }
}
