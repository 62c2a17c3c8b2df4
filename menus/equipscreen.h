// The equip screen: what one active hero wears in its weapon and four armour
// slots, the items of the inventory that fit each, the hero's maximum
// statistics with a preview of a change, equipping, unequipping and
// stripping everything at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/party.h"

using StatPreview = std::array<int32_t, STAT_COUNT>;

// The change to each statistic that wearing candidate (item id + 1, 0
// nothing) in equipment slot equipslot would make to the hero in slot, each
// cut to the statistic's cap when it has one.
StatPreview equip_preview(int32_t slot, int32_t equipslot, int32_t candidate1);
// The label and the value shown for statistic i with a preview: the name
// followed by "+n" or "-n" when the preview is not 0, and the maximum plus the
// preview (cut to the cap) with a leading blank when not negative.
struct EquipStatText {
  std::string label, value;
};
EquipStatText equip_stat_text(int32_t slot, int32_t stat, int32_t preview, const std::string& name,
                              const PartyStats& st);

// Runs the screen for an active hero.
void equip_screen(int32_t slot, PartyStats& st);
