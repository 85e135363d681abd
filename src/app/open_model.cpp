// Opening a model file the user names: read as a model text file (a large one on a thread
// beside the loop), or imported by the model tool into a temporary one, as a job the loop
// polls once a frame. A cancelled
// import is polled on until its tool has ended; only then do its files go, so that a tool
// that finishes its write after the cancel leaves nothing behind.
#include "app/open_model.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "base/cp1251.h"

namespace {

constexpr const char kTool[] = "vitrelle-model";
// What the tool wrote that is kept for the reason: its last lines matter, and a tool gone
// wild must not fill the memory.
constexpr std::size_t kTextLimit = 1 << 16;
constexpr char kProgressTag[] = "@progress ";
// The tool names the temporary file it writes beside its output before it writes it: a tool
// ended outright in the middle of its write leaves it, and the program clears it away.
constexpr char kTemporaryTag[] = "@temp ";

bool IsModelText(const std::string& file) {
  const std::size_t dot = file.find_last_of('.');
  const std::size_t sep = file.find_last_of("/\\");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
  std::string ext = file.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "txt";
}

// At least one face with three different corners: an empty or cut-off text reads as
// counts of zero or faces of zeros, which would empty the plate without a word.
bool HoldsTriangles(const Tmodel& model) {
  for (std::int32_t i = 0; i < model.faceCount && static_cast<std::size_t>(i) < model.faces.size(); ++i) {
    const Tindex3& f = model.faces[static_cast<std::size_t>(i)];
    if (f.a != f.b && f.b != f.c && f.a != f.c) return true;
  }
  return false;
}

std::string BaseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A reason a model could not be shown, in plain words: the box's first line says it in
// English, the HUD's line in Russian; the reader's or the tool's own words follow in the
// box's second line.
struct PlainReason {
  const char* english;
  const char* russian;  // code page 1251
};
constexpr auto kEmptyWords = Cp1251(u8"файл пуст");
constexpr auto kDamagedWords = Cp1251(u8"файл повреждён или обрезан");
constexpr auto kNotAFormatWords = Cp1251(u8"формат файла не поддерживается");
constexpr auto kTooLargeWords = Cp1251(u8"файл слишком велик");
constexpr auto kNoTrianglesWords = Cp1251(u8"в файле нет треугольников");
constexpr auto kUnreadableWords = Cp1251(u8"файл не читается");
constexpr auto kToolTroubleWords = Cp1251(u8"импорт не удался");
constexpr PlainReason kEmpty{"the file is empty", kEmptyWords.c_str()};
constexpr PlainReason kDamaged{"the file is damaged or cut short", kDamagedWords.c_str()};
constexpr PlainReason kNotAFormat{"the file is not in a format the program reads", kNotAFormatWords.c_str()};
constexpr PlainReason kTooLarge{"the file is too large to read", kTooLargeWords.c_str()};
constexpr PlainReason kNoTriangles{"the file holds no triangles", kNoTrianglesWords.c_str()};
constexpr PlainReason kUnreadable{"the file could not be read", kUnreadableWords.c_str()};
constexpr PlainReason kToolTrouble{"the import could not be done", kToolTroubleWords.c_str()};

// Words of the readers (Assimp's), of the model tool and of the program's own model text
// reader, and the plain reason each means; the first that the detail holds (in any case)
// decides. Anything else a reader says of a file it refuses is taken as damage.
struct ReasonWords {
  const char* words;
  const PlainReason* reason;
};
constexpr ReasonWords kReasonWords[] = {
    {"is empty", &kEmpty},
    {"no triangles", &kNoTriangles},
    {"needs more memory", &kTooLarge},
    {"for want of memory", &kTooLarge},
    {"out of memory", &kTooLarge},
    {"took longer than", &kTooLarge},
    {"more than ", &kTooLarge},  // triangles or nodes beyond the tool's bounds
    {"no suitable reader", &kNotAFormat},
    {"not a model file", &kNotAFormat},
    {"not read by this build", &kNotAFormat},
    {"file not found", &kUnreadable},
    {"no such file", &kUnreadable},
    {"permission denied", &kUnreadable},
    {"access is denied", &kUnreadable},
    {"cannot find the", &kUnreadable},
    {"is a directory", &kUnreadable},
    {"unable to open file", &kUnreadable},
    {"the model tool", &kToolTrouble},
    {"cannot start the reader", &kToolTrouble},
    {"the reader gave no model", &kToolTrouble},
    {"ended without an answer", &kToolTrouble},
    {"ended by a signal", &kToolTrouble},
    {"no temporary file", &kToolTrouble},
    {"cannot write", &kToolTrouble},
    {"cannot create", &kToolTrouble},
    {"cannot replace", &kToolTrouble},
};

const PlainReason& ReasonOf(const std::string& detail) {
  std::string lower = detail;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const ReasonWords& w : kReasonWords)
    if (lower.find(w.words) != std::string::npos) return *w.reason;
  return kDamaged;
}

