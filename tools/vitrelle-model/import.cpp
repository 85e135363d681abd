// vitrelle-model import: options, the contained reader's job (read the file with Assimp,
// bake it, reply with the model text; import_os_*.cpp run it in a process of its own,
// within a time and a memory limit), the write of the result, and restore. The parent
// never runs third-party code on the input.
#include "import.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/model_table.h"
#include "import_os.h"
#include "mesh_bake.h"
#include "tool_args.h"

namespace vmodel {

const char kImportUsage[] =
    "usage: vitrelle-model import INPUT OUTPUT [options]\n"
    "       vitrelle-model import INPUT --slot K [--data DIR] [options]\n"
    "Reads a 3D model in any format Assimp reads (OBJ, STL, PLY, glTF/GLB, COLLADA, 3DS,\n"
    "FBX, OFF, SMD, X, ...) and writes it as a model text file, fitted to the plate.\n"
    "  --triangles N      simplify above N triangles (default: the budget, 25000)\n"
    "  --up AXIS          the file's up axis: y, -y, z, -z, x or -x (default: what the\n"
    "                     file says, else its format's convention: z for STL and SMD,\n"
    "                     y for the others)\n"
    "  --uv keep|sphere|box  texture coordinates for the key's own texture: the file's\n"
    "                     (default; sphere when it has none) or generated\n"
    "  --force            replace OUTPUT if it exists\n"
    "  --progress         tell how far the import is as lines \"@progress N\" on stderr\n"
    "                     (N in percent, never decreasing), and the temporary file\n"
    "                     the write makes beside OUTPUT as \"@temp FILE\"; without it, a terminal\n"
    "                     shows a bar while an import takes longer than half a second\n"
    "  --slot K           write the file that digit key K (0-9) loads, in DIR/model; the\n"
    "                     first file replaced there is kept as NAME.txt.bak for good\n"
    "                     (vitrelle-model restore puts it back)\n"
    "  --data DIR         the data directory for --slot (default: .)\n"
    "  --max-memory SIZE  memory the reader may use, as 512M or 2G (default: half of\n"
    "                     the machine's memory, at most 2G)\n"
    "  --timeout SECONDS  give up reading after this long (default: 60 seconds plus one\n"
    "                     second per megabyte of INPUT)\n";

const char kRestoreUsage[] =
    "usage: vitrelle-model restore --slot K [--data DIR]\n"
    "       vitrelle-model restore --all [--data DIR]\n"
    "Puts back, byte for byte, the model file that the first import into a key's slot\n"
    "replaced (kept as DIR/model/NAME.txt.bak, which stays). Says so when a slot has\n"
    "nothing to restore.\n"
    "  --slot K    the digit key (0-9) whose file to restore\n"
    "  --all       every key's file that has a backup\n"
    "  --data DIR  the data directory (default: .)\n";

namespace {

constexpr const char* kTool = "vitrelle-model";
// Beyond this many triangles (after instancing) a file is refused: the reader would need
// several gigabytes for it.
constexpr std::size_t kMaxSourceTriangles = 20000000;
constexpr int kMaxNodeDepth = 256;
// The reader's default share of the machine's memory, and its ceiling: a reader needs
// about 300 bytes per triangle of binary STL, and a file whose header claims hundreds of
// millions of vertices stops at once instead of filling the machine first.
constexpr double kMemoryShare = 0.5;
constexpr std::uint64_t kMaxDefaultMemory = std::uint64_t{2} << 30;  // about 6.5 million STL triangles
constexpr std::uint64_t kMinMemory = std::uint64_t{64} << 20;
// The default timeout: a reader that hangs on a small file stops within a minute; a large
// file gets a second per megabyte on top (a 2-core machine reads and bakes binary STL at
// about 6 MB/s, so the largest file the default memory allows has several times its need).
constexpr double kBaseTimeout = 60, kTimeoutPerMegabyte = 1;

const tool::Info kImportInfo = {kTool, kImportUsage, "", "vitrelle-model import"};
const tool::Info kRestoreInfo = {kTool, kRestoreUsage, "", "vitrelle-model restore"};

int UsageError(const std::string& what) { return tool::UsageError(kImportInfo, what); }

// --- progress ---------------------------------------------------------------------------
// The reader's share of the whole: Assimp's read up to kReadDone, the walk through the
// scene, the bake (welding, simplifying, the text) up to kBakeDone; the tool takes the
// reply and writes the file for the rest.
constexpr int kReadDone = 80, kWalkDone = 82, kBakeDone = 96, kReplyTaken = 98;

// What the tool shows of it on stderr: nothing, "@progress N" lines (--progress, read by
// the program), or a one-line bar on a terminal once the import has taken half a second;
// the bar goes again before the tool's last words.
class ProgressDisplay {
 public:
  enum class Mode { kNone, kLines, kBar };

