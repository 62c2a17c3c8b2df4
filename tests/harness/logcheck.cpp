// Reading the debug log back in tests.
#include "tests/harness/logcheck.h"

#include <fstream>

#include "engine/debuglog.h"

// Reads the whole file afresh on each call; a log that cannot be opened gives an empty list.
std::vector<std::string> debuglog_lines() {
  std::ifstream file(debuglog_path(), std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    // Binary mode may leave the CR, and getline drops only the LF; a CR left here would break the
    // whole-line comparison in logged_since.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The count doubles as an index: after 3 lines the mark is 3, and the next line logged is
// lines[3].
size_t debuglog_mark() { return debuglog_lines().size(); }

bool logged_since(size_t mark, std::string_view text) {
  std::vector<std::string> lines = debuglog_lines();
  for (size_t i = mark; i < lines.size(); ++i) {
    if (lines[i] == text) return true;
  }
  return false;
}

bool logged_containing_since(size_t mark, std::string_view text) {
  std::vector<std::string> lines = debuglog_lines();
  for (size_t i = mark; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return true;
  }
  return false;
}

size_t count_logged_containing_since(size_t mark, std::string_view text) {
  std::vector<std::string> lines = debuglog_lines();
  size_t count = 0;
  for (size_t i = mark; i < lines.size(); ++i) {
    // A line holding the text twice still counts once.
    if (lines[i].find(text) != std::string::npos) ++count;
  }
  return count;
}
