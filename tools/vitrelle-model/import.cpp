// vitrelle-model import: options, the contained reader's job (read the file with Assimp,
// bake it, reply with the model text; import_os_*.cpp run it in a process of its own),
// and the write of the result. The parent never runs third-party code on the input.
#include "import.h"

#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "app/model_table.h"
#include "import_os.h"
#include "mesh_bake.h"
#include "tool_args.h"

namespace vmodel {

const char kImportUsage[] =
    "usage: vitrelle-model import INPUT OUTPUT [options]\n"
    "       vitrelle-model import INPUT --slot K [--data DIR] [options]\n"
    "Reads a 3D model in any format Assimp reads (OBJ, STL, PLY, glTF/GLB, COLLADA, 3DS,\n"
    "FBX, OFF, ...) and writes it as a model text file, fitted to the plate.\n"
    "  --triangles N      simplify above N triangles (default: the budget, 25000)\n"
    "  --up y|z           the file's up axis (default: what the format says)\n"
    "  --uv keep|sphere|box  texture coordinates: the file's (default; sphere when it\n"
    "                     has none) or generated\n"
    "  --force            replace OUTPUT if it exists\n"
    "  --slot K           write the file that digit key K (0-9) loads, in DIR/model,\n"
    "                     keeping the previous one as NAME.txt.bak\n"
    "  --data DIR         the data directory for --slot (default: .)\n"
    "  --timeout SECONDS  give up reading after this long (default 300)\n";

namespace {

constexpr const char* kTool = "vitrelle-model";
// Beyond this many triangles (after instancing) a file is refused: the reader would need
// several gigabytes for it.
constexpr std::size_t kMaxSourceTriangles = 20000000;
constexpr int kMaxNodeDepth = 256;

const tool::Info kImportInfo = {kTool, kImportUsage, ""};

int UsageError(const std::string& what) { return tool::UsageError(kImportInfo, what); }

int Failure(const std::string& file, const std::string& what) {
  std::fflush(stdout);
  return tool::Fail(kImportInfo, file, what);
}

#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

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

// --- the child: read, bake, report ----------------------------------------------------

struct Walk {
  const aiScene* scene;
  SourceMesh& out;
  std::size_t meshes = 0;
  bool normalsMissing = false, uvsMissing = false;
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
    if (mesh == nullptr || mesh->mVertices == nullptr || !(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) return;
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
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      const aiVector3D p = m * mesh->mVertices[v];
      out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
      const aiVector3D n = mesh->mNormals ? normalMatrix * mesh->mNormals[v] : aiVector3D(NAN, NAN, NAN);
      out.normals.insert(out.normals.end(), {n.x, n.y, n.z});
      const aiVector3D t = mesh->mTextureCoords[0] ? mesh->mTextureCoords[0][v] : aiVector3D();
      out.uvs.insert(out.uvs.end(), {t.x, t.y});
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3 || face.mIndices == nullptr) continue;
      std::uint32_t a = face.mIndices[0], b = face.mIndices[1], c = face.mIndices[2];
      if (a >= mesh->mNumVertices || b >= mesh->mNumVertices || c >= mesh->mNumVertices) continue;
      if (mirrored) std::swap(b, c);
      out.indices.insert(out.indices.end(), {static_cast<std::uint32_t>(base + a), static_cast<std::uint32_t>(base + b),
                                             static_cast<std::uint32_t>(base + c)});
    }
  }
};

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

// Reads and bakes; "OK" plus the summary line and the model text, or "ER" plus the
// reason. Runs in the child only.
std::string ReadAndBake(const ChildRequest& req) {
  Assimp::Importer importer;
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const aiScene* scene = importer.ReadFile(os::ReaderPath(req.input), aiProcess_Triangulate | aiProcess_SortByPType);
  if (scene == nullptr) {
    std::string why = importer.GetErrorString();
    while (!why.empty() && (why.back() == '\n' || why.back() == '.' || why.back() == ' ')) why.pop_back();
    // The Windows build's Assimp has no Draco decoder (the Linux one has).
    if (why.find("Draco mesh compression not supported") != std::string::npos)
      why = "Draco-compressed glTF meshes are not read by this build (the Linux tool reads them)";
    return "ER" + (why.empty() ? std::string("not a model file Assimp reads") : why);
  }
  const std::string ext = Extension(req.input);
  std::string format = ext.empty() ? "model" : ext;
  if (const aiImporterDesc* desc = importer.GetImporterInfo(importer.GetImporterIndex(ext.c_str())))
    if (desc->mName && *desc->mName) format = desc->mName;

  BakeOptions options = req.options;
  if (!req.upGiven) {
    // STL comes from CAD and printing tools, which stand models on z; FBX says so. (The
    // 3DS and COLLADA readers turn their files upright themselves.)
    int upAxis = 1;
    if (ext == "stl" || (scene->mMetaData && scene->mMetaData->Get("UpAxis", upAxis) && upAxis == 2))
      options.up = UpAxis::kZ;
  }

  SourceMesh mesh;
  Walk walk{scene, mesh, 0, false, false, {}};
  if (scene->mRootNode) walk.Node(scene->mRootNode, aiMatrix4x4(), 0);
  if (!walk.error.empty()) return "ER" + walk.error;
  const std::size_t meshes = walk.meshes;
  if (walk.normalsMissing) mesh.normals.clear();
  if (walk.uvsMissing) mesh.uvs.clear();
  const bool fileUvs = !mesh.uvs.empty();
  importer.FreeScene();

  const BakeResult r = Bake(mesh, options);
  if (!r.error.empty()) return "ER" + r.error;
  std::string s = "OK" + format + ", " + std::to_string(meshes) + (meshes == 1 ? " mesh, " : " meshes, ") +
                  std::to_string(r.trianglesIn) + " triangles in, " + std::to_string(r.trianglesOut) + " out";
  if (r.trianglesDropped) s += " (" + std::to_string(r.trianglesDropped) + " without area dropped)";
  s += r.simplified ? ", simplified to the budget of " : ", budget ";
  s += std::to_string(options.budget) + "; size " + Number(r.extent[0]) + " x " + Number(r.extent[1]) + " x " +
       Number(r.extent[2]) + (options.up == UpAxis::kZ ? " (z up)" : " (y up)") + ", plate reach " +
       Number(r.reach) + "; normals " + (r.normalsGenerated ? "generated" : "from the file") +
       ", texture coordinates ";
  if (r.uvsMade == UvMode::kKeep)
    s += "from the file";
  else
    s += std::string(r.uvsMade == UvMode::kBox ? "generated (box)" : "generated (sphere)") +
         (fileUvs ? " in place of the file's" : "");
  s += "\n";
  s += r.text;
  return s;
}

