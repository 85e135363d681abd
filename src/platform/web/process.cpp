// Web backend, helper programs: the model tool runs in a Web Worker made from
// vitrelle-model-worker.js beside the page, one worker per run, ended after its answer or
// when it takes too long. The worker is sent the arguments, the current directory and the
// bytes of every argument that names an existing file; it answers with the exit code,
// what the tool wrote to its output and error streams, and the files the run created or
// changed, which are written here at the same paths. A worker that cannot start, fails or
// runs out of time counts as a program that did not end normally (-1).
#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {

namespace {

// The longest a run may take, in milliseconds, before its worker is ended.
constexpr int kRunLimit = 120000;

EM_ASYNC_JS(int, RunInWorker, (const char* workerPtr, const char** argv, int argc, char* errorText, int errorSize,
                               int limit), {
  var workerName = UTF8ToString(workerPtr);
  var args = [];
  for (var i = 0; i < argc; i++) args.push(UTF8ToString(HEAP32[(argv >> 2) + i]));
  var cwd = FS.cwd();
  var files = {};
  args.forEach(function(a) {
    var path = a.charAt(0) == "/" ? a : (cwd == "/" ? "" : cwd) + "/" + a;
    try {
      if (FS.isFile(FS.stat(path).mode)) files[path] = FS.readFile(path);
    } catch (e) {}
  });
  var reply = await new Promise(function(resolve) {
    var worker;
    var timer;
    var done = function(r) {
      clearTimeout(timer);
      if (worker) worker.terminate();
      resolve(r);
    };
    try {
      var url = Module.locateFile ? Module.locateFile(workerName, "") : workerName;
      worker = new Worker(url);
    } catch (e) {
      done({ code: -1, stderr: "the model tool cannot start: " + e.message + "\n", files: {} });
      return;
    }
    timer = setTimeout(function() {
      done({ code: -1, stderr: "the model tool did not end within " + (limit / 1000) + " seconds\n", files: {} });
    }, limit);
    worker.onmessage = function(e) { done(e.data || { code: -1, stderr: "the model tool gave no answer\n" }); };
    worker.onerror = function(e) {
      e.preventDefault();
      done({ code: -1, stderr: "the model tool failed: " + (e.message || "its script did not load") + "\n", files: {} });
    };
    worker.postMessage({ args: args, cwd: cwd, files: files });
  });
  var written = reply.files || {};
  Object.keys(written).forEach(function(path) {
    var parts = path.split("/");
    var dir = "";
    for (var k = 1; k < parts.length - 1; k++) {
      dir += "/" + parts[k];
      try { FS.mkdir(dir); } catch (e) {}
    }
    FS.writeFile(path, written[path]);
  });
  stringToUTF8(String(reply.stderr || ""), errorText, errorSize);
  return typeof reply.code == "number" ? reply.code | 0 : -1;
});

}  // namespace

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, std::string& errorText) {
  errorText.clear();
  // The only helper is the model tool; its worker carries its name.
  const std::size_t slash = program.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::vector<char> error(1 << 16, '\0');
  const std::string worker = name + "-worker.js";
  const int code = RunInWorker(worker.c_str(), argv.data(), static_cast<int>(argv.size()), error.data(),
                               static_cast<int>(error.size()), kRunLimit);
  errorText = error.data();
  return code;
}

}  // namespace plat
