// The fixture game and the scratch folder the exploration benchmarks share.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "gamedata/gen.h"

namespace benchgames {

// A fresh folder of this run under the system's temporary folder, with temp/.
inline std::filesystem::path scratch(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p = fs::temp_directory_path() / (name + "." + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p / "temp");
  return p;
}

// A wrapping 64 x 64 meadow with 100 NPC kinds, each its own walkabout, four
// heroes in a caterpillar and no NPC placed yet.
inline fixture::GameSpec busy_meadow() {
  fixture::GameSpec desc = fixture::default_game();
  desc.gen_words[GEN_OPTION_BITS] = 1 << OPT_CATERPILLAR;
  fixture::MapSpec& map = desc.maps[0];
  map.width = map.height = 64;
  for (auto& layer : map.layers) layer.assign(64 * 64, 0);
  for (size_t i = 0; i < map.layers[0].size(); ++i) map.layers[0][i] = static_cast<uint8_t>(i % 7);
  map.pass.assign(64 * 64, 0);
  map.foemap.assign(64 * 64, 0);
  map.header[fixture::HDR_EDGE_MODE] = 1;
  map.header[fixture::HDR_LAYER_FLAGS] = 3;
  map.npcdefs.clear();
  map.npcs.clear();
  desc.sprites[4].assign(100, fixture::builder_sprite(4, "person"));
  for (int d = 0; d < 100; ++d) {
    fixture::NpcDefSpec def;
    def.picture = d;
    def.palette = d % 2;
    map.npcdefs.push_back(def);
  }
  for (int h = 1; h < 4; ++h) {
    fixture::HeroSpec hero = desc.heroes[0];
    hero.name = "Hero" + std::to_string(h);
    desc.heroes.push_back(hero);
  }
  desc.start_x = 12;
  desc.start_y = 8;
  return desc;
}

}  // namespace benchgames
