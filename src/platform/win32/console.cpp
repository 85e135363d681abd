// Win32 backend, the command line: its arguments, read from the wide command line, and its
// answer. The program is a GUI program, so it has no console of its own: standard handles it was given (a redirection, a pipe) are written
// to as they are; otherwise, started from a console, it attaches to that console and
// writes there; started with no console at all (from Explorer, a dropped file), the text
// comes in a box: the usage with an information icon, an error with an error icon.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace plat {

namespace {

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

bool WriteAll(HANDLE h, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    left -= written;
  }
  return true;
}

}  // namespace

void WriteCommandLineText(const std::string& text, bool isError) {
  const DWORD which = isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  HANDLE h = GetStdHandle(which);
  if (Usable(h) && WriteAll(h, text)) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    // The console's screen buffer itself: the standard handles may still name nothing.
    h = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      const bool done = WriteAll(h, text);
      CloseHandle(h);
      FreeConsole();
      if (done) return;
    } else {
      FreeConsole();
    }
  }
  ShowMessageBox(text.c_str(), "Vitrelle", isError ? kMbOkIconError : kMbOkIconInformation);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(win32::Utf8(wide[i]));
    LocalFree(wide);
    return args;
  }
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);  // what the code page kept
  return args;
}

}  // namespace plat
