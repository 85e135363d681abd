// vitrelle-model import: any file Assimp reads into one model text file, read in a child
// process so that a fault in the reader ends in a message, never in a written file.
// Also the warnings of vitrelle-model check about models that load but show badly.
#pragma once

#include <string>
#include <vector>

class Tmodel;

namespace vmodel {

extern const char kImportUsage[];
extern const char kRestoreUsage[];

// The import subcommand; argv[first..] are its arguments. Returns the exit code.
int ImportMain(int argc, char** argv, int first);

// The restore subcommand: puts back the key files that import kept as NAME.txt.bak.
int RestoreMain(int argc, char** argv, int first);

// What is wrong with a loaded display model: nothing drawn, cut off by the plate's edge,
// flat and edge-on to the starting view, more triangles than the budget. Empty when it
// shows well.
std::vector<std::string> ModelWarnings(const Tmodel& model);

}  // namespace vmodel
