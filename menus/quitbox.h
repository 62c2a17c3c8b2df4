// The quit box of the in-game menu: the party's leader stands between "Yes"
// and "No" and the player walks it to one side to answer.
#pragma once

// Sets leavegame to 1 on Yes (with a fade to black) or 0 on cancel, and leaves
// it as it was on No. Every return takes a key snapshot and clears controls
// 0..7 so the answering key does not act again in the menu.
void quit_playing_box();
