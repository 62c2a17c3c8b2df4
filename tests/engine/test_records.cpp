// Record files, the record-set transfer, bit arrays, memory images, words and
// counted strings in files, and texts kept in integer arrays.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/video.h"
#include "tests/engine/filetest.h"

namespace {

using filetest::readall;
using filetest::writeall;

// Gives the bytes as two-digit hex pairs with spaces between, so a failed comparison of binary
// files prints readably. The loop variable is unsigned because a signed 0xff would be -1 and index
// before the digit table; as it is, 0xfe gives 14 and 14, "fe".
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

using RecordsTest = filetest::SandboxTest;

// Each form is written through its writer, compared with the bytes written by
// hand, and read back through its reader.
TEST_F(RecordsTest, EveryFormRoundTripsByteForByte) {
  // One file form: write must build the whole file itself, since it runs twice and each time the
  // file has just been removed. The expected bytes that contain zeros are built with an explicit
  // length, as a plain literal would end at the first zero.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> write;
    std::string bytes;
    std::function<void(const fs::path&)> readback;
  };
  const fs::path file = root / "form.bin";
  std::vector<Case> cases;

  cases.push_back({"putrecord at an index, values past 16 bits",
                   [](const fs::path& f) {
                     std::FILE* out = std::fopen(f.c_str(), "wb");
                     // Record 1 of three words starts at byte 1 * 3 * 2 = 6, so the new file
                     // begins with a gap of six zero bytes. Words are stored low byte first and
                     // keep only 16 bits: 0x12345 becomes 45 23 and reads back as 0x2345, while -1
                     // comes back with its sign.
                     const int32_t rec[3] = {1, -1, 0x12345};
                     putrecord(rec, out, 3, 1);
                     std::fclose(out);
                   },
                   std::string("\0\0\0\0\0\0\x01\x00\xff\xff\x45\x23", 12),
                   [](const fs::path& f) {
                     std::FILE* in = std::fopen(f.c_str(), "rb");
                     int32_t rec[3] = {};
                     EXPECT_EQ(loadrecord(rec, in, 3, 1), 1);
                     EXPECT_EQ(rec[0], 1);
                     EXPECT_EQ(rec[1], -1);
                     EXPECT_EQ(rec[2], 0x2345);
                     std::fclose(in);
                   }});
  cases.push_back({"putrecordto keeps the records around it",
                   [](const fs::path& f) {
                     // Two-word records take 4 bytes, so record 1 replaces "CCDD" and "AABB" must
                     // survive. 0x3231 is stored as the characters "12", and -32768 as 00 80.
                     writeall(f, "AABBCCDD");
                     const int32_t rec[2] = {0x3231, -32768};
                     putrecordto(rec, f, 2, 1);
                   },
                   std::string("AABB12\0\x80", 8),
                   [](const fs::path& f) {
                     int32_t rec[2] = {};
                     EXPECT_EQ(loadrecordfrom(rec, f, 2, 1), 1);
                     EXPECT_EQ(rec[0], 0x3231);
                     EXPECT_EQ(rec[1], -32768);
                   }});
  cases.push_back({"record set from an array",
                   [](const fs::path& f) {
                     int32_t rec[3] = {0x0201, -2, 0x7f05};
                     // The length 5 is in bytes and page -1 selects the array. Record 1 then
                     // starts at byte 5, and the odd length cuts the third word in half: of 0x7f05
                     // only 05 is stored, which is why it reads back as 5.
                     setrecordbuffer(rec, 5, -1);
                     storerecordset(f, 1, 0);
                   },
                   std::string("\0\0\0\0\0\x01\x02\xfe\xff\x05", 10),
                   [](const fs::path& f) {
                     int32_t rec[3] = {9, 9, 9};
                     setrecordbuffer(rec, 5, -1);
                     loadrecordset(f, 1, 0);
                     EXPECT_EQ(rec[0], 0x0201);
                     EXPECT_EQ(rec[1], -2);
                     EXPECT_EQ(rec[2], 5);
                   }});
  cases.push_back({"memory image of an odd length",
                   [](const fs::path& f) {
                     // Seven header bytes come first: the mark fd, four more bytes, and the length
                     // as a word, 05 00. Five data bytes follow, so only the low byte 43 of 0x1243
                     // reaches the file.
                     const int32_t data[3] = {0x4241, -1, 0x1243};
                     savememimage(f, data, 5);
                   },
                   std::string("\xfd\x99\x99\0\0\x05\0\x41\x42\xff\xff\x43", 12),
                   [](const fs::path& f) {
                     std::array<int32_t, 4> data{7, 7, 7, 7};
                     loadmemimage(f, data, "no image");
                     // k = 5 / 2 - 1 = 1.5 goes to 2: three words, the last one
                     // padded past the end of the file.
                     EXPECT_EQ(data, (std::array<int32_t, 4>{0x4241, -1, 0x43, 7}));
                   }});
  cases.push_back({"words and bytes at 1-based positions",
                   [](const fs::path& f) {
                     // Position 3 is written first, which leaves a gap at bytes 0 and 1 for the
                     // second call to fill without disturbing fe ff. The mode "r+b" then keeps
                     // these four bytes; "wb" would empty the file.
                     putfileword_named(f, 3, -2);
                     putfileword_named(f, 1, 0x1234);
                     std::FILE* out = std::fopen(f.c_str(), "r+b");
                     // Only the low byte of 0x1AB is stored. Position -1 means wherever the file
                     // stands, so the 7 lands right behind it as the sixth byte.
                     putfilebyte(out, 5, 0x1AB);
                     putfilebyte(out, -1, 7);
                     std::fclose(out);
                   },
                   "\x34\x12\xfe\xff\xab\x07",
                   [](const fs::path& f) {
                     EXPECT_EQ(getfileword_named(f, 3), -2);
                     EXPECT_EQ(getfileword_named(f, 1), 0x1234);
                     EXPECT_EQ(getfileword_named(f, 6), 7);  // the missing high byte reads 0
                     std::FILE* in = std::fopen(f.c_str(), "rb");
                     EXPECT_EQ(getfilebyte(in, 5), 0xab);
                     EXPECT_EQ(getfilebyte(in, -1), 7);
                     EXPECT_EQ(getfilebyte(in, -1), 0);  // past the end
                     std::fclose(in);
                   }});
  cases.push_back({"counted strings in word and byte slots",
                   [](const fs::path& f) {
                     std::FILE* out = std::fopen(f.c_str(), "wb");
                     // The field is a length word and five word slots, 12 bytes whatever the text,
                     // with unused slots zero. The byte form below takes a length word and two
                     // bytes, so "xyz" is cut to "xy" and the file is 12 + 4 = 16 bytes.
                     putfilestr16(out, 5, "abc");
                     putfilestr8(out, 2, "xyz");
                     std::fclose(out);
                   },
                   std::string("\x03\0a\0b\0c\0\0\0\0\0\x02\0xy", 16),
                   [](const fs::path& f) {
                     std::FILE* in = std::fopen(f.c_str(), "rb");
                     // Neither reader takes a position, so the first must pass over its two unused
                     // slots as well, or the second would take its length from the wrong place.
                     EXPECT_EQ(getfilestr16(in, 5), "abc");
                     EXPECT_EQ(getfilestr8(in, 2), "xy");
                     std::fclose(in);
                   }});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    c.write(file);
    const std::string first = readall(file);
    EXPECT_EQ(hex(first), hex(c.bytes));
    c.readback(file);
    // Reading back and writing again gives the same bytes.
    fs::remove(file);
    c.write(file);
    EXPECT_EQ(readall(file), first);
  }
  // None of the writers or readers above may log anything on valid input.
  EXPECT_EQ(log(), "");
}

