// Compiled scripts and the script cache.
#include "script/scriptcache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "engine/files.h"
#include "engine/records.h"
#include "engine/util.h"
#include "gamedata/lumps.h"
#include "script/interpreter.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"

// Keeps compiled scripts in a fixed table of slots, loading them from disk on demand and evicting
// the least valuable when words or slots run out. A lookup goes through find_cached_script first;
// on a miss, cache_script checks the file's header, makes room, decodes the code to 32-bit words
// and fills a free slot. Running instances hold slot numbers, so freeing an entry sets theirs to
// -1 and attach_script_code loads the code again later. cachedscripts and cachedwords must change
// together with the slots, because the capacity test relies on them.
ScriptCacheEntry scriptcache[SCRIPT_CACHE_SLOTS];
int32_t cachedscripts = 0;
int32_t cachedwords = 0;
int32_t scriptstartcount = 0;
int32_t scriptcache_generation = 0;

namespace {

// The slot a script id was last found in, by the id's low bits, so that a
// cached script is found without looking through every slot.
constexpr int32_t CACHE_HINTS = 256;
// A hint may be stale or shared by several ids, so it counts only after the slot's id has been
// compared.
int32_t cachehint[CACHE_HINTS] = {};

fs::path find_script_file(int32_t id) {
  // Resolved one at a time: a name that is missing costs a search of its
  // folder, so the later candidates are looked for only when the earlier
  // ones are not there.
  const std::string name = std::to_string(id);
  const std::pair<const fs::path*, const char*> candidates[] = {
      {&tempfolder, ".ksz"}, {&tempfolder, ".ksx"}, {&workfolder, ".ksx"}};
  for (const auto& [folder, extension] : candidates) {
    const fs::path path = resolve_path(*folder / (name + extension));
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path;
  }
  return {};
}

// A signed 16-bit little-endian word at a byte offset, 0 past the end.
int32_t header_word(const uint8_t* bytes, int64_t length, int64_t offset) {
  if (offset < 0 || offset + 2 > length) return 0;
  // The cast through int16_t extends the sign: bytes FE FF give -2, not 65534.
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

int32_t free_cache_slot() {
  for (int32_t slot = 0; slot < SCRIPT_CACHE_SLOTS; ++slot)
    if (scriptcache[slot].id == 0) return slot;
  return -1;
}

// The slot must be occupied, since both totals are lowered without a check. Size and refcount have
// to be read before the entry is reset.
void free_cache_entry(int32_t slot) {
  ScriptCacheEntry& entry = scriptcache[slot];
  const bool inuse = entry.refcount != 0;
  cachedwords -= entry.size;
  cachedscripts -= 1;
  entry = ScriptCacheEntry{};  // frees the code
  scriptcache_generation += 1;
  if (inuse) {
    // Instances still using this slot lose it here; otherwise they would run whatever script is
    // loaded into it next.
    for (int32_t i = 0; i <= nowscript && i < MAX_RUNNING_SCRIPTS; ++i)
      if (runningscripts[i].cacheslot == slot) runningscripts[i].cacheslot = -1;
  }
}

}  // namespace

int32_t find_cached_script(int32_t id) {
  // Id 0 marks a free slot, so a search for it would match an empty one.
  if (id == 0) return -1;
  // Going through unsigned keeps the index in range for negative ids: -1 gives 255. Ids 1 and 257
  // share hint 1, which costs a scan but gives no wrong result.
  int32_t& hint = cachehint[static_cast<uint32_t>(id) % CACHE_HINTS];
  if (hint >= 0 && hint < SCRIPT_CACHE_SLOTS && scriptcache[hint].id == id) return hint;
  for (int32_t slot = 0; slot < SCRIPT_CACHE_SLOTS; ++slot) {
    if (scriptcache[slot].id == id) {
      hint = slot;
      return slot;
    }
  }
  return -1;
}

// Returns the slot, or -1 once the error is reported. A load may evict other scripts, even running
// ones, so slot numbers obtained earlier must be checked again afterwards. Uses and references are
// left for the caller to count.
int32_t cache_script(int32_t id) {
  if (const int32_t cached = find_cached_script(id); cached >= 0) return cached;

  const fs::path path = find_script_file(id);
  if (path.empty()) {
    scripterr("script id " + std::to_string(id) + " does not exist");
    return -1;
  }
  const FileHandle file = open_file_handle(path, "rb");
  if (!file) {
    scripterr("script id " + std::to_string(id) + " does not exist");
    return -1;
  }
  std::error_code ec;
  const auto filesize = fs::file_size(path, ec);
  // A failed size query becomes length 0, which the header check below rejects.
  const int64_t length = ec ? 0 : static_cast<int64_t>(filesize);

  // The header is at most 12 bytes; a file that ends inside it reads the
  // missing words as 0.
  uint8_t header[12] = {};
  const size_t headerbytes = std::fread(header, 1, sizeof header, file.get());
  const int64_t hlen = static_cast<int64_t>(headerbytes);
  const int32_t codestart = header_word(header, hlen, 0);
  int32_t locals = std::max(header_word(header, hlen, 2), 0);
  // The code start tells which header words exist: with code at byte 4 there is no argument count,
  // and the word at byte 4 is already code.
  int32_t args = codestart >= 6 ? header_word(header, hlen, 4) : SCRIPT_ARGS_NOT_GIVEN;
  int32_t format = codestart >= 8 ? header_word(header, hlen, 6) : 0;

  // The code cannot begin inside the first two header words or past the file.
  if (codestart < 4 || codestart > length) {
    scripterr("script " + std::to_string(id) + " has an impossible header: code start " + std::to_string(codestart) +
              " in a file of " + std::to_string(length) + " bytes");
    return -1;
  }
  if (format >= 3) {
    scripterr("script" + numtext(id) + " is in an unsupported format");
    return -1;
  }
  const int32_t wordsize = format <= 0 ? 2 : 4;
  int64_t strtableoffset = 0;
  if (codestart >= 12) {
    strtableoffset = static_cast<int32_t>(static_cast<uint32_t>(header[8]) | (static_cast<uint32_t>(header[9]) << 8) |
                                          (static_cast<uint32_t>(header[10]) << 16) |
                                          (static_cast<uint32_t>(header[11]) << 24));
  } else if (codestart == 10) {
    strtableoffset = header_word(header, hlen, 8);
  }
  int32_t strtable = 0;
  // Turns a byte offset in the file into a word index in the code: offset 212 with code start 12
  // and 4-byte words gives 50.
  if (strtableoffset != 0) strtable = static_cast<int32_t>((strtableoffset - codestart) / wordsize);

  const int64_t words = (length - codestart) / wordsize;
  if (words > SCRIPT_CACHE_WORDS) {
    scripterr("Script " + std::to_string(id) + " exceeds maximum size");
    return -1;
  }
  const int32_t wordcount = static_cast<int32_t>(words);
  if (cachedwords + wordcount > SCRIPT_CACHE_WORDS || cachedscripts >= SCRIPT_CACHE_SLOTS)
    evict_scripts(SCRIPT_CACHE_WORDS - wordcount);

  std::vector<int32_t> code;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> fast;
  std::vector<uint8_t> operations;
  std::vector<uint64_t> operands;
  // All the memory is obtained before a slot is taken, so a failure here leaves no half-filled
  // entry, though scripts evicted above stay evicted.
  try {
    code.assign(static_cast<size_t>(wordcount), 0);
    fast.assign(static_cast<size_t>(wordcount), 0);
    operations.assign(static_cast<size_t>(wordcount), 0);
    operands.assign(static_cast<size_t>(wordcount), 0);
    bytes.assign(static_cast<size_t>(wordcount) * wordsize, 0);
  } catch (const std::bad_alloc&) {
    scripterr("Could not allocate memory to load script");
    return -1;
  }
  std::fseek(file.get(), codestart, SEEK_SET);
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
  // Only complete words are decoded; after a short read the rest keep the 0 assigned above.
  const size_t gotwords = got / wordsize;
  for (size_t i = 0; i < gotwords; ++i) {
    const uint8_t* b = bytes.data() + i * wordsize;
    if (wordsize == 2) {
      code[i] = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    } else {
      code[i] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                     (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
  }

  const int32_t slot = free_cache_slot();
  if (slot < 0) {  // eviction always frees one when the cache is full
    scripterr("Could not allocate memory to load script");
    return -1;
  }
  ScriptCacheEntry& entry = scriptcache[slot];
  entry.id = id;
  entry.refcount = 0;
  entry.totaluse = 0;
  // Until a start is counted, the new entry scores no more than 0 and is among the first
  // candidates for eviction.
  entry.lastuse = 0;
  entry.code = std::move(code);
  entry.fast = std::move(fast);
  entry.operations = std::move(operations);
  entry.operands = std::move(operands);
  entry.loops.clear();
  entry.loopat.clear();
  entry.wholestate = 0;
  entry.wholeneed = 0;
  entry.whole.clear();
  entry.wholecalls.clear();
  entry.wholeloopat.clear();
  entry.wholeloops.clear();
  entry.size = wordcount;
  entry.locals = locals;
  entry.args = args;
  entry.strtable = strtable;
  cachedscripts += 1;
  cachedwords += wordcount;
  scriptcache_generation += 1;
  return slot;
}

void evict_scripts(int32_t target) {
  int32_t order[SCRIPT_CACHE_SLOTS];
  int64_t score[SCRIPT_CACHE_SLOTS];
  int32_t count = 0;
  for (int32_t slot = 0; slot < SCRIPT_CACHE_SLOTS; ++slot) {
    const ScriptCacheEntry& entry = scriptcache[slot];
    if (entry.id == 0) continue;
    // The lowest score goes first. 350 uses, last start 1000 and 5120 words give 200 + 1000 - 20 =
    // 1180; the cap on uses lets recent starts outweigh a long history.
    const int64_t s = std::min(entry.totaluse, 200) + static_cast<int64_t>(entry.lastuse) - entry.size / 256;
    // Stable insertion: an equal score goes after the earlier ones.
    int32_t at = count;
    while (at > 0 && score[at - 1] > s) {
      order[at] = order[at - 1];
      score[at] = score[at - 1];
      --at;
    }
    order[at] = slot;
    score[at] = s;
    ++count;
  }
  int64_t goal = target;
  // Large goals are lowered further, leaving spare room so that the next load need not evict again
  // at once: 65536 becomes 49152.
  if (goal > 32768) goal = round_half_even(static_cast<double>(goal) * (1.0 - (goal - 32768) * 0.5 / 65536.0));
  for (int32_t i = 0; i < count; ++i) {
    // Freeing before testing the goal removes at least one entry, which is needed when slots ran
    // out but words did not.
    free_cache_entry(order[i]);
    if (goal >= cachedwords) break;
  }
}

// Lower ids pass through unchanged. Higher ones index 40-byte records, so 16386 reads from byte
// 80. An unreadable file or record returns the id as given; a record with target 0 reports the
// script and returns 0.
int32_t resolve_imported_script(int32_t id, int32_t lookupset) {
  if (id <= 16383) return id;
  const fs::path lookup = resolve_path(workfolder / ("lookup" + std::to_string(lookupset) + ".bin"));
  std::error_code ec;
  if (!fs::is_regular_file(lookup, ec)) return id;
  const FileHandle file = open_file_handle(lookup, "rb");
  if (!file) return id;
  const int64_t record = static_cast<int64_t>(id) - 16384;
  uint8_t bytes[40] = {};
  if (std::fseek(file.get(), static_cast<long>(record * 40), SEEK_SET) != 0) return id;
  if (std::fread(bytes, 1, sizeof bytes, file.get()) != sizeof bytes) return id;
  const int32_t target = header_word(bytes, 40, 0);
  if (target != 0) return target;
  // The name has 36 bytes after the two leading words; clamping keeps a bad length inside the
  // buffer.
  const int32_t namelength = std::clamp(header_word(bytes, 40, 2), 0, 36);
  std::string name(reinterpret_cast<const char*>(bytes + 4), static_cast<size_t>(namelength));
  scripterr("Script " + name + " is not imported");
  return 0;
}

// Gives an instance its code back after eviction. If loading fails every script is aborted, so
// callers must not assume the instance still runs.
void attach_script_code(int32_t instance, bool count) {
  if (instance < 0 || instance >= MAX_RUNNING_SCRIPTS) return;
  ScriptInstance& inst = runningscripts[instance];
  if (inst.cacheslot < 0) {
    const int32_t slot = cache_script(inst.id);
    if (slot < 0) {
      abort_all_scripts();
      return;
    }
    inst.cacheslot = slot;
    // The reference is counted even without count, because free_cache_entry looks for instances to
    // detach only when refcount is not 0.
    scriptcache[slot].refcount += 1;
    if (count) scriptcache[slot].totaluse += 1;
  }
  if (count) {
    scriptstartcount += 1;
    scriptcache[inst.cacheslot].lastuse = scriptstartcount;
  }
}

void abort_scripts_flush_cache() {
  // Scripts stop before their code is freed, so no running instance is detached midway.
  abort_all_scripts();
  evict_scripts(0);
  // Every entry is free now; the counts follow.
  cachedscripts = 0;
  cachedwords = 0;
}
