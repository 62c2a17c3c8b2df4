// The menus' per-tick work: drawing the open main menu (its special items take
// their captions from the .stt lump each frame) and opening a menu from the
// menu lumps.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "menus/menustack.h"
#include "tests/harness/scripted_platform.h"
#include "tools/fixture/fixture.h"

namespace {

namespace fs = std::filesystem;

// The default game with its default main menu, with or without a captions lump.
void use_game(bool withcaptions) {
  fixture::GameSpec desc = fixture::default_game();
  desc.menus = {fixture::default_main_menu()};
  if (withcaptions) desc.raw_lumps = {{"fixture.stt", std::string(160 * 11, '\0')}};
  const fs::path folder = fs::temp_directory_path() / ("bench_menus_" + std::to_string(withcaptions));
  fs::remove_all(folder);
  std::string error;
  if (!fixture::write_game_folder(desc, folder, error)) return;
  workfolder = folder;
  lumpprefix = (folder / desc.archinym).string();
  tempfolder = folder;
  forget_record_sizes();
  read_general_data_lump(game_lump("gen"));
  set_menu_definition_paths((folder / "menus.bin").string(), (folder / "menuitem.bin").string());
  size_map_header();
  gmap[GMAP_MENU_MAP_ALLOWED] = 1;
  gmap[GMAP_MENU_SAVE_ALLOWED] = 1;
}

void BM_DrawMainMenu(benchmark::State& state) {
  ScriptedPlatform sp;
  sp.install();
  use_game(state.range(0) != 0);
  open_menu_by_id(0, 0);
  for (auto _ : state) {
    draw_open_menus(0);
    benchmark::ClobberMemory();
  }
  close_all_menus();
}
BENCHMARK(BM_DrawMainMenu)->Arg(0)->Arg(1)->ArgName("captions");

void BM_OpenAndCloseMainMenu(benchmark::State& state) {
  ScriptedPlatform sp;
  sp.install();
  use_game(true);
  for (auto _ : state) {
    open_menu_by_id(0, 0);
    close_all_menus();
  }
}
BENCHMARK(BM_OpenAndCloseMainMenu);

}  // namespace

BENCHMARK_MAIN();
