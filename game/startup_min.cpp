// The entry procedure's first steps: the version line in the log, the random
// seed and the command line. The rest of start-up follows them.
#include "engine/debuglog.h"
#include "engine/util.h"
#include "game/commandline.h"
#include "game/version.h"

int talemill_main(int argc, char** argv) {
  debuglogline(version_line());
  seed_random_from_clock();
  parsecommandline(argc, argv);
  return 0;
}