TEST_F(RecordsTest, RecordsPastTheEndOrOutsideTheFileAreRefused) {
  // Byte i holds the value i, so a word shows where it was read from. Records of 25 words take 50
  // bytes and the file holds exactly two: record 1 starts with bytes 50 and 51, which is 50 + 51 *
  // 256 = 13106.
  std::string hundred(100, '\0');
  for (int i = 0; i < 100; ++i) hundred[i] = static_cast<char>(i);
  writeall(root / "a.bin", hundred);
  std::vector<int32_t> rec(25, 99);
  std::FILE* in = std::fopen((root / "a.bin").c_str(), "rb");
  EXPECT_EQ(loadrecord(rec, in, 25, 1), 1);
  EXPECT_EQ(rec[0], 50 + 51 * 256);
  EXPECT_EQ(rec[24], 98 + 99 * 256);
  // The 99s show whether a refused read touches the array. Record 2 starts just at the end of the
  // file, and 0x7fffffff * 50 bytes does not fit in 32 bits. Of these four refusals only the -2 is
  // logged.
  std::fill(rec.begin(), rec.end(), 99);
  EXPECT_EQ(loadrecord(rec, in, 25, 2), 0);
  EXPECT_EQ(loadrecord(rec, in, 25, -2), 0);
  EXPECT_EQ(loadrecord(rec, in, 25, 0x7fffffff), 0);
  EXPECT_EQ(loadrecord(rec, in, 0, 0), 0);
  EXPECT_EQ(rec, std::vector<int32_t>(25, 99));
  // -1 is the current position: right after record 0.
  EXPECT_EQ(loadrecord(rec, in, 25, 0), 1);
  EXPECT_EQ(loadrecord(rec, in, 25, -1), 1);
  EXPECT_EQ(rec[0], 50 + 51 * 256);
  std::fclose(in);

  // A record number from game data is never taken as the current position.
  std::fill(rec.begin(), rec.end(), 99);
  // Unlike loadrecord, which left the 99s alone, a refused loadrecordfrom clears the record to
  // zeros, so the caller does not go on with the previous one.
  EXPECT_EQ(loadrecordfrom(rec, root / "a.bin", 25, -1), 0);
  EXPECT_EQ(rec, std::vector<int32_t>(25, 0));
  EXPECT_EQ(loadrecordfrom(rec, root / "missing.bin", 4, 3), 0);
  putrecordto(rec, root / "a.bin", 25, -1);
  EXPECT_EQ(readall(root / "a.bin"), hundred);

  // An array too short for the record: only what exists is filled.
  std::vector<int32_t> two(2, 0);
  EXPECT_EQ(loadrecordfrom(two, root / "a.bin", 4, 0), 1);
  EXPECT_EQ(two, (std::vector<int32_t>{0x0100, 0x0302}));
  // The whole log is compared, so the order of the calls above matters, and so does the silence of
  // the reads past the end and of the zero-length one. The last line names loadrecord although the
  // call was to loadrecordfrom.
  const std::string expected =
      "loadrecord: bad record number -2\r\n"
      "loadrecordfrom: bad record number -1 for " + (root / "a.bin").string() + "\r\n" +
      "File not found loading record 3 from " + (root / "missing.bin").string() + "\r\n" +
      "putrecordto: bad record number -1 for " + (root / "a.bin").string() + "\r\n" +
      "loadrecord: 4 ints will not fit in 2 element array\r\n";
  EXPECT_EQ(log(), expected);
}