  void Start(Mode mode, std::string name) {
    mode_ = mode;
    name_ = std::move(name);
    start_ = std::chrono::steady_clock::now();
    Set(0);
  }

  void Set(int percent) {
    if (mode_ == Mode::kNone || percent <= shown_) return;
    shown_ = std::min(percent, 100);
    if (mode_ == Mode::kLines) {
      std::fprintf(stderr, "@progress %d\n", shown_);
      std::fflush(stderr);
      return;
    }
    if (std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) return;
    constexpr int kWidth = 30;
    const int filled = shown_ * kWidth / 100;
    const std::string line = std::string(kTool) + ": " + name_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                             std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " + std::to_string(shown_) + "%";
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    drawn_ = std::max(drawn_, line.size());
  }

  void Clear() {
    if (drawn_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(drawn_, ' ').c_str());
    std::fflush(stderr);
    drawn_ = 0;
  }

 private:
  Mode mode_ = Mode::kNone;
  std::string name_;
  std::chrono::steady_clock::time_point start_;
  int shown_ = -1;
  std::size_t drawn_ = 0;  // the bar's width on the terminal, 0 when none is shown
};

ProgressDisplay gDisplay;

bool StderrIsTerminal() {
#if defined(__EMSCRIPTEN__)
  return false;  // the worker's stderr is the page's report, never a terminal
#elif defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

// In the reader: each whole percent once, never less than before.
int gReaderSent = -1;
void ReaderProgress(int percent) {
  if (percent <= gReaderSent) return;
  gReaderSent = percent;
  os::ReportProgress(percent);
}

// Assimp's progress while it reads: the file's own steps up to kFileRead, then its
// post-processing (Update alone: 0 to 1, or negative when it cannot tell).
constexpr int kFileRead = 70;
class ReadProgress : public Assimp::ProgressHandler {
 public:
  bool Update(float done) override {
    if (done >= 0) ReaderProgress(static_cast<int>(std::min(done, 1.0f) * kReadDone));
    return true;
  }
  void UpdateFileRead(int step, int steps) override { ReaderProgress(Share(step, steps, 0, kFileRead)); }
  void UpdatePostProcess(int step, int steps) override { ReaderProgress(Share(step, steps, kFileRead, kReadDone)); }

 private:
  static int Share(int step, int steps, int from, int to) {
    const double done = steps > 0 ? std::clamp(static_cast<double>(step) / steps, 0.0, 1.0) : 1.0;
    return from + static_cast<int>(done * (to - from));
  }
};

}  // namespace

void os::WritePause(bool (*stop)()) {
  const char* value = std::getenv("VITRELLE_MODEL_TEST_WRITE_DELAY_MS");
  if (value == nullptr) return;
  const long long ms = std::clamp(std::atoll(value), 0LL, 3600LL * 1000);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (auto now = std::chrono::steady_clock::now(); now < end && !(stop && stop()); now = std::chrono::steady_clock::now())
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(20)));
}

