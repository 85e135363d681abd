// vitrelle-model: loads model files with the program's own loader and tells, per file,
// what it holds or why it is refused and where. Exit 0 when every file loads.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "import.h"
#include "import_os.h"
#include "platform/platform.h"
#include "tool_args.h"

namespace {

const tool::Info kInfo = {
    "vitrelle-model",
    "usage: vitrelle-model check FILE...\n"
    "       vitrelle-model import INPUT OUTPUT [options]\n"
    "       vitrelle-model import INPUT --slot K [--data DIR] [options]\n"
    "       vitrelle-model restore --slot K|--all [--data DIR]\n",
    "check loads each model file as the program does and prints its vertex, face,\n"
    "texture-coordinate and texture-face counts and the triangles drawn; a file that does\n"
    "not load is reported on stderr as \"vitrelle-model: FILE: error\" with the byte offset,\n"
    "line and column of the token at fault. It warns about a model that draws nothing, does\n"
    "not fit the plate, is flat and edge-on to the view from the start, or has more\n"
    "triangles than the budget.\n"
    "import turns a model in another format into a model file (import --help tells more).\n"
    "restore puts back a key's file that import --slot replaced (restore --help).\n"
    "Exits 0 when every file loads (or the import is written), 1 when one does not, 2 on a\n"
    "usage error.\n"
    "  --help     this text\n"
    "  --version  the version\n",
    nullptr,
};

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
    std::string message = std::string(e.what()) + " (" + e.kind() + ")";
    const long long offset = parsed ? e.offset() : -1;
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
      message += " at byte " + std::to_string(offset) + ", line " + std::to_string(line) + ", column " +
                 std::to_string(column);
    }
    tool::Report(kInfo, path, message);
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

// check FILE...: argv[first..] are the files (and options, of which check has none).
int RunCheck(int argc, char** argv, int first) {
  tool::Args args;
  if (const int code = tool::Parse(kInfo, argc, argv, {}, args, first); code >= 0) return code;
  if (args.operands.empty()) return tool::UsageError(kInfo, "check needs at least one FILE");
  bool allLoaded = true;
  for (std::string_view file : args.operands) allLoaded = Check(std::string(file).c_str()) && allLoaded;
  std::fflush(stdout);
  return allLoaded ? tool::kOk : tool::kFailed;
}

// One row per subcommand: its name and what runs it; each reads its own arguments from
// argv[first..] with tool::Parse.
struct Command {
  std::string_view name;
  int (*run)(int argc, char** argv, int first);
};
const Command kCommands[] = {
    {"check", RunCheck},
    {"import", vmodel::ImportMain},
    {"restore", vmodel::RestoreMain},
};

}  // namespace

int main(int argc, char** argv) {
  vmodel::os::TakeArgumentsAsUtf8(argc, argv);
  vmodel::os::EnterReaderChild(argc, argv);  // Windows: this process is an import's reader
  if (argc < 2 || argv[1][0] == '-') {
    // No command: only --help, --version or a usage error can follow.
    tool::Args args;
    if (const int code = tool::Parse(kInfo, argc, argv, {}, args); code >= 0) return code;
    return tool::UsageError(kInfo, "no command given");
  }
  const std::string_view name = argv[1];
  for (const Command& command : kCommands)
    if (command.name == name) return command.run(argc, argv, 2);
  return tool::UsageError(kInfo, "unknown command " + std::string(name));
}
