// Reading the debug log back in tests.
//
//   size_t mark = debuglog_mark();
//   ... code that should log ...
//   EXPECT_TRUE(logged_since(mark, "Tried to free unallocated page 2"));
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The lines of the debug log (debuglog_path()), without their CR LF.
std::vector<std::string> debuglog_lines();
// The number of lines logged so far.
size_t debuglog_mark();
// True when a line logged after the mark equals the text.
bool logged_since(size_t mark, std::string_view text);
// True when a line logged after the mark contains the text.
bool logged_containing_since(size_t mark, std::string_view text);
// The number of lines logged after the mark that contain the text.
size_t count_logged_containing_since(size_t mark, std::string_view text);