namespace {

// Test settings: VITRELLE_MODEL_TEST_DELAY_MS=N makes the reader wait N milliseconds before
// it reads; VITRELLE_MODEL_TEST_HOLD=FILE makes it wait until FILE exists (at most an hour),
// so that a test holds the import for as long as its checks take on a machine of any speed.
// Both wait in short sleeps, so that the reader still ends at once when it is stopped.
void TestDelay() {
  const auto now = [] { return std::chrono::steady_clock::now(); };
  if (const char* value = std::getenv("VITRELLE_MODEL_TEST_DELAY_MS")) {
    const long long ms = std::clamp(std::atoll(value), 0LL, 3600LL * 1000);
    const auto end = now() + std::chrono::milliseconds(ms);
    for (auto at = now(); at < end; at = now())
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - at, std::chrono::milliseconds(20)));
  }
  if (const char* hold = std::getenv("VITRELLE_MODEL_TEST_HOLD"); hold != nullptr && hold[0] != '\0') {
    const auto end = now() + std::chrono::hours(1);
    std::error_code ec;
    while (!std::filesystem::exists(hold, ec) && now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int Failure(const std::string& file, const std::string& what) {
  gDisplay.Clear();
  std::fflush(stdout);
  return tool::Fail(kImportInfo, file, what);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

bool ParseCount(std::string_view s, long long lo, long long hi, long long& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= lo && out <= hi;
}

// A size with its unit: 512M, 2G, 1.5G, 800000K (a trailing B, as in 2GB, is allowed).
bool ParseSize(std::string_view s, std::uint64_t& bytes) {
  std::string t = Lower(std::string(s));
  if (t.size() > 1 && t.back() == 'b') t.pop_back();
  if (t.empty()) return false;
  double unit = 0;
  switch (t.back()) {
    case 'k': unit = 1024.0; break;
    case 'm': unit = 1024.0 * 1024; break;
    case 'g': unit = 1024.0 * 1024 * 1024; break;
    case 't': unit = 1024.0 * 1024 * 1024 * 1024; break;
    default: return false;
  }
  t.pop_back();
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !(v > 0) || v * unit > 1e15) return false;
  bytes = static_cast<std::uint64_t>(v * unit);
  return true;
}

std::string Megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

// --up's names, in UpAxis order.
constexpr const char* kUpNames[] = {"y", "-y", "z", "-z", "x", "-x"};

bool ParseUp(std::string_view s, UpAxis& up) {
  if (s.size() == 2 && s[0] == '+') s.remove_prefix(1);
  for (int k = 0; k < 6; ++k)
    if (s == kUpNames[k]) return up = static_cast<UpAxis>(k), true;
  return false;
}

// --- the child: read, bake, report ----------------------------------------------------

struct Walk {
  const aiScene* scene;
  SourceMesh& out;
  std::size_t meshes = 0;
  bool normalsMissing = false, uvsMissing = false, pointsOrLines = false;
  std::string error;

  void Node(const aiNode* node, const aiMatrix4x4& parent, int depth) {
    if (!error.empty() || node == nullptr) return;
    if (depth > kMaxNodeDepth) {
      error = "the node hierarchy is deeper than " + std::to_string(kMaxNodeDepth);
      return;
    }
    const aiMatrix4x4 m = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes && error.empty(); ++i)
      if (node->mMeshes[i] < scene->mNumMeshes) Mesh(scene->mMeshes[node->mMeshes[i]], m);
    for (unsigned i = 0; i < node->mNumChildren; ++i) Node(node->mChildren[i], m, depth + 1);
  }

  void Mesh(const aiMesh* mesh, const aiMatrix4x4& m) {
    if (mesh == nullptr || mesh->mVertices == nullptr) return;
    if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) {
      if (mesh->mPrimitiveTypes & (aiPrimitiveType_POINT | aiPrimitiveType_LINE)) pointsOrLines = true;
      return;
    }
    const std::size_t base = out.positions.size() / 3;
    if (out.indices.size() / 3 + mesh->mNumFaces > kMaxSourceTriangles) {
      error = "more than " + std::to_string(kMaxSourceTriangles) + " triangles";
      return;
    }
    ++meshes;
    aiMatrix3x3 normalMatrix(m);
    const bool mirrored = normalMatrix.Determinant() < 0;
    normalMatrix.Inverse().Transpose();
    if (!mesh->mNormals) normalsMissing = true;
    if (!mesh->mTextureCoords[0]) uvsMissing = true;
    const std::size_t count = mesh->mNumVertices;
    out.positions.resize((base + count) * 3);
    out.normals.resize((base + count) * 3);
    out.uvs.resize((base + count) * 2);
    float* pos = out.positions.data() + base * 3;
    float* nrm = out.normals.data() + base * 3;
    float* uv = out.uvs.data() + base * 2;
    for (std::size_t v = 0; v < count; ++v, pos += 3, nrm += 3, uv += 2) {
      const aiVector3D p = m * mesh->mVertices[v];
      pos[0] = p.x, pos[1] = p.y, pos[2] = p.z;
      const aiVector3D n = mesh->mNormals ? normalMatrix * mesh->mNormals[v] : aiVector3D(NAN, NAN, NAN);
      nrm[0] = n.x, nrm[1] = n.y, nrm[2] = n.z;
      const aiVector3D t = mesh->mTextureCoords[0] ? mesh->mTextureCoords[0][v] : aiVector3D();
      uv[0] = t.x, uv[1] = t.y;
    }
    std::size_t used = out.indices.size();
    out.indices.resize(used + std::size_t{mesh->mNumFaces} * 3);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3 || face.mIndices == nullptr) continue;
      std::uint32_t a = face.mIndices[0], b = face.mIndices[1], c = face.mIndices[2];
      if (a >= count || b >= count || c >= count) continue;
      if (mirrored) std::swap(b, c);
      std::uint32_t* t = out.indices.data() + used;
      t[0] = static_cast<std::uint32_t>(base + a), t[1] = static_cast<std::uint32_t>(base + b),
      t[2] = static_cast<std::uint32_t>(base + c);
      used += 3;
    }
    out.indices.resize(used);
  }
};

