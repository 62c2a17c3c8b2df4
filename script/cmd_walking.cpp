// Script commands of this family register their handlers here.
#include "script/commands.h"

void register_cmd_walking() {}