TEST_F(RecordsTest, RecordSetReachesPageRowsAndStaysOnThePage) {
  const int32_t page = newtemppage();
  ASSERT_GE(page, 0);
  VideoPage* target = page_at(page);
  std::string rows(640, '\0');
  // The remainder by 251 makes the two 320-byte rows differ: the second starts with 320 - 251 =
  // 69, not 0, so a row put in the wrong place shows.
  for (int i = 0; i < 640; ++i) rows[i] = static_cast<char>(i % 251);
  writeall(root / "rows.bin", rows);
  // An empty array with a page number sends the transfers to that page and also makes it the
  // current page. The last argument of the transfers is then the row to start at: row 198 is pixel
  // 63360, and 640 bytes reach exactly the end of the page.
  setrecordbuffer({}, 640, page);
  EXPECT_EQ(currentpage, page);
  loadrecordset(root / "rows.bin", 0, 198);
  EXPECT_EQ(std::string(target->pixels.begin() + 198 * 320, target->pixels.end()), rows);
  storerecordset(root / "copy.bin", 0, 198);
  EXPECT_EQ(readall(root / "copy.bin"), rows);
  // From the last row only 320 bytes fit; nothing goes past the page.
  loadrecordset(root / "rows.bin", 0, 199);
  EXPECT_NE(log().find("do not fit on the page"), std::string::npos);
  // Row 200 is one past the last row; nothing is compared afterwards, the call just has to return.
  loadrecordset(root / "rows.bin", 0, 200);
  releasetemppage(page);
}

