// Opening a model file the user names: read as a model text file, or imported by the
// model tool into a temporary one first.
#include "app/open_model.h"

#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "platform/platform.h"

namespace {

constexpr const char kTool[] = "vitrelle-model";

bool IsModelText(const std::string& file) {
  const std::size_t dot = file.find_last_of('.');
  const std::size_t sep = file.find_last_of("/\\");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
  std::string ext = file.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "txt";
}

bool LoadText(const std::string& file, Tmodel& model, std::string& reason) {
  Tmodel fresh;
  fresh.scale = model.scale;
  try {
    fresh.LoadFromFile(file);
  } catch (const VitrelleError& e) {
    reason = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    reason = "Out of memory";
    return false;
  }
  model = std::move(fresh);
  return true;
}

// The tool says "vitrelle-model: FILE: reason" on its last line; the reason alone.
std::string ToolReason(const std::string& errorText, const std::string& file, int code) {
  std::string line;
  std::size_t end = errorText.size();
  while (end > 0) {
    const std::size_t start = errorText.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    line = errorText.substr(from, end - from);
    if (!line.empty() && line != "\r") break;
    if (start == std::string::npos) break;
    end = start;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string prefix = std::string(kTool) + ": ";
  if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
  if (line.compare(0, file.size() + 2, file + ": ") == 0) line.erase(0, file.size() + 2);
  if (!line.empty()) return line;
  if (code < 0 || code == 127) return std::string("the model tool (") + kTool + ") could not be run";
  return "the model tool ended with code " + std::to_string(code);
}

}  // namespace

bool ReadModelFile(const std::string& file, Tmodel& model, std::string& reason) {
  if (IsModelText(file)) return LoadText(file, model, reason);
  const std::string output = plat::CreateTemporaryFile(".txt");
  if (output.empty()) {
    reason = "no temporary file could be made for the import";
    return false;
  }
  std::string errorText;
  const int code =
      plat::RunProgramAndWait(plat::ProgramBesideThisOne(kTool), {"import", file, output, "--force"}, errorText);
  bool ok = false;
  if (code == 0) {
    ok = LoadText(output, model, reason);
  } else {
    reason = ToolReason(errorText, file, code);
  }
  plat::RemoveFile(output);
  return ok;
}

void ReportUnshownModel(const std::string& file, const std::string& reason) {
  std::string text = "Unable to show the model " + file + ":\n" + reason;
  if (text.back() != '.') text += '.';
  plat::ShowMessageBox(text.c_str(), "Vitrelle", plat::kMbOkIconError);
}

bool ShowModelFile(const std::string& file) {
  Tmodel model;
  model.scale = displayModel->scale;
  std::string reason;
  if (!ReadModelFile(file, model, reason)) {
    ReportUnshownModel(file, reason);
    return false;
  }
  *displayModel = std::move(model);
  modelState = kOpenedModelState;
  return true;
}

void UseDataBesideProgram() {
  if (plat::DirectoryExists("model")) return;
  const std::string self = plat::ProgramBesideThisOne("");
  const std::string dir = self.substr(0, self.size() > 1 ? self.size() - 1 : self.size());
  if (plat::DirectoryExists(dir + "/model")) plat::ChangeCurrentDirectory(dir);
}
