// What each kind of browser lists, checks and previews (the list and the keys
// are browser.cpp's).
#pragma once

#include "menus/browser/browser.h"

// Checks a file about to be listed, by the browser's kind: false when it is
// left out of the list; a file that fails becomes a rejected entry whose about
// text says why.
bool check_browse_file(const BrowseState& st, BrowseEntry& entry);
// The kind's info line and preview for the entry under the cursor.
void describe_browse_file(BrowseState& st);