// The vertices and index entries the walk takes, to reserve each array once (growing it
// step by step copies it and holds two copies at a time); stops counting past the limits
// the walk refuses.
void CountForWalk(const aiScene* scene, const aiNode* node, int depth, std::size_t& vertices, std::size_t& corners) {
  if (node == nullptr || depth > kMaxNodeDepth || corners / 3 > kMaxSourceTriangles) return;
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    if (node->mMeshes[i] >= scene->mNumMeshes) continue;
    const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
    if (mesh == nullptr || mesh->mVertices == nullptr || !(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    vertices += mesh->mNumVertices;
    corners += std::size_t{mesh->mNumFaces} * 3;
  }
  for (unsigned i = 0; i < node->mNumChildren; ++i) CountForWalk(scene, node->mChildren[i], depth + 1, vertices, corners);
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

struct ChildRequest {
  std::string input;
  BakeOptions options;
  bool upGiven = false;
};

constexpr char kNoTriangles[] = "no triangles in the file (points or lines only)";

// Readers' own words for a file that holds points or lines only.
bool MeansNoTriangles(const std::string& why) {
  return why == "No meshes remaining" || why == "OFF: There are no valid faces";
}

// Where the up axis comes from, for the summary.
enum class UpSource { kDefault, kFormat, kFile, kOption };

// The up axis as the reader hands the scene over. --up names an axis of the file; the X
// reader mirrors z (the format is left-handed) and the 3DS reader turns the scene from Z
// up to Y up, so the named axis is taken through the same change. (The COLLADA reader is
// told to leave its file's axes alone when --up is given.)
UpAxis AxisAsRead(UpAxis fileAxis, const std::string& ext) {
  if (ext == "x") {
    if (fileAxis == UpAxis::kZ) return UpAxis::kNegZ;
    if (fileAxis == UpAxis::kNegZ) return UpAxis::kZ;
  } else if (ext == "3ds") {
    switch (fileAxis) {  // (x, y, z) was read as (x, z, -y)
      case UpAxis::kZ: return UpAxis::kY;
      case UpAxis::kNegZ: return UpAxis::kNegY;
      case UpAxis::kY: return UpAxis::kNegZ;
      case UpAxis::kNegY: return UpAxis::kZ;
      default: break;
    }
  }
  return fileAxis;
}

// The file's own word on its up axis: FBX's UpAxis and UpAxisSign, which the reader
// passes on without applying them. (COLLADA's up_axis and 3DS's Z up are applied by
// their readers.)
bool UpFromMetadata(const aiScene* scene, UpAxis& up) {
  int axis = 1, sign = 1;
  if (scene->mMetaData == nullptr || !scene->mMetaData->Get("UpAxis", axis)) return false;
  scene->mMetaData->Get("UpAxisSign", sign);
  if (axis < 0 || axis > 2) return false;
  static constexpr UpAxis kByAxis[3][2] = {
      {UpAxis::kX, UpAxis::kNegX}, {UpAxis::kY, UpAxis::kNegY}, {UpAxis::kZ, UpAxis::kNegZ}};
  up = kByAxis[axis][sign < 0 ? 1 : 0];
  return true;
}

bool TrianglesOnly(const aiScene* scene) {
  for (unsigned i = 0; i < scene->mNumMeshes; ++i)
    if (scene->mMeshes[i] == nullptr || scene->mMeshes[i]->mPrimitiveTypes != aiPrimitiveType_TRIANGLE) return false;
  return true;
}

// Reads and bakes; "OK" plus the summary line and the model text, or "ER" plus the
// reason. Runs in the child only.
std::string ReadAndBake(const ChildRequest& req) {
  const std::string ext = Extension(req.input);
  gReaderSent = -1;
  ReaderProgress(0);
  TestDelay();
  Assimp::Importer importer;
  importer.SetProgressHandler(new ReadProgress);  // the importer's own from here on
  // Point and line meshes stay in the scene, so that a file of nothing else is told apart
  // from an empty one; the walk skips them.
  if (req.upGiven) importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
  // Polygons are cut into triangles and meshes of mixed primitives sorted only where a
  // mesh has them: a file of triangles alone (a scan, most large files) skips two passes
  // over every face.
  const aiScene* scene = importer.ReadFile(os::ReaderPath(req.input), 0);
  if (scene != nullptr && !TrianglesOnly(scene)) scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_SortByPType);
  if (scene == nullptr) {
    std::string why = importer.GetErrorString();
    while (!why.empty() && (why.back() == '\n' || why.back() == '.' || why.back() == ' ')) why.pop_back();
    // The Windows and web builds' Assimp has no Draco decoder (the Linux one has).
    if (why.find("Draco mesh compression not supported") != std::string::npos)
      why = "Draco-compressed glTF meshes are not read by this build (the Linux tool reads them)";
    if (MeansNoTriangles(why)) why = kNoTriangles;
    // Assimp says it has no reader for a file its format's readers all refused: a file
    // of a format it reads (by its name) is damaged, or not what its name says.
    if (why.rfind("No suitable reader found", 0) == 0 && !ext.empty() && importer.IsExtensionSupported(("." + ext).c_str()))
      why = "no reader of ." + ext + " files takes it: it is damaged, or not what its name says";
    return "ER" + (why.empty() ? std::string("not a model file Assimp reads") : why);
  }
  std::string format = ext.empty() ? "model" : ext;
  if (const aiImporterDesc* desc = importer.GetImporterInfo(importer.GetImporterIndex(ext.c_str())))
    if (desc->mName && *desc->mName) format = desc->mName;

  // The up axis: --up, else the file's own word, else its format's convention: CAD and
  // printing tools (STL) and Source models (SMD) stand on z.
  BakeOptions options = req.options;
  UpAxis fileUp = UpAxis::kY;
  UpSource upSource = UpSource::kDefault;
  if (req.upGiven) {
    fileUp = req.options.up;
    upSource = UpSource::kOption;
    options.up = AxisAsRead(fileUp, ext);
  } else if (UpFromMetadata(scene, fileUp)) {
    upSource = UpSource::kFile;
    options.up = fileUp;
  } else if (ext == "stl" || ext == "smd") {
    fileUp = options.up = UpAxis::kZ;
    upSource = UpSource::kFormat;
  } else if (ext == "3ds") {
    fileUp = UpAxis::kZ;  // turned by the reader
    upSource = UpSource::kFormat;
  } else if (ext == "dae") {
    upSource = UpSource::kFile;  // its up_axis, applied by the reader
  }

  SourceMesh mesh;
  std::size_t vertices = 0, corners = 0;
  CountForWalk(scene, scene->mRootNode, 0, vertices, corners);
  if (corners / 3 <= kMaxSourceTriangles) {
    mesh.positions.reserve(vertices * 3);
    mesh.normals.reserve(vertices * 3);
    mesh.uvs.reserve(vertices * 2);
    mesh.indices.reserve(corners);
  }
  Walk walk{scene, mesh, 0, false, false, false, {}};
  if (scene->mRootNode) walk.Node(scene->mRootNode, aiMatrix4x4(), 0);
  if (!walk.error.empty()) return "ER" + walk.error;
  if (mesh.indices.empty() && walk.pointsOrLines) return std::string("ER") + kNoTriangles;
  const std::size_t meshes = walk.meshes;
  if (walk.normalsMissing) mesh.normals.clear();
  if (walk.uvsMissing) mesh.uvs.clear();
  const bool fileUvs = !mesh.uvs.empty();
  importer.FreeScene();
  ReaderProgress(kWalkDone);
  options.progress = [](double done) { ReaderProgress(kWalkDone + static_cast<int>(done * (kBakeDone - kWalkDone))); };

  const BakeResult r = Bake(mesh, options);
  if (!r.error.empty()) return "ER" + r.error;
  ReaderProgress(kBakeDone);
  std::string s = "OK" + format + ", " + std::to_string(meshes) + (meshes == 1 ? " mesh, " : " meshes, ") +
                  std::to_string(r.trianglesIn) + " triangles in, " + std::to_string(r.trianglesOut) + " out";
  if (r.trianglesDropped) s += " (" + std::to_string(r.trianglesDropped) + " without area dropped)";
  s += r.simplified ? ", simplified to the budget of " : ", budget ";
  s += std::to_string(options.budget) + "; size " + Number(r.extent[0]) + " x " + Number(r.extent[1]) + " x " +
       Number(r.extent[2]);
  if (upSource == UpSource::kDefault)
    s += " (y up)";
  else if (ext == "dae" && upSource == UpSource::kFile)
    s += " (up as the file says)";
  else
    s += std::string(" (") + kUpNames[static_cast<int>(fileUp)] + " up" +
         (upSource == UpSource::kOption ? ", as --up says)"
          : upSource == UpSource::kFile ? ", as the file says)"
                                        : ", as " + Upper(ext) + " files are)");
  s += ", plate reach " + Number(r.reach) + "; normals " + (r.normalsGenerated ? "generated" : "from the file") +
       "; the key's own texture drawn on ";
  if (r.uvsMade == UvMode::kKeep)
    s += "the file's texture coordinates";
  else
    s += std::string(r.uvsMade == UvMode::kBox ? "generated (box)" : "generated (sphere)") + " coordinates" +
         (fileUvs ? ", in place of the file's" : "");
  s += "\n";
  s += r.text;
  return s;
}

// --- the contained reader ---------------------------------------------------------------
// The reader reads and bakes (ReadAndBake) in a process of its own (import_os_*.cpp) and
// sends back what it got: "OK" followed by the summary line and the model, "ER" followed
// by the reason, or "EM" when it ran out of its memory.

using os::ChildEnd;
using os::ChildLimits;
using os::ChildOutcome;

// --- the reader's answer, whatever the platform ----------------------------------------

// Runs the reader contained and collects its reply. False with the reason when the child
// failed, crashed, ran out of memory or took longer than the timeout.
bool ReadContained(const ChildRequest& req, const ChildLimits& limits, std::string& reply, std::string& why) {
  ChildOutcome got =
      os::RunContained([&req] { return ReadAndBake(req); }, limits, [](int percent) { gDisplay.Set(percent); });
  switch (got.end) {
    case ChildEnd::kCannotStart:
      why = "cannot start the reader: " + got.detail;
      return false;
    case ChildEnd::kTimedOut:
      why = "reading took longer than " + std::to_string(static_cast<long long>(limits.seconds)) +
            (limits.seconds == 1 ? " second" : " seconds") + "; stopped (--timeout)";
      return false;
    case ChildEnd::kOutOfMemory:
      why = "the reader needs more memory than " + Megabytes(limits.memory) + " (--max-memory)";
      return false;
    case ChildEnd::kCrashed:
      // SIGKILL comes from outside: the system ends the largest process when memory runs
      // out, before the reader's own limit when the machine has less free than that.
      why = got.detail == "SIGKILL" ? "the reader was stopped by the system (SIGKILL), most likely for want of memory"
                                    : "the reader crashed on this file (" + got.detail + ")";
      return false;
    case ChildEnd::kAnswered:
      break;
  }
  reply = std::move(got.reply);
  if (reply.size() < 2) {
    why = "the reader ended without an answer";
    return false;
  }
  if (reply.compare(0, 2, "OK") != 0) {
    why = reply.compare(0, 2, "ER") == 0 ? reply.substr(2) : "the reader gave no model";
    return false;
  }
  return true;
}

// --- the output -----------------------------------------------------------------------

using os::Existing;
using os::WriteAtomically;

// A UTF-8 name (the tool's strings on every platform) as a path of the system's.
std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A whole file; 0, ENOENT when there is none, or EIO.
int ReadFile(const std::string& path, std::vector<char>& bytes) {
  std::error_code ec;
  if (!std::filesystem::exists(FsPath(path), ec)) return ENOENT;
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return EIO;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? EIO : 0;
}

// The file digit key K loads, relative to the data directory ("model/NAME.txt").
std::string SlotFile(int slot) {
  std::string file;
  for (const ModelKey& row : kModelTable)
    if (row.state == slot) file = row.file;
  std::replace(file.begin(), file.end(), '\\', '/');
  return file;
}

bool IsDataDirectory(const std::string& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(FsPath(dir + "/model"), ec);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(FsPath(path), ec);
}

}  // namespace

