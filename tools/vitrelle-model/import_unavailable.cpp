// The import where Assimp is not built (the Windows exe): check works, import says why
// it does not.
#include <cstdio>

#include "import.h"

namespace vmodel {

const char kImportUsage[] =
    "vitrelle-model import is not part of this build (Assimp is built for Linux only);\n"
    "import on Linux and copy the model file into model/.\n";

const char kRestoreUsage[] = "vitrelle-model restore is not part of this build; copy NAME.txt.bak back by hand.\n";

int ImportMain(int, char**, int) {
  std::fprintf(stderr, "vitrelle-model: import is not part of this build (Assimp is built for Linux only)\n");
  return 1;
}

int RestoreMain(int, char**, int) {
  std::fprintf(stderr, "vitrelle-model: restore is not part of this build (it goes with import)\n");
  return 1;
}

}  // namespace vmodel
