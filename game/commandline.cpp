/*
 * Walks the program's arguments, turning options into display settings and help or version text,
 * and keeping plain arguments in a fixed table that argcount and argitem read later.
 * parsecommandline hands a copied list to parsearguments and passes any text that comes back to
 * printandend, which leaves through a replaceable exit function. The table is shared state that
 * each walk empties first, so argitem answers for the latest walk.
 */
#include "game/commandline.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/display.h"
#include "engine/util.h"
#include "game/version.h"

namespace {

std::array<std::string, MAX_KEPT_ARGS> keptargs;
int32_t keptcount = 0;

void default_exit(int exitcode) { std::exit(exitcode); }
void (*printandend_exit)(int) = default_exit;

// On this platform absolute paths begin with "/", so such an argument is an
// option only when it names nothing that exists.
bool names_existing(const std::string& arg) {
  // With an error code the check does not throw, and a path that cannot be examined counts as
  // absent.
  std::error_code ec;
  return std::filesystem::exists(arg, ec);
}

bool is_option(const std::string& arg) {
  if (arg[0] == '-') return true;
  // An existing "/tmp" is thus a plain argument, while "/f" is the fullscreen option as long as no
  // such file exists.
  return arg[0] == '/' && !names_existing(arg);
}

// The leading digits of a number argument, saturated to the 32-bit range.
int32_t leading_number(const std::string& arg) {
  int64_t n = 0;
  for (char ch : arg) {
    if (ch < '0' || ch > '9') break;
    // Digits stop being added once n passes 2^32, so the 64-bit value cannot overflow: "12ab"
    // gives 12, and "99999999999" stops at 9999999999, which saturates to 2147483647.
    if (n <= (int64_t{1} << 32)) n = n * 10 + (ch - '0');
  }
  return saturate32(n);
}

void keep(const std::string& arg) {
  // Arguments past the eighth are dropped silently.
  if (keptcount < MAX_KEPT_ARGS) keptargs[static_cast<size_t>(keptcount++)] = arg;
}

}  // namespace

std::string helptext() {
  std::string text =
      "-? -help            Display this help screen\r\n"
      "-v -version         Show version and build info\r\n"
      "-f -fullscreen      Start in full-screen mode if possible\r\n"
      "-w -windowed        Start in windowed mode (default)\r\n";
  return text + display_optionshelp() + "\r\n";
}

std::string parsearguments(const std::vector<std::string>& args) {
  keptcount = 0;
  for (std::string& arg : keptargs) arg.clear();
  std::string toshow;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument names nothing; it is passed over.
    if (arg.empty()) continue;
    if (!is_option(arg)) {
      keep(arg);
      continue;
    }
    const std::string name = arg.substr(1);
    if (name == "w" || name == "windowed") {
      display_setwindowed(1);
    } else if (name == "f" || name == "fullscreen") {
      display_setwindowed(0);
    } else if (name == "v" || name == "version") {
      toshow += version_text();
    } else if (name == "?" || name == "help") {
      toshow += helptext();
    } else if (name == "s" || name == "smooth") {
      display_setoption("smooth", 1);
    } else {
      // Any other name takes the next argument as its number when it is one.
      if (i + 1 >= args.size()) break;
      const std::string& next = args[i + 1];
      // The next argument is used up only when it starts with a digit, even if the option's name
      // is unknown; otherwise it gets its own turn in the walk.
      if (next.empty() || next[0] < '0' || next[0] > '9') continue;
      ++i;
      int32_t value = leading_number(next);
      if (name == "z" || name == "zoom") {
        display_setoption("zoom", value);
      } else if (name == "b" || name == "border") {
        display_setoption("border", value);
      } else if (name == "d" || name == "depth") {
        display_setoption("depth", value);
      }
    }
  }
  return toshow;
}

void parsecommandline(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  std::string toshow = parsearguments(args);
  if (!toshow.empty()) printandend(toshow);
}

int32_t argcount() { return keptcount; }

std::string argitem(int32_t n) {
  if (n < 1 || n > keptcount) return "";
  return keptargs[static_cast<size_t>(n - 1)];
}

void printandend(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  printandend_exit(0);
}

void set_printandend_exit_hook(void (*hook)(int exitcode)) {
  printandend_exit = hook ? hook : default_exit;
}

void togglefullscreen() { display_togglewindowed(); }

bool makefolder(const std::string& path) {
  std::error_code ec;
  // A folder that already exists also gives false, since nothing was created; the parent must
  // exist.
  return std::filesystem::create_directory(path, ec) && !ec;
}

void setwindowtitle(const std::string& text) { display_settitle(text); }
