// Record files of signed 16-bit little-endian words, the record-set transfer,
// bit arrays, memory-image files, words and counted strings at file positions,
// and texts kept in integer arrays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "engine/files.h"

// The general record buffer that loaders borrow for one operation at a time.
constexpr int SCRATCHBUF_WORDS = 32768;
extern int32_t scratchbuf[SCRATCHBUF_WORDS];

// Records (record numbers from 0; index -1 = the current position).
int32_t loadrecord(std::span<int32_t> array, std::FILE* file, int32_t n, int32_t index);
int32_t loadrecordfrom(std::span<int32_t> array, const fs::path& filename, int32_t n, int32_t index);
void putrecord(std::span<const int32_t> array, std::FILE* file, int32_t n, int32_t index);
void putrecordto(std::span<const int32_t> array, const fs::path& filename, int32_t n, int32_t index);

// Record-set transfer: to an array (page < 0) or to rows of the current page.
void setrecordbuffer(std::span<int32_t> array, int32_t size, int32_t page);
void loadrecordset(const fs::path& filename, int32_t record, int32_t row);
void storerecordset(const fs::path& filename, int32_t record, int32_t row);

// Bit arrays, 16 bits per element.
void setbit(std::span<int32_t> array, int32_t offset, int32_t bit, int32_t value);
int32_t readbit(std::span<const int32_t> array, int32_t offset, int32_t bit);

// Memory images: 0xFD, 0x9999, 0, byte length, words.
void loadmemimage(const fs::path& filename, std::span<int32_t> array, std::string_view message);
void savememimage(const fs::path& filename, std::span<const int32_t> array, int32_t length);

// Words, bytes and counted strings at 1-based byte positions (-1 = current).
int32_t getfileword(std::FILE* file, int32_t pos);
int32_t getfileword_named(const fs::path& filename, int32_t pos);
int32_t getfilebyte(std::FILE* file, int32_t pos);
void putfileword(std::FILE* file, int32_t pos, int32_t value);
void putfileword_named(const fs::path& filename, int32_t pos, int32_t value);
void putfilebyte(std::FILE* file, int32_t pos, int32_t value);
std::string getfilestr16(std::FILE* file, int32_t max);
void putfilestr16(std::FILE* file, int32_t max, std::string_view text);
std::string getfilestr8(std::FILE* file, int32_t max);
void putfilestr8(std::FILE* file, int32_t max, std::string_view text);

// Texts in integer arrays.
std::string getwordtext(std::span<const int32_t> array, int32_t offset, int32_t max, int32_t skip);
void putwordtext(std::string_view text, std::span<int32_t> array, int32_t offset, int32_t max, int32_t skip);
std::string getrecordwordtext(int32_t record, const fs::path& filename, int32_t recordsize, int32_t offset,
                              int32_t max, int32_t skip);
std::string getpackedtext(std::span<const int32_t> array, int32_t offset, int32_t max);
void putpackedtext(std::string_view text, std::span<int32_t> array, int32_t offset, int32_t max);
std::string getquadtext(std::span<const int32_t> array, int32_t offset);
std::string getquadtext0(std::span<const int32_t> array);
void bytestostring(std::span<const int32_t> array, int32_t byteoffset, std::string& text);
void stringtobytes(std::string_view text, std::span<int32_t> array, int32_t byteoffset);
// One byte of an array's byte view (two bytes per element, low byte first).
int32_t arraybyte(std::span<const int32_t> array, int32_t byteoffset);
