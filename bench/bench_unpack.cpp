// Unpacking an archive against copying the same file with cp on the same
// disk, for 64 lumps of 1 MB and for 16,384 lumps of 4 KB; cp is started
// directly (no shell between), and both are timed the same way, from the
// start to the end of the work. Also the cost of the case-blind name resolver.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/debuglog.h"
#include "engine/files.h"

namespace {

const fs::path& benchfolder() {
  static const fs::path folder = [] {
    fs::path made = fs::current_path() / "bench_unpack_work";
    fs::remove_all(made);
    fs::create_directories(made / "dest");
    set_debuglog_path((made / "g_debug.txt").string());
    return made;
  }();
  return folder;
}

struct ArchiveShape {
  const char* name;
  int count;
  uint32_t bytes;
};
constexpr ArchiveShape BIG_LUMPS{"64 x 1 MB", 64, 1u << 20};
constexpr ArchiveShape SMALL_LUMPS{"16384 x 4 KB", 16384, 4096};

// count lumps of the given size, with a small one after each of the big
// ones as real games have.
fs::path make_archive(const ArchiveShape& shape) {
  const fs::path made = benchfolder() / (std::to_string(shape.count) + ".rpg");
  std::FILE* out = std::fopen(made.c_str(), "wb");
  std::vector<char> data(shape.bytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 4096);
  auto lump = [&](const std::string& name, uint32_t length) {
    std::fwrite(name.c_str(), 1, name.size() + 1, out);
    const char header[4] = {static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24),
                            static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF)};
    std::fwrite(header, 1, 4, out);
    std::fwrite(data.data(), 1, length, out);
  };
  for (int n = 0; n < shape.count; ++n) {
    lump("LUMP" + std::to_string(n) + ".BIN", shape.bytes);
    if (shape.bytes >= (1u << 20)) lump("small" + std::to_string(n) + ".txt", 100);
  }
  std::fclose(out);
  return made;
}

const fs::path& archive_of(const ArchiveShape& shape) {
  static const fs::path big = make_archive(BIG_LUMPS);
  static const fs::path small = make_archive(SMALL_LUMPS);
  return shape.count == BIG_LUMPS.count ? big : small;
}
const fs::path& archive() { return archive_of(BIG_LUMPS); }

void clear_dest() {
  fs::remove_all(benchfolder() / "dest");
  fs::create_directories(benchfolder() / "dest");
}

double unpack_seconds(const ArchiveShape& shape = BIG_LUMPS) {
  const fs::path& source = archive_of(shape);
  clear_dest();
  const auto start = std::chrono::steady_clock::now();
  extractlumps(source, benchfolder() / "dest");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// cp started straight from here, as a program of its own; -1 when it fails.
double cp_seconds(const ArchiveShape& shape = BIG_LUMPS) {
  clear_dest();
  std::string source = archive_of(shape).string();
  std::string target = (benchfolder() / "dest/copy.rpg").string();
  std::string program = "cp";
  char* argv[] = {program.data(), source.data(), target.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "cp", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Unpack64MB(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(unpack_seconds());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(archive())));
}
BENCHMARK(BM_Unpack64MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_CopyWithCp64MB(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(cp_seconds());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(archive())));
}
BENCHMARK(BM_CopyWithCp64MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// A game folder of 500 lumps: the exact name, another case, and a missing name.
const fs::path& gamefolder() {
  static const fs::path folder = [] {
    const fs::path made = benchfolder() / "game";
    fs::create_directories(made);
    for (int n = 0; n < 500; ++n) std::fclose(std::fopen((made / ("lump" + std::to_string(n) + ".dat")).c_str(), "wb"));
    // A folder that has not changed for a while, as a game folder in play.
    fs::last_write_time(made, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return made;
  }();
  return folder;
}

void BM_ResolveExact(benchmark::State& state) {
  const fs::path name = gamefolder() / "lump250.dat";
  for (auto _ : state) benchmark::DoNotOptimize(resolve_path(name));
}
BENCHMARK(BM_ResolveExact);

void BM_ResolveOtherCase(benchmark::State& state) {
  const fs::path name = gamefolder() / "LUMP250.DAT";
  for (auto _ : state) benchmark::DoNotOptimize(resolve_path(name));
}
BENCHMARK(BM_ResolveOtherCase);

void BM_ResolveMissing(benchmark::State& state) {
  const fs::path name = gamefolder() / "missing.dat";
  for (auto _ : state) benchmark::DoNotOptimize(resolve_path(name));
}
BENCHMARK(BM_ResolveMissing);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The figures that matter: unpacking over cp of the same file, measured
  // alternately in this run; min and median of each.
  for (const ArchiveShape& shape : {BIG_LUMPS, SMALL_LUMPS}) {
    std::vector<double> unpack, copy;
    for (int round = 0; round < 7; ++round) {
      unpack.push_back(unpack_seconds(shape));
      copy.push_back(cp_seconds(shape));
    }
    std::sort(unpack.begin(), unpack.end());
    std::sort(copy.begin(), copy.end());
    const double umin = unpack.front(), cmin = copy.front();
    const double umed = unpack[unpack.size() / 2], cmed = copy[copy.size() / 2];
    if (cmin <= 0) {
      std::printf("%s: cp could not be run\n", shape.name);
      continue;
    }
    std::printf("unpack %s: %.1f ms min, %.1f ms median; cp: %.1f ms min, %.1f ms median; ratio %.2f min, %.2f "
                "median\n",
                shape.name, umin * 1000, umed * 1000, cmin * 1000, cmed * 1000, umin / cmin, umed / cmed);
  }
  benchmark::Shutdown();
  fs::remove_all(benchfolder());
  return 0;
}
