// Shared set-up of the inventory tests: an empty inventory, no tags, no
// party, and slots filled directly.
#pragma once

#include <cstdint>
#include <vector>

#include "state/inventory.h"
#include "state/party.h"
#include "tests/gamedata/lumpfixture.h"

class InventoryFixture : public LumpFixture {
 protected:
  void SetUp() override {
    LumpFixture::SetUp();
    empty_inventory(inventory);
    tags.fill(0);
    clear_party_arrays();
    for (auto& four : herotags) four.fill(0);
    for (auto& four : itemtags) four.fill(0);
  }
  static void put(int32_t slot, int32_t item, int32_t count) {
    inventory[static_cast<size_t>(slot)] = {-1, item, count, ""};
    refresh_inventory_caption(slot);
  }
  // Counts of slots 0..upto, 0 for a free slot.
  static std::vector<int32_t> counts(int32_t upto) {
    std::vector<int32_t> out;
    for (int32_t s = 0; s <= upto; ++s) {
      const auto& slot = inventory[static_cast<size_t>(s)];
      out.push_back(slot.used ? slot.count : 0);
    }
    return out;
  }
};
