// NPC activation: what happens when the player uses, touches or steps on an
// NPC, or a script asks for one to be used; the visibility of NPC instances by
// their tags; and the NPC references of scripts.
#pragma once

#include <cstdint>

// The instance an NPC reference names: -300..-1 instance -1 - reference
// (whatever it holds), 0..99 the copy-th shown instance of that definition; -1 none.
int32_t resolve_npc_ref(int32_t reference, int32_t copy);
// The definition of a shown instance (id + 1 in 1..100), else null.
struct NpcDefinition;
NpcDefinition* npc_definition_of(int32_t instance);

namespace explore {
// Activates the NPC ahead of the leader (use key), or the talked-to NPC
// (touch, step-on, a script's request); causes as in game/mainloop.h.
void activatenpc(int32_t cause);
// Shows and hides every instance by its definition's tag conditions and one-time tag.
void update_npc_visibility();
}  // namespace explore