TEST(Bits, SetAndReadWithinTheArray) {
  std::vector<int32_t> bits(8, 0);
  // Bits are counted from the given word on, 16 to a word: bit 33 from word 5 is bit 1 of word 5 +
  // 33 / 16 = 7, which gives the value 2. The same bit can be read as bit 1 of word 7.
  setbit(bits, 5, 33, 1);
  EXPECT_EQ(bits[7], 2);
  EXPECT_EQ(readbit(bits, 5, 33), 1);
  EXPECT_EQ(readbit(bits, 7, 1), 1);
  setbit(bits, 0, 15, 1);
  // Bit 15 gives 32768, not a negative number, though a word read from a file as -1 has the bit
  // set too.
  EXPECT_EQ(bits[0], 0x8000);
  setbit(bits, 0, 15, 0);
  EXPECT_EQ(bits[0], 0);
  bits[1] = -1;  // a word 0xFFFF read from a file
  EXPECT_EQ(readbit(bits, 1, 15), 1);

  const std::string logname = "bits_log.txt";
  std::remove(logname.c_str());
  set_debuglog_path(logname);
  // Bit 128 from word 0 is in word 8, one past the last index 7, and so is bit 96 from word 2. In
  // the last call below, the sum of word and bit / 16 exceeds 32 bits and must still be refused.
  EXPECT_EQ(readbit(bits, 0, 16 * 8), 0);
  setbit(bits, 2, 16 * 6, 1);
  EXPECT_EQ(readbit(bits, -1, 3), 0);
  EXPECT_EQ(readbit(bits, 0, -1), 0);
  setbit(bits, 0x7fffffff, 0x7fffffff, 1);
  // The log path is shared by the whole program, so it is set back before the file is read and
  // removed; later tests would otherwise log here.
  set_debuglog_path("g_debug.txt");
  EXPECT_EQ(readall(logname),
            "readbit overflow: ub 7, w 0, b 128\r\n"
            "setbit overflow: ub 7, w 2, b 96, v 1\r\n"
            "readbit overflow: ub 7, w -1, b 3\r\n"
            "readbit overflow: ub 7, w 0, b -1\r\n"
            "setbit overflow: ub 7, w 2147483647, b 2147483647, v 1\r\n");
  // The refused calls changed nothing: just the -1 and the bit set at the start remain.
  EXPECT_EQ(bits, (std::vector<int32_t>{0, -1, 0, 0, 0, 0, 0, 2}));
  std::remove(logname.c_str());
}

