// vitrelle-model import: any file Assimp reads into one model text file, read in a child
// process so that a fault in the reader ends in a message, never in a written file.
// Also the warnings of vitrelle-model check about models that load but show badly.
#pragma once

#include <string>
#include <vector>

class Tmodel;

namespace vmodel {

extern const char kImportUsage[];

// The import subcommand; argv[0] is "import". Returns the exit code.
int ImportMain(int argc, char** argv, int first);

// What is wrong with a loaded display model: nothing drawn, cut off by the plate's edge,
// more triangles than the budget. Empty when it shows well.
std::vector<std::string> ModelWarnings(const Tmodel& model);

}  // namespace vmodel
