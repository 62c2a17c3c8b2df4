// Unpacking a 64 MB archive against copying the same file with cp on the same
// disk, and the cost of the case-blind name resolver.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"

namespace {

constexpr uint32_t LUMP_BYTES = 1 << 20;
constexpr int LUMP_COUNT = 64;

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

// 64 lumps of 1 MB, with a few small ones between them as real games have.
const fs::path& archive() {
  static const fs::path file = [] {
    const fs::path made = benchfolder() / "big.rpg";
    std::FILE* out = std::fopen(made.c_str(), "wb");
    std::vector<char> data(LUMP_BYTES);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 4096);
    auto lump = [&](const std::string& name, uint32_t length) {
      std::fwrite(name.c_str(), 1, name.size() + 1, out);
      const char header[4] = {static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24),
                              static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF)};
      std::fwrite(header, 1, 4, out);
      std::fwrite(data.data(), 1, length, out);
    };
    for (int n = 0; n < LUMP_COUNT; ++n) {
      lump("LUMP" + std::to_string(n) + ".BIN", LUMP_BYTES);
      lump("small" + std::to_string(n) + ".txt", 100);
    }
    std::fclose(out);
    return made;
  }();
  return file;
}

void clear_dest() {
  fs::remove_all(benchfolder() / "dest");
  fs::create_directories(benchfolder() / "dest");
}

double unpack_seconds() {
  const fs::path& source = archive();
  clear_dest();
  const auto start = std::chrono::steady_clock::now();
  extractlumps(source, benchfolder() / "dest");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cp_seconds() {
  clear_dest();
  const std::string command = "cp '" + archive().string() + "' '" + (benchfolder() / "dest/copy.rpg").string() + "'";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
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
  // The figure that matters: the median unpacking time over the median cp
  // time of the same file, measured alternately in this run.
  std::vector<double> unpack, copy;
  for (int round = 0; round < 7; ++round) {
    unpack.push_back(unpack_seconds());
    copy.push_back(cp_seconds());
  }
  std::sort(unpack.begin(), unpack.end());
  std::sort(copy.begin(), copy.end());
  const double u = unpack[unpack.size() / 2], c = copy[copy.size() / 2];
  std::printf("unpack 64 MB: %.1f ms, cp: %.1f ms, ratio %.2f (limit 1.50)\n", u * 1000, c * 1000, c > 0 ? u / c : 0.0);
  benchmark::Shutdown();
  fs::remove_all(benchfolder());
  return 0;
}