// The reader's whole job, in its own process.
std::string ReaderReply(const ChildRequest& req) {
  try {
    return ReadAndBake(req);
  } catch (const std::bad_alloc&) {
    return "ERout of memory";
  } catch (const std::exception& e) {
    return std::string("ER") + e.what();
  }
}

}  // namespace

int ImportMain(int argc, char** argv, int first) {
  static const tool::Option kOptions[] = {
      {"--triangles", true}, {"--up", true},      {"--uv", true},     {"--slot", true},
      {"--data", true},      {"--timeout", true}, {"--force", false},
  };
  tool::Args args;
  if (const int code = tool::Parse(kImportInfo, argc, argv, kOptions, args, first); code >= 0) return code;
  std::vector<std::string> positional(args.operands.begin(), args.operands.end());
  ChildRequest req;
  long long slot = -1, timeout = 300;
  std::string dataDir = ".";
  bool force = false, dataGiven = false;
  for (const auto& [a, v] : args.options) {
    long long n;
    if (a == "--force") {
      force = true;
    } else if (a == "--triangles") {
      if (!ParseCount(v, 1, 10000000, n)) return UsageError("--triangles takes a number from 1 to 10000000");
      req.options.budget = static_cast<std::size_t>(n);
    } else if (a == "--up") {
      if (v != "y" && v != "z") return UsageError("--up takes y or z");
      req.options.up = v == "z" ? UpAxis::kZ : UpAxis::kY;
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
    }
  }
  if (positional.empty()) return UsageError("no input file");
  if (slot < 0 && positional.size() != 2) return UsageError(positional.size() < 2 ? "no output file" : "too many files");
  if (slot >= 0 && positional.size() != 1) return UsageError("--slot takes the place of OUTPUT");
  if (slot < 0 && dataGiven) return UsageError("--data goes with --slot");
  req.input = positional[0];

  std::string output;
  if (slot >= 0) {
    for (const ModelKey& row : kModelTable)
      if (row.state == slot) output = row.file;
    std::replace(output.begin(), output.end(), '\\', '/');
    struct stat st;
    const std::string modelDir = dataDir + "/model";
    if (::stat(modelDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Failure(dataDir, "not a data directory (it has no model directory)");
    output = dataDir + "/" + output;
  } else {
    output = positional[1];
    struct stat st;
    if (!force && ::stat(output.c_str(), &st) == 0) return Failure(output, "exists; use --force to replace it");
  }
  if (const std::string why = os::CheckInput(req.input); !why.empty()) return Failure(req.input, why);

  std::string reply, why;
  if (!os::ReadContained([&req] { return ReaderReply(req); }, static_cast<double>(timeout), os::DefaultMaxMemory(),
                         reply, why))
    return Failure(req.input, why);
  const std::size_t eol = reply.find('\n');
  if (eol == std::string::npos) return Failure(req.input, "the reader gave no model");
  const std::string summary = reply.substr(2, eol - 2);
  const std::string text = reply.substr(eol + 1);
  reply = std::string();

  const os::Existing existing = slot >= 0 ? os::Existing::kBackUp : force ? os::Existing::kReplace : os::Existing::kRefuse;
  if (!os::WriteAtomically(output, text, existing, why)) return Failure(output, why);
  std::printf("%s: %s -> %s (%zu bytes)\n", req.input.c_str(), summary.c_str(), output.c_str(), text.size());
  return 0;
}

}  // namespace vmodel
