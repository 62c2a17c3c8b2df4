// The names scripts and their variables are shown by: a script's display
// name (from plotscr.lst, or the lookup record of an imported number), kept in
// a small cache, and the names of local variables and variable references.
#pragma once

#include <cstdint>
#include <string>

// plotscr.lst and lookup<n>.bin records: 20 words, the script id, the name's
// length and up to 36 name bytes.
constexpr int32_t SCRIPT_NAME_RECORD_BYTES = 40;
constexpr int32_t SCRIPT_NAME_MOST = 36;
constexpr int32_t SCRIPT_NAME_CACHE_SIZE = 25;

// The name of a script: for an imported number (id above 16383, lookup set
// above 0) the name of its lookup record, in brackets when the record imports
// nothing; else the name plotscr.lst gives the id, "[id N]" when it has none,
// and "[none]" for id 0.
std::string script_display_name(int32_t id, int32_t lookupset);
// Empties the name cache (the game changed).
void clear_script_name_cache();

// "localN" when the argument count is not given (999), else "argN" below the
// count and "varM" (M = N - count) from it.
std::string local_var_name(int32_t index, int32_t argcount);
// "globalN" for references 0 and above, else the local name of NOT reference.
std::string var_ref_name(int32_t reference, int32_t argcount);
