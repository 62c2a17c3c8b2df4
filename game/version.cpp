/*
 * Joins the header's constants into version strings; version_text begins with version_line, so the
 * two agree.
 */
#include "game/version.h"

std::string version_line() {
  return std::string(PRODUCT_NAME) + " " + BUILD_LABEL + " " + GFX_BACKEND_NAME + " " +
         MUSIC_BACKEND_NAME + " " + PLATFORM_NAME;
}

// The tag brings its own dot; date label and tag together spell BUILD_LABEL, so change all three
// together.
std::string short_version_line() { return std::string(PRODUCT_NAME) + " " + BUILD_DATE_LABEL + BUILD_TAG; }

std::string version_text() {
  static const char* const notice[] = {
      "A player for games made with a 2D role-playing-game construction engine.",
      "Plays .rpg game archives and unpacked game folders.",
      "This program comes with no warranty of any kind.",
  };
  std::string text = version_line() + "\r\n";
  for (const char* line : notice) text += std::string(line) + "\r\n";
  return text;
}
