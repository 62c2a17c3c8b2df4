// scriptasm SOURCE -o FOLDER [--ksp FILE]: assembles the scripts of SOURCE into
// FOLDER (id.ksz / id.ksx, plotscr.lst, lookup<n>.bin) and, with --ksp, also
// writes the .ksp archive of the compiled scripts.
#include <fstream>
#include <iostream>
#include <sstream>

#include "scriptasm.h"

int main(int argc, char** argv) {
  std::string source, folder, ksp;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) folder = argv[++i];
    else if (arg == "--ksp" && i + 1 < argc) ksp = argv[++i];
    else if (source.empty()) source = arg;
    else {
      std::cerr << "scriptasm: unexpected argument " << arg << "\n";
      return 2;
    }
  }
  if (source.empty() || (folder.empty() && ksp.empty())) {
    std::cerr << "usage: scriptasm SOURCE -o FOLDER [--ksp FILE]\n";
    return 2;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << "scriptasm: cannot read " << source << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const scriptasm::Assembly assembly = scriptasm::assemble(text.str());
  if (!assembly.ok) {
    std::cerr << source << ": " << assembly.error << "\n";
    return 1;
  }
  std::string error;
  if (!folder.empty() && !scriptasm::write_script_files(assembly, folder, &error)) {
    std::cerr << "scriptasm: " << error << "\n";
    return 1;
  }
  if (!ksp.empty() && !scriptasm::write_bytes(ksp, scriptasm::ksp_archive(assembly))) {
    std::cerr << "scriptasm: cannot write " << ksp << "\n";
    return 1;
  }
  return 0;
}