int ImportMain(int argc, char** argv, int first) {
  static const tool::Option kOptions[] = {
      {"--triangles", true}, {"--up", true},      {"--uv", true},         {"--slot", true},
      {"--data", true},      {"--timeout", true}, {"--max-memory", true}, {"--force", false},
      {"--progress", false},
  };
  tool::Args args;
  if (const int code = tool::Parse(kImportInfo, argc, argv, kOptions, args, first); code >= 0) return code;
  std::vector<std::string> positional(args.operands.begin(), args.operands.end());
  ChildRequest req;
  long long slot = -1, timeout = 0;
  std::uint64_t memory = 0;
  std::string dataDir = ".";
  bool force = false, dataGiven = false, progressLines = false;
  for (const auto& [a, v] : args.options) {
    long long n;
    if (a == "--force") {
      force = true;
    } else if (a == "--progress") {
      progressLines = true;
    } else if (a == "--triangles") {
      if (!ParseCount(v, 1, 10000000, n)) return UsageError("--triangles takes a number from 1 to 10000000");
      req.options.budget = static_cast<std::size_t>(n);
    } else if (a == "--up") {
      if (!ParseUp(v, req.options.up)) return UsageError("--up takes y, -y, z, -z, x or -x");
      req.upGiven = true;
    } else if (a == "--uv") {
      if (v != "keep" && v != "sphere" && v != "box") return UsageError("--uv takes keep, sphere or box");
      req.options.uv = v == "box" ? UvMode::kBox : v == "sphere" ? UvMode::kSphere : UvMode::kKeep;
    } else if (a == "--slot") {
      if (!ParseCount(v, 0, 9, slot)) return UsageError("--slot takes a digit key, 0 to 9");
    } else if (a == "--data") {
      dataDir = std::string(v);
      dataGiven = true;
    } else if (a == "--timeout") {
      if (!ParseCount(v, 1, 86400, timeout)) return UsageError("--timeout takes seconds, 1 to 86400");
    } else if (a == "--max-memory") {
      if (!ParseSize(v, memory) || memory < kMinMemory)
        return UsageError("--max-memory takes a size of at least 64M, as 512M or 2G");
    }
  }
  if (positional.empty()) return UsageError("no input file");
  if (slot < 0 && positional.size() != 2) return UsageError(positional.size() < 2 ? "no output file" : "too many files");
  if (slot >= 0 && positional.size() != 1) return UsageError("--slot takes the place of OUTPUT");
  if (slot < 0 && dataGiven) return UsageError("--data goes with --slot");
  req.input = positional[0];

  std::string output;
  if (slot >= 0) {
    if (!IsDataDirectory(dataDir)) return Failure(dataDir, "not a data directory (it has no model directory)");
    output = dataDir + "/" + SlotFile(static_cast<int>(slot));
  } else {
    output = positional[1];
    if (!force && Exists(output)) return Failure(output, "exists; use --force to replace it");
  }
  if (const std::string why = os::CheckInput(req.input); !why.empty()) return Failure(req.input, why);
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(FsPath(req.input), sizeError);
  const double inputSize = sizeError ? 0.0 : static_cast<double>(size);
  // Each reader words an empty file its own way, some as a format they do not know.
  if (!sizeError && size == 0) return Failure(req.input, "the file is empty");

  ChildLimits limits;
  limits.memory = memory;
  if (limits.memory == 0)
    limits.memory = std::max(kMinMemory, std::min<std::uint64_t>(static_cast<std::uint64_t>(
                                                                     static_cast<double>(os::PhysicalMemory()) * kMemoryShare),
                                                                 kMaxDefaultMemory));
  limits.seconds = timeout > 0 ? static_cast<double>(timeout)
                               : std::ceil(kBaseTimeout + kTimeoutPerMegabyte * inputSize / (1 << 20));
  gDisplay.Start(progressLines       ? ProgressDisplay::Mode::kLines
                 : StderrIsTerminal() ? ProgressDisplay::Mode::kBar
                                      : ProgressDisplay::Mode::kNone,
                 req.input);
  std::string reply, why;
  if (!ReadContained(req, limits, reply, why)) return Failure(req.input, why);
  gDisplay.Set(kReplyTaken);
  const std::size_t eol = reply.find('\n');
  if (eol == std::string::npos) return Failure(req.input, "the reader gave no model");
  const std::string summary = reply.substr(2, eol - 2);
  const std::string text = reply.substr(eol + 1);
  reply = std::string();

  const Existing existing = slot >= 0 ? Existing::kBackUp : force ? Existing::kReplace : Existing::kRefuse;
  // With --progress the program is told the temporary file's name: a tool it has to end
  // outright in the middle of the write leaves that file, and the program clears it away.
  const os::TemporaryNotice made = [progressLines](const std::string& temp) {
    if (!progressLines) return;
    std::fprintf(stderr, "@temp %s\n", temp.c_str());
    std::fflush(stderr);
  };
  if (!WriteAtomically(output, text, existing, why, made)) return Failure(output, why);
  gDisplay.Set(100);
  gDisplay.Clear();
  std::string kept;
  if (slot >= 0 && Exists(output + ".bak"))
    kept = "; the file first replaced there is kept as " + output + ".bak";
  std::printf("%s: %s -> %s (%zu bytes%s)\n", req.input.c_str(), summary.c_str(), output.c_str(), text.size(),
              kept.c_str());
  if (slot == 0)
    std::printf("%s: note: key 0's file is also the room's two potted plants, which now show this model too, "
                "three times as large as on the plate (vitrelle-model restore --slot 0 brings the plants back)\n",
                output.c_str());
  return 0;
}