// How long the HUD's line on a model that could not be shown stays, once its box is closed.
constexpr std::chrono::milliseconds kUnshownLineShown{4000};
constexpr auto kUnshownStart = Cp1251(u8"Модель \"");
constexpr auto kUnshownMiddle = Cp1251(u8"\" не открыта: ");
std::string unshownLine;  // code page 1251
std::chrono::steady_clock::time_point unshownUntil{};

// The import that runs (job 0: none).
struct Import {
  plat::Handle job = 0;
  std::string file;    // the user's file
  std::string name;    // what boxes call it
  std::string output;  // the temporary model text file the tool writes
  std::string text;    // what the tool wrote, its progress lines left out
  std::string line;    // the line being written
  std::string chunk;   // what one poll brought
  std::string toolTemporary;  // the tool's own temporary file, as it named it
  int percent = 0;
  char hudName[48] = {};
};
Import current;
// Cancelled imports whose tool has not ended yet.
std::vector<Import> ending;

// One whole line the tool wrote: progress, or text for the reason.
void TakeLine(Import& im, const char* s, std::size_t n) {
  constexpr std::size_t tagSize = sizeof kProgressTag - 1;
  if (n > tagSize && std::equal(kProgressTag, kProgressTag + tagSize, s)) {
    int value = 0;
    const auto got = std::from_chars(s + tagSize, s + n, value);
    if (got.ec == std::errc() && value > im.percent) im.percent = value > 100 ? 100 : value;
    return;
  }
  constexpr std::size_t tempTagSize = sizeof kTemporaryTag - 1;
  if (n > tempTagSize && std::equal(kTemporaryTag, kTemporaryTag + tempTagSize, s)) {
    im.toolTemporary.assign(s + tempTagSize, n - tempTagSize);
    if (!im.toolTemporary.empty() && im.toolTemporary.back() == '\r') im.toolTemporary.pop_back();
    return;
  }
  if (im.text.size() + n + 1 > kTextLimit) im.text.clear();  // the last lines are the ones that tell
  im.text.append(s, n < kTextLimit ? n : kTextLimit);
  im.text.push_back('\n');
}

void TakeText(Import& im, const std::string& chunk) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    if (chunk[i] != '\n') continue;
    if (im.line.empty()) {
      TakeLine(im, chunk.data() + from, i - from);
    } else {
      im.line.append(chunk, from, i - from);
      TakeLine(im, im.line.data(), im.line.size());
      im.line.clear();
    }
    from = i + 1;
  }
  if (from < chunk.size() && im.line.size() < kTextLimit) im.line.append(chunk, from, chunk.size() - from);
}

void Forget(Import& im) {
  if (!im.output.empty()) plat::RemoveFile(im.output);
  if (!im.file.empty()) plat::ReleaseDroppedFile(im.file);
  im.job = 0;
  im.file.clear();
  im.name.clear();
  im.output.clear();
  im.text.clear();
  im.line.clear();
  im.toolTemporary.clear();
  im.percent = 0;
}