TEST_F(RecordsTest, MemoryImagesOfEveryLength) {
  std::vector<int32_t> data(20000);
  // The values run from -30000 to 29997, so each fits a signed 16-bit word and must come back
  // exactly.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int32_t>(i * 3) - 30000;
  struct Case {
    int32_t length;
    size_t words;
  };
  // 2048 bytes are 1024 words; 40000 bytes do not fit the 16-bit length and
  // are read by the size of the file.
  for (const Case c : {Case{2048, 1024}, Case{0, 0}, Case{40000, 20000}}) {
    SCOPED_TRACE(c.length);
    savememimage(root / "img.bin", data, c.length);
    EXPECT_EQ(fs::file_size(root / "img.bin"), 7u + static_cast<size_t>(c.length));
    // One element longer than the largest image, so that the element right after the loaded words
    // exists and can be checked for its 12345. With length 0 that is the first element.
    std::vector<int32_t> back(20001, 12345);
    loadmemimage(root / "img.bin", back, "bad image");
    for (size_t i = 0; i < c.words; ++i) ASSERT_EQ(back[i], data[i]) << i;
    EXPECT_EQ(back[c.words], 12345);
  }
  // A stored length larger than the file: missing words read as 0, and the
  // array's end bounds the copy.
  writeall(root / "short.bin", std::string("\xfd\x99\x99\0\0\x10\0\x01\x00", 9));
  std::vector<int32_t> small(3, 5);
  // The stored length is 16 bytes, eight words, but the file holds one word and the array three
  // elements. The 5s must give way to zeros.
  loadmemimage(root / "short.bin", small, "bad image");
  EXPECT_EQ(small, (std::vector<int32_t>{1, 0, 0}));
  savememimage(root / "neg.bin", data, -1);
  EXPECT_FALSE(fs::exists(root / "neg.bin"));

  // Without the 0xFD mark the fatal-error screen comes up (here, with no
  // screen, only its log line) and reading goes on when the player continues;
  // a missing file shows it and reads nothing.
  fs::remove(logfile);
  writeall(root / "nomark.bin", std::string("\x00\x99\x99\0\0\x02\0\x07\x00", 9));
  // The stored length is 2 bytes, so one word is read; the two zeros after the 7 are left from the
  // image before.
  loadmemimage(root / "nomark.bin", small, "map is damaged");
  EXPECT_EQ(small, (std::vector<int32_t>{7, 0, 0}));
  small.assign(3, 5);
  loadmemimage(root / "missing.bin", small, "map is missing");
  EXPECT_EQ(small, (std::vector<int32_t>(3, 5)));
  const std::string logged = log();
  EXPECT_NE(logged.find("fatal error:map is damaged\r\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("fatal error:map is missing\r\n"), std::string::npos) << logged;
}

TEST_F(RecordsTest, CountedStringsSurviveHostileLengths) {
  // A length word larger than max, negative, and a field cut short.
  writeall(root / "s.bin", std::string("\x50\x00h\0i\0\xff\xff", 8));
  std::FILE* in = std::fopen((root / "s.bin").c_str(), "rb");
  // The length word 0x50 is cut to the max of 2. The six bytes read leave the file at ff ff, the
  // length -1 of the next call, which gives an empty text; the third call starts at the end of the
  // file.
  EXPECT_EQ(getfilestr16(in, 2), "hi");
  EXPECT_EQ(getfilestr16(in, 3), "");
  EXPECT_EQ(getfilestr16(in, 1000000), "");
  // Word positions start at 1, so 0 and negative ones like -5 read as 0.
  EXPECT_EQ(getfileword(in, 0), 0);
  EXPECT_EQ(getfileword(in, -5), 0);
  std::fclose(in);
  writeall(root / "t.bin", std::string("\x7f\0abc", 5));
  in = std::fopen((root / "t.bin").c_str(), "rb");
  // The text is the first 127 slots; those past the end of the file read 0.
  EXPECT_EQ(getfilestr8(in, 0x7fffffff), std::string("abc") + std::string(124, '\0'));
  std::fclose(in);
}

TEST(ArrayTexts, WordPackedQuadAndByteViews) {
  const int32_t words[] = {3, 72, 300, 105};
  // 300 is no byte value and is skipped, not wrapped to 300 - 256 = 44, a comma. The limit counts
  // elements and not characters: with 2, only 72 and 300 are looked at.
  EXPECT_EQ(getwordtext(words, 0, 10, 0), "Hi");
  EXPECT_EQ(getwordtext(words, 0, 2, 0), "H");
  std::vector<int32_t> rec(8, -7);
  // The length goes to element 1, one element is passed over, and the text starts at element 3.
  // Unused slots up to the max are zeroed, here element 6, while the -7s at 0, 2 and 7 must stay.
  putwordtext("abc", rec, 1, 4, 1);
  EXPECT_EQ(rec, (std::vector<int32_t>{-7, 3, -7, 97, 98, 99, 0, -7}));
  EXPECT_EQ(getwordtext(rec, 1, 4, 1), "abc");
  putwordtext("abcdefgh", rec, 1, 4, 1);  // cut to max, the last element kept
  EXPECT_EQ(rec, (std::vector<int32_t>{-7, 4, -7, 97, 98, 99, 100, -7}));

  std::vector<int32_t> packed(5, -1);
  // Two characters share an element, the first in the low byte: ff and 'b' (62) give 0x62ff. A max
  // of 5 covers three elements, so the -1 stays. The literal is split because "\xffbc" would be
  // read as one long hex escape.
  putpackedtext("\xff" "bc", packed, 0, 5);
  EXPECT_EQ(packed, (std::vector<int32_t>{3, 0x62ff, 0x0063, 0, -1}));
  EXPECT_EQ(getpackedtext(packed, 0, 5), "\xff" "bc");
  EXPECT_EQ(getpackedtext(packed, 0, 1), "\xff");

  // Four characters to an element, low byte first. The length 6 ends the text after 65 66, so the
  // 00 and ff above them are not taken.
  const int32_t quad[] = {6, 0x64636261, static_cast<int32_t>(0xff006665u)};
  EXPECT_EQ(getquadtext0(quad), "abcdef");
  const int32_t quadlong[] = {1000000, 0x41414141};
  EXPECT_EQ(getquadtext(quadlong, 0), "AAAA");  // the array's end stops it

  std::vector<int32_t> view(3, 0);
  stringtobytes("AB\xff" "C", view, 1);
  // Byte positions start at 0 with two bytes to an element, so position 1 is the high byte of the
  // first one. An element is kept as a signed word: 42 and ff make 0xff42, stored as 0xffffff42,
  // and arraybyte still gives 0xff without the sign.
  EXPECT_EQ(view, (std::vector<int32_t>{0x4100, static_cast<int32_t>(0xffffff42), 0x43}));
  EXPECT_EQ(arraybyte(view, 3), 0xff);
  std::string text(4, '?');
  // The size of the string says how many bytes are wanted. In the second call, eight are asked
  // from byte 3 of a six-byte view, so three are copied and the five question marks stay.
  bytestostring(view, 1, text);
  EXPECT_EQ(text, "AB\xff" "C");
  std::string toolong(8, '?');
  bytestostring(view, 3, toolong);  // stops at the array's end
  EXPECT_EQ(toolong, std::string("\xff" "C\0?????", 8));
}

TEST_F(RecordsTest, RecordWordTextNeverShowsAnOldBuffer) {
  std::string rec(20, '\0');
  rec[0] = 2;
  rec[2] = 'o';
  rec[4] = 'k';
  writeall(root / "names.bin", rec);
  // The file holds exactly one 20-byte record: a length word and nine character words. After this
  // read gives "ok", the reads of record 1, past the end, and of record -1 must give an empty text
  // and not "ok" again.
  EXPECT_EQ(getrecordwordtext(0, root / "names.bin", 20, 0, 9, 0), "ok");
  EXPECT_EQ(getrecordwordtext(1, root / "names.bin", 20, 0, 9, 0), "");
  EXPECT_EQ(getrecordwordtext(-1, root / "names.bin", 20, 0, 9, 0), "");
}

}  // namespace