int RestoreMain(int argc, char** argv, int first) {
  static const tool::Option kOptions[] = {{"--slot", true}, {"--all", false}, {"--data", true}};
  tool::Args args;
  if (const int code = tool::Parse(kRestoreInfo, argc, argv, kOptions, args, first); code >= 0) return code;
  long long slot = -1;
  bool all = false;
  std::string dataDir = ".";
  for (const auto& [a, v] : args.options) {
    if (a == "--slot") {
      if (!ParseCount(v, 0, 9, slot)) return tool::UsageError(kRestoreInfo, "--slot takes a digit key, 0 to 9");
    } else if (a == "--all") {
      all = true;
    } else if (a == "--data") {
      dataDir = std::string(v);
    }
  }
  if (!args.operands.empty()) return tool::UsageError(kRestoreInfo, "restore takes no files (--slot K or --all)");
  if ((slot >= 0) == all) return tool::UsageError(kRestoreInfo, all ? "--slot or --all, not both" : "--slot K or --all");
  if (!IsDataDirectory(dataDir)) return tool::Fail(kRestoreInfo, dataDir, "not a data directory (it has no model directory)");

  int restored = 0;
  bool failed = false;
  for (const ModelKey& row : kModelTable) {
    if (!all && row.state != slot) continue;
    const std::string path = dataDir + "/" + SlotFile(row.state);
    const std::string backup = path + ".bak";
    std::vector<char> original, current;
    const int got = ReadFile(backup, original);
    if (got == ENOENT) {
      if (!all) std::printf("%s: nothing to restore (no %s; import has not replaced it)\n", path.c_str(), backup.c_str());
      continue;
    }
    std::string why;
    if (got != 0) {
      failed = true;
      tool::Report(kRestoreInfo, backup, "cannot read it");
      continue;
    }
    if (ReadFile(path, current) == 0 && current == original) {
      std::printf("%s: already the original (the same as %s)\n", path.c_str(), backup.c_str());
      ++restored;
      continue;
    }
    if (!WriteAtomically(path, std::string(original.begin(), original.end()), Existing::kReplace, why)) {
      failed = true;
      tool::Report(kRestoreInfo, path, why);
      continue;
    }
    std::printf("%s: restored from %s (%zu bytes)\n", path.c_str(), backup.c_str(), original.size());
    ++restored;
  }
  if (all && restored == 0 && !failed)
    std::printf("%s: nothing to restore (no model/NAME.txt.bak; import has replaced no key's file)\n", dataDir.c_str());
  std::fflush(stdout);
  return failed ? tool::kFailed : tool::kOk;
}

}  // namespace vmodel