// Polls the cancelled imports once: each whose tool has ended goes with its files. A tool
// that was ended outright (Windows, or one that did not undo its write within the grace)
// may have left the temporary file it named; one that ended by itself has removed or
// renamed it, and the removal finds nothing.
void PollEndingImports() {
  for (std::size_t i = 0; i < ending.size();) {
    Import& im = ending[i];
    im.chunk.clear();
    plat::ProgramEnd end;
    const bool ended = plat::PollProgram(im.job, im.chunk, end);
    TakeText(im, im.chunk);
    if (!ended) {
      ++i;
      continue;
    }
    if (!im.line.empty()) TakeLine(im, im.line.data(), im.line.size());
    if (!im.toolTemporary.empty()) plat::RemoveFile(im.toolTemporary);
    Forget(im);
    ending.erase(ending.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void PutIntoPlate(Tmodel& model) {
  *displayModel = std::move(model);
  modelState = kOpenedModelState;
}

// A large model text read on a thread of its own, as an import is: the loop only looks
// at whether it has ended, and the HUD line shows it meanwhile. The thread owns nothing
// but this record, which stays until the thread has been joined.
struct TextRead {
  std::thread thread;
  std::atomic<bool> done{false};
  std::string file;
  std::string name;
  Tmodel model;
  std::string reason;
  bool ok = false;
  char hudName[48] = {};
};
std::unique_ptr<TextRead> reading;
// Reads given up for a newer file whose thread has not ended yet.
std::vector<std::unique_ptr<TextRead>> endingReads;

// Joins a read whose thread has ended (or waits for it when wait) and lets its file go;
// true when it is over.
bool FinishRead(TextRead& r, bool wait) {
  if (!wait && !r.done.load(std::memory_order_acquire)) return false;
  r.thread.join();
  plat::ReleaseDroppedFile(r.file);
  return true;
}

void PollEndingReads(bool wait) {
  for (std::size_t i = 0; i < endingReads.size();) {
    if (FinishRead(*endingReads[i], wait)) {
      endingReads.erase(endingReads.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Starts reading the file beside the loop; false when no thread can be had (the page),
// and the file is then read where it is.
bool StartTextRead(const std::string& file, const std::string& name) {
  auto r = std::make_unique<TextRead>();
  r->file = file;
  r->name = name;
  r->model.scale = displayModel->scale;
  HudFileName(BaseName(name), r->hudName, sizeof r->hudName);
  TextRead* raw = r.get();
  try {
    r->thread = std::thread([raw]() {
      plat::MaskFloatingPointExceptions();  // as on the loop's thread
      raw->ok = ReadModelText(raw->file, raw->model, raw->reason);
      raw->done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return false;
  }
  reading = std::move(r);
  return true;
}

void PollTextRead() {
  if (!reading || !reading->done.load(std::memory_order_acquire)) return;
  std::unique_ptr<TextRead> r = std::move(reading);
  FinishRead(*r, true);
  if (r->ok) {
    PutIntoPlate(r->model);
  } else {
    ReportUnshownModel(r->name, r->reason);
  }
}

void ShowText(const std::string& file, const std::string& name) {
  // Large, or there but of no size that could be learned (a pipe, whose read may wait).
  const std::int64_t size = plat::FileSize(file);
  const bool beside = size > kTextReadInLoopLimit || (size < 0 && plat::FileExists(file.c_str()));
  if (beside && StartTextRead(file, name)) return;
  Tmodel model;
  model.scale = displayModel->scale;
  std::string reason;
  if (ReadModelText(file, model, reason)) {
    PutIntoPlate(model);
  } else {
    ReportUnshownModel(name, reason);
  }
  plat::ReleaseDroppedFile(file);
}

void StartImport(const std::string& file, const std::string& name) {
  Import& im = current;
  im.file = file;
  im.name = name;
  im.output = plat::CreateTemporaryFile(".txt");
  if (im.output.empty()) {
    Forget(im);
    ReportUnshownModel(name, "no temporary file could be made for the import");
    return;
  }
  plat::ProgramEnd failure;
  im.job = plat::StartProgram(ModelToolFile(), {"import", file, im.output, "--force", "--progress"},
                              failure);
  if (im.job == 0) {
    Forget(im);
    ReportUnshownModel(name, ToolReason("", file, failure));
    return;
  }
  HudFileName(BaseName(name), im.hudName, sizeof im.hudName);
}

}  // namespace

std::string modelToolFile;

std::string ModelToolFile() { return modelToolFile.empty() ? plat::ProgramBesideThisOne(kTool) : modelToolFile; }

bool ReadModelText(const std::string& file, Tmodel& model, std::string& reason) {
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
  if (!HoldsTriangles(fresh)) {
    // Nothing but blanks reads as counts of zero: that file is empty.
    std::vector<char> bytes;
    const bool blank = plat::ReadWholeFile(file, bytes) == 0 &&
                       std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    reason = blank ? kEmpty.english : kNoTriangles.english;
    return false;
  }
  model = std::move(fresh);
  return true;
}

std::string ToolReason(const std::string& errorText, const std::string& file, const plat::ProgramEnd& end) {
  using Kind = plat::ProgramEnd::Kind;
  const std::string tool = ModelToolFile();
  char code[32];
  switch (end.kind) {
    case Kind::NotFound:
      return "the model tool is not there (" + tool + ")";
    case Kind::NotAllowed:
      return "the model tool may not be run (" + tool +
             "): it lacks the permission to run, or its file system does not allow programs";
    case Kind::NotStarted:
      return "the model tool could not be started (system error " + std::to_string(end.code) + ")";
    case Kind::Crashed:
      // A signal on Linux, an exception code (NTSTATUS) on Windows.
      if (end.code > 255) {
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(end.code));
        return std::string("the model tool crashed with the exception code ") + code;
      }
      return "the model tool crashed with signal " + std::to_string(end.code);
    case Kind::Exited:
    case Kind::Failed:
      break;
  }
  // The tool says "vitrelle-model: FILE: reason" on its last line; the reason alone.
  std::string line;
  std::size_t stop = errorText.size();
  while (stop > 0) {
    const std::size_t start = errorText.rfind('\n', stop - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    line = errorText.substr(from, stop - from);
    if (!line.empty() && line != "\r") break;
    if (start == std::string::npos) break;
    stop = start;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string prefix = std::string(kTool) + ": ";
  if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
  if (line.compare(0, file.size() + 2, file + ": ") == 0) line.erase(0, file.size() + 2);
  if (end.kind == Kind::Failed && end.code != 0)
    return "how the model tool ended could not be learned (system error " + std::to_string(end.code) + ")";
  if (!line.empty()) return line;
  if (end.kind == Kind::Failed) return "the model tool failed";
  return "the model tool ended with code " + std::to_string(end.code);
}

namespace {

// The Latin letters of U+00C0 ... U+017F without their marks, 16 to a row; '*' stands for
// the two-letter ones of kLatinPairs.
constexpr char kLatinBase[] =
    "AAAAAA*CEEEEIIII" "DNOOOOOxOUUUUY**" "aaaaaa*ceeeeiiii" "dnooooo-ouuuuy*y"
    "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "Ii**JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo" "Oo**RrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";
struct LatinPair {
  char32_t c;
  const char* letters;
};
constexpr LatinPair kLatinPairs[] = {{U'\u00C6', "AE"}, {U'\u00DE', "TH"}, {U'\u00DF', "ss"}, {U'\u00E6', "ae"},
                                     {U'\u00FE', "th"}, {U'\u0132', "IJ"}, {U'\u0133', "ij"}, {U'\u0152', "OE"},
                                     {U'\u0153', "oe"}};

// What the HUD shows for a character the code page lacks.
std::string HudFormOf(char32_t c) {
  if (c >= 0x300 && c < 0x370) return "";  // a combining mark: its letter stands before it
  if (c >= 0xC0 && c < 0x180) {
    const char base = kLatinBase[c - 0xC0];
    if (base != '*') return std::string(1, base);
    for (const LatinPair& p : kLatinPairs)
      if (p.c == c) return p.letters;
  }
  char escaped[16];
  std::snprintf(escaped, sizeof escaped, "<U+%04X>", static_cast<unsigned>(c));
  return escaped;
}

}  // namespace

char* HudFileName(const std::string& utf8, char* out, std::size_t size) {
  if (size == 0) return out;
  std::size_t len = 0;
  bool cut = false;
  for (std::size_t i = 0; i < utf8.size() && !cut;) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = lead;
    std::size_t n = 1;
    bool ok = true;
    if (lead >= 0x80) {
      n = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
      ok = n != 0 && i + n <= utf8.size();
      c = ok ? static_cast<char32_t>(lead & (0x7F >> n)) : 0;
      for (std::size_t k = 1; ok && k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(utf8[i + k]);
        ok = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3F);
      }
      if (!ok) n = 1;
    }
    i += n;
    const int byte = !ok || c == 0 ? '?' : Cp1251FromUnicode(c);
    const std::string form = byte >= 0 ? std::string(1, static_cast<char>(byte)) : HudFormOf(c);
    for (char b : form) {
      if (len + 1 >= size) {
        cut = true;
        break;
      }
      out[len++] = b;
    }
  }
  if (cut && size > 4) {
    len = size - 1;
    out[len - 3] = out[len - 2] = out[len - 1] = '.';
  }
  out[len] = '\0';
  return out;
}

std::string UnshownModelText(const std::string& file, const std::string& detail) {
  const PlainReason& plain = ReasonOf(detail);
  std::string text = "Unable to show the model " + file + ": " + plain.english + ".";
  std::string said = detail;
  while (!said.empty() && (said.back() == '.' || said.back() == ' ' || said.back() == '\n')) said.pop_back();
  std::string lowerSaid = said;
  for (char& c : lowerSaid) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!said.empty() && lowerSaid != plain.english) {
    said[0] = static_cast<char>(said[0] >= 'a' && said[0] <= 'z' ? said[0] - 'a' + 'A' : said[0]);
    text += "\n" + said + ".";
  }
  return text;
}

void ReportUnshownModel(const std::string& file, const std::string& reason) {
  char name[48];
  HudFileName(BaseName(file), name, sizeof name);
  unshownLine = std::string(kUnshownStart.c_str()) + name + kUnshownMiddle.c_str() + ReasonOf(reason).russian;
  unshownUntil = std::chrono::steady_clock::time_point::max();  // while the box is up
  plat::ShowMessageBox(UnshownModelText(file, reason).c_str(), "Vitrelle", plat::kMbOkIconError);
  unshownUntil = std::chrono::steady_clock::now() + kUnshownLineShown;
}

const char* UnshownModelLine() {
  if (unshownLine.empty()) return nullptr;
  if (std::chrono::steady_clock::now() >= unshownUntil) {
    unshownLine.clear();
    return nullptr;
  }
  return unshownLine.c_str();
}

void OpenModelFile(const std::string& file, const std::string& name) {
  // The newest file wins: the one on its way is dropped.
  CancelModelImport();
  const std::string& shown = name.empty() ? file : name;
  if (IsModelText(file)) {
    ShowText(file, shown);
  } else {
    StartImport(file, shown);
  }
}

void PollModelImport() {
  PollEndingImports();
  PollEndingReads(false);
  PollTextRead();
  Import& im = current;
  if (im.job == 0) return;
  im.chunk.clear();
  plat::ProgramEnd end;
  const bool ended = plat::PollProgram(im.job, im.chunk, end);
  TakeText(im, im.chunk);
  if (!ended) return;
  if (!im.line.empty()) {
    TakeLine(im, im.line.data(), im.line.size());
    im.line.clear();
  }
  im.job = 0;
  // The box waits for the user: the import is put away first.
  std::string reason;
  Tmodel model;
  model.scale = displayModel->scale;
  bool ok = false;
  if (end.kind == plat::ProgramEnd::Kind::Exited && end.code == 0) {
    ok = ReadModelText(im.output, model, reason);
  } else {
    reason = ToolReason(im.text, im.file, end);
  }
  const std::string name = im.name;
  Forget(im);
  if (ok) {
    PutIntoPlate(model);
  } else {
    ReportUnshownModel(name, reason);
  }
}

void CancelModelImport() {
  if (reading) endingReads.push_back(std::move(reading));
  Import& im = current;
  if (im.job == 0) return;
  plat::CancelProgram(im.job);
  // Its files go once the tool has ended (PollEndingImports).
  ending.push_back(std::move(im));
  im = Import{};
}

void EndModelImports() {
  CancelModelImport();
  // A text being read is read to its end: its thread cannot be stopped halfway.
  PollEndingReads(true);
  // The grace the tool has to end by itself, and a moment for the kill after it: the
  // program is ending and waits no longer than that.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(plat::kCancelGraceMs + 1000);
  for (;;) {
    PollEndingImports();
    if (ending.empty() || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A tool that will not end (stuck in the kernel) is left to the system; its files go now.
  for (Import& im : ending) {
    if (!im.toolTemporary.empty()) plat::RemoveFile(im.toolTemporary);
    Forget(im);
  }
  ending.clear();
}

bool ModelImportShown(const char*& name, int& percent) {
  if (reading) {
    name = reading->hudName;
    percent = 0;
    return true;
  }
  if (current.job == 0) return false;
  name = current.hudName;
  percent = current.percent;
  return true;
}

bool UseDataBesideProgram() {
  // The start model: the first file the program reads from its data.
  static const char* const kParts[] = {"model", "teaport.txt"};
  const auto probe = [](const std::string& dir, char sep) {
    std::string path = dir.empty() ? std::string() : dir + sep;
    return path + kParts[0] + sep + kParts[1];
  };
  // A model folder is the data, whole or not: a start model missing from it is the
  // load's own error, which names the file.
  if (plat::DirectoryExists(kParts[0])) return true;
  // The program's folder as "DIR/" (or "DIR\"): its last character is the platform's
  // separator.
  const std::string self = plat::ProgramBesideThisOne("");
  const char sep = self.empty() ? '/' : self.back();
  const std::string dir = self.substr(0, self.size() > 1 ? self.size() - 1 : self.size());
  // Beside the program (a package), or the run folder a build makes beside it.
  for (const std::string& data : {dir, dir + sep + "run"})
    if (plat::DirectoryExists(data + sep + kParts[0]) && plat::ChangeCurrentDirectory(data)) return true;
  const std::string here = plat::CurrentDirectory();
  const std::string text = "The program's data was not found: there is no " + probe("", sep) + " in " + here +
                           ", nor beside the program in " + dir +
                           ".\nStart the program in the folder that holds its bmp and model folders.";
  plat::ShowMessageBox(text.c_str(), "Error", plat::kMbOkIconError);
  return false;
}
