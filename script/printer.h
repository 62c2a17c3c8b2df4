// The source-like printer of the debugger: the names of script nodes, and the
// one line that shows where the running scripts are, from the outermost node
// of the selected instance in to the node the top instance is at.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The code of running instance `slot`; empty when it is not loaded.
std::span<const int32_t> instance_code(int32_t slot);
// The node at word ptr lies inside the code, its arguments' offsets included.
bool script_node_fits(std::span<const int32_t> code, int32_t ptr);

// Keyword of a flow id ("do", "if", ...); "flow" + id for an unknown one.
std::string flow_keyword(int32_t flowid);
// Name of a math operator ("add", "<<", "&&", ...); "math" + id for an unknown one.
std::string math_operator_name(int32_t op);

// The name of the node at word `ptr` of a script's code: a number its value, a
// flow node its keyword, "globalN", a local by local_var_name, a math node its
// operator, "cmdN", a script call the called script's name. A node that does
// not lie inside the code gives "<bad node PTR>", an unknown kind "<kind K>".
std::string script_node_name(std::span<const int32_t> code, int32_t ptr, int32_t argcount);

// The line for the selected instance (0..nowscript): walks the frames on the
// script stack from the top instance's current node outward, through the
// instances beneath it, down to the selected one, and reads from its root in.
// A node in the middle of its arguments shows ":" argument "/" count, a node
// whose arguments are all evaluated their values; a for loop its variable,
// start and end; a switch its value and the branch taken. Frames that do not
// add up raise "state corrupt; stack underflow N" or "... stack garbage N"
// and give the text built so far. Empty when no script runs.
std::string script_source_text(int32_t selected);
