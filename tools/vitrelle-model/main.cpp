// vitrelle-model: loads model files with the program's own loader and tells, per file,
// what it holds or why it is refused and where. Exit 0 when every file loads.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "import.h"
#include "platform/platform.h"

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: vitrelle-model check FILE...\n"
               "Loads each model file as the program does and prints its vertex, face,\n"
               "texture-coordinate and texture-face counts and the triangles drawn, or the\n"
               "error and the byte offset and line of the token at fault.\n"
               "Warns about a model that draws nothing, does not fit the plate or has more\n"
               "triangles than the budget. Exits 0 when every file loads, 1 otherwise.\n\n");
  std::fputs(vmodel::kImportUsage, out);
}

// Loads one file; the path is taken as given (relative to the current directory or
// absolute). Throws what the loader throws; parsed tells whether the bytes were read.
void Load(const char* path, Tmodel& model, std::vector<char>& bytes, bool& parsed) {
  int code;
  try {
    code = plat::ReadWholeFile(path, bytes);
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError();
  }
  if (code != 0) throw FileIoErrorFor(code);
  parsed = true;
  model.LoadFromText(bytes.data(), bytes.size());
}

bool Check(const char* path) {
  Tmodel model;
  std::vector<char> bytes;
  bool parsed = false;
  try {
    Load(path, model, bytes, parsed);
  } catch (const VitrelleError& e) {
    std::printf("%s: %s (%s)", path, e.what(), e.kind());
    const long long offset = parsed ? LastModelFailureOffset() : -1;
    if (offset >= 0 && static_cast<unsigned long long>(offset) <= bytes.size()) {
      long long line = 1, column = 1;
      for (long long i = 0; i < offset; ++i) {
        if (bytes[static_cast<std::size_t>(i)] == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      std::printf(" at byte %lld, line %lld, column %lld", offset, line, column);
    }
    std::printf("\n");
    return false;
  }
  // A load that succeeds keeps every index within its arrays, so Draw issues one
  // triangle per texture face.
  const long long drawn = model.texFaceCount > 0 ? model.texFaceCount : 0;
  std::printf("%s: %d vertices, %d faces, %d texture coordinates, %d texture faces; draws %lld triangles\n", path,
              model.vertexCount, model.faceCount, model.texCoordCount, model.texFaceCount, drawn);
  for (const std::string& warning : vmodel::ModelWarnings(model)) std::printf("%s: warning: %s\n", path, warning.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "import") == 0) return vmodel::ImportMain(argc - 1, argv + 1);
  if (argc < 3 || std::strcmp(argv[1], "check") != 0) {
    Usage(stderr);
    return 1;
  }
  bool allLoaded = true;
  for (int i = 2; i < argc; ++i) allLoaded = Check(argv[i]) && allLoaded;
  std::fflush(stdout);
  return allLoaded ? 0 : 1;
}
