// The lump archive reader on arbitrary bytes: it must never crash, hang or
// write anything but plain files directly inside the destination folder.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/files.h"
#include "fuzz/fuzz_support.h"

namespace {

// Aborts (a finding) when the work folder holds anything the reader should
// not have made: only the archive, the destination, and plain files in it.
// The files are removed on the way, so each run starts with an empty
// destination.
void check_nothing_outside(const fs::path& folder, const fs::path& dest) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "in.rpg" && name != "dest") std::abort();
  }
  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(dest)) {
    if (!entry.is_regular_file() || entry.is_symlink()) std::abort();
    written.push_back(entry.path());
  }
  for (const fs::path& file : written) fs::remove(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& folder = fuzzsupport::workfolder();
  const fs::path dest = folder / "dest";
  fs::create_directories(dest);
  const fs::path archive = fuzzsupport::write_input("in.rpg", data, size);

  extractlumps(archive, dest);
  check_nothing_outside(folder, dest);
  lumparchivehas(archive, "*.gen");

  // The first byte, when it is small, gives the length of a filter taken
  // from the bytes after it; the whole input is still read as the archive.
  if (size > 1 && data[0] < 16 && size_t{data[0]} + 1 <= size) {
    const std::string filter(reinterpret_cast<const char*>(data + 1), data[0]);
    extractlumpsmatching(archive, filter, dest);
    check_nothing_outside(folder, dest);
    lumpnamematches(std::string(reinterpret_cast<const char*>(data), size / 2), filter);
  }
  return 0;
}
