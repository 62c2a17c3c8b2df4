// The script assembler: turns a readable form of compiled scripts into the
// files a game carries (id.ksz / id.ksx, plotscr.lst, lookup<n>.bin and the
// .ksp archive of the compiled scripts). Used by tests, fuzzing, benchmarks
// and the demo game; it writes these files and never reads them.
//
// Source form (';' starts a comment):
//   script ID [name NAME] [locals N] [args N] [format F] [header H]
//             [strtable BYTES] [ext ksz|ksx]
//     EXPR                      the root node (a flow node for a sound script)
//     [strings W ...]           words placed after the code; the string-table
//                               offset points at them unless strtable is given
//     [tail W ...]              raw words appended after everything else
//     [truncate BYTES]          cut the file to that many bytes
//   end
//   lookup SET RECORD TARGET NAME   an entry of lookup<SET>.bin
//
// EXPR:
//   123, -5, 0x1F       number node
//   g5, l2              global 5, local 2
//   &g5, &l2            variable references as numbers (5, NOT 2 = -3)
//   (do E...) (if C (then E...) (else E...)) (for REF START END STEP (do E...))
//   (while C (do E...)) (return E) (exitreturn E) (break N) (continue N)
//   (exit) (switch V CASE (do ...) ... [(do ...)])
//   (add A B) ... every math operator by name or symbol: random exponent mod
//     divide multiply subtract add xor or and equal notequal less greater
//     lessequal greaterequal setvar inc dec not andalso orelse xorlogical,
//     + - * / % ^ == != < > <= >= := += -= ! && || ^^
//   (cmd ID E...)  (call ID E...)  (node KIND VALUE E...)
//   (number N) (global N) (local N)
//   (raw W...)     a node of exactly these words
//   @W             as an argument: the raw offset W instead of a node
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scriptasm {

struct Script {
  int32_t id = 0;
  std::string name;
  std::string ext = "ksz";
  std::vector<uint8_t> bytes;  // the whole compiled file
  std::vector<int32_t> code;   // the code words as assembled (before narrowing)
};

struct LookupEntry {
  int32_t set = 1;
  int32_t record = 0;  // stands for script number 16384 + record
  int32_t target = 0;  // 0 = not imported
  std::string name;
};

struct Assembly {
  bool ok = false;
  std::string error;  // "line N: ..." when not ok
  std::vector<Script> scripts;
  std::vector<LookupEntry> lookups;
};

Assembly assemble(std::string_view source);

// plotscr.lst: records of 20 words: id, name length, the name one byte each.
std::vector<uint8_t> plotscr_list(const std::vector<Script>& scripts);
// lookup<set>.bin for one set: records of 20 words: target, name length, name.
std::vector<uint8_t> lookup_table(const std::vector<LookupEntry>& entries, int32_t set);
// A lump archive of (name, data) pairs.
std::vector<uint8_t> lump_archive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& lumps);
// The .ksp archive holding every script file.
std::vector<uint8_t> ksp_archive(const Assembly& assembly);

// Writes each script as folder/id.ext, plus plotscr.lst and lookup<n>.bin
// when there is anything for them. False (with the reason) on a write failure.
bool write_script_files(const Assembly& assembly, const std::filesystem::path& folder, std::string* error = nullptr);
bool write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

}  // namespace scriptasm
