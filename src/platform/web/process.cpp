// Web backend, helper programs: the model tool runs in a Web Worker made from
// vitrelle-model-worker.js beside the page, one worker per job, ended after its answer, when
// it takes too long or when the job is cancelled. The worker is sent the arguments, the
// current directory and the bytes of every argument that names an existing file together
// with the other files of its folder (a .gltf's .bin, an OBJ's .mtl); it streams what the
// tool writes on its error stream line by line, then answers with the exit code, the rest
// of that text and the files the run created or changed, which are written here at the
// same paths. The bytes move rather than being copied where they can: a dropped file's go
// to the worker as they are (its drop's folder goes after the import anyway; the file here
// is left empty), others are copied once and that copy moves. The loop polls the job once
// a frame and never waits. A worker that cannot start, fails or runs out of time ends as
// Failed, its text saying why. Its time is the tool's own limit for its reader (60 s and
// 1 s for each MB of the file it reads), and a little for loading the tool and writing.
#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {

namespace {

// The longest a job may take before its worker is ended: the tool's own limit for its
// reader, kBaseSeconds and kSecondsPerMegabyte of its input (the first argument that names
// a file), and kMarginSeconds for loading the tool and writing its file.
constexpr int kBaseSeconds = 60, kSecondsPerMegabyte = 1, kMarginSeconds = 10;

// Returns the job's number (> 0). A worker that cannot be made gives a job that has
// already failed, so that its reason reaches the program through the poll.
EM_JS(int, StartWorkerJob, (const char* workerPtr, const char** argv, int argc, int baseSeconds, int perMegabyte,
                            int marginSeconds), {
  var workerName = UTF8ToString(workerPtr);
  var args = [];
  for (var i = 0; i < argc; i++) args.push(UTF8ToString(HEAP32[(argv >> 2) + i]));
  var cwd = FS.cwd();
  var files = {};
  var transfer = [];
  var inputBytes = -1;
  var isFile = function(path) {
    try { return FS.isFile(FS.stat(path).mode); } catch (e) { return false; }
  };
  // A dropped file's bytes themselves when they fill their buffer (the page's drop and link
  // hand them over so), the file here then emptied; otherwise a copy. Either is moved to the
  // worker, not copied again.
  var take = function(path) {
    var node = null;
    try { node = FS.lookupPath(path).node; } catch (e) {}
    var data = node && node.contents;
    var bytes;
    if (path.indexOf("/dropped/") == 0 && data && data.byteOffset == 0 && data.length == node.usedBytes &&
        data.buffer.byteLength == data.length) {
      bytes = data;
      FS.truncate(path, 0);
    } else {
      bytes = FS.readFile(path);
    }
    if (bytes.byteLength > 0 && transfer.indexOf(bytes.buffer) < 0) transfer.push(bytes.buffer);
    return bytes;
  };
  args.forEach(function(a) {
    var path = a.charAt(0) == "/" ? a : (cwd == "/" ? "" : cwd) + "/" + a;
    if (!isFile(path)) return;
    if (inputBytes < 0) inputBytes = FS.stat(path).size;
    var dir = path.slice(0, path.lastIndexOf("/")) || "/";
    // The file's company: a model of several files finds its parts beside it.
    var names = [];
    try { names = FS.readdir(dir); } catch (e) {}
    names.forEach(function(name) {
      var sibling = (dir == "/" ? "" : dir) + "/" + name;
      if (name != "." && name != ".." && !(sibling in files) && isFile(sibling)) files[sibling] = take(sibling);
    });
    if (!(path in files)) files[path] = take(path);
  });
  var limit = 1000 * (Math.ceil(baseSeconds + perMegabyte * Math.max(inputBytes, 0) / 1048576) + marginSeconds);
  var jobs = Module.vitrelleJobs || (Module.vitrelleJobs = { next: 1, all: {} });
  var id = jobs.next++;
  var job = { worker: null, text: "", done: null, timer: 0, limit: limit };
  jobs.all[id] = job;
  var finish = function(code, text) {
    if (job.done) return;
    clearTimeout(job.timer);
    if (job.worker) job.worker.terminate();
    job.worker = null;
    job.text += text || "";
    job.done = { code: code };
  };
  try {
    var url = Module.locateFile ? Module.locateFile(workerName, "") : workerName;
    job.worker = new Worker(url);
  } catch (e) {
    finish(-1, "the model tool cannot start: " + e.message + "\n");
    return id;
  }
  job.timer = setTimeout(function() {
    finish(-1, "the model tool did not end within " + (limit / 1000) + " seconds\n");
  }, limit);
  job.worker.onmessage = function(e) {
    var m = e.data || {};
    if (typeof m.stderrLine == "string") {
      job.text += m.stderrLine;
      return;
    }
    Object.keys(m.files || {}).forEach(function(path) {
      var parts = path.split("/");
      var dir = "";
      for (var k = 1; k < parts.length - 1; k++) {
        dir += "/" + parts[k];
        try { FS.mkdir(dir); } catch (err) {}
      }
      FS.writeFile(path, m.files[path]);
    });
    finish(typeof m.code == "number" ? m.code | 0 : -1, String(m.stderr || (m.code === undefined ? "the model tool gave no answer\n" : "")));
  };
  job.worker.onerror = function(e) {
    e.preventDefault();
    finish(-1, "the model tool failed: " + (e.message || "its script did not load") + "\n");
  };
  // The tool's environment: a test may slow its reader (Module.vitrelleToolEnv). The tool
  // itself comes from the page's one download of it (Module.vitrelleToolReady, a promise
  // of its unpacked parts, or of null when the page has none: the worker fetches it then).
  var send = function(tool) {
    if (!job.worker) return;
    var request = { args: args, cwd: cwd, files: files, env: Module.vitrelleToolEnv || {}, streamErrors: true };
    if (tool) request.tool = tool;
    job.worker.postMessage(request, transfer);
    files = null;
  };
  if (Module.vitrelleToolReady) Module.vitrelleToolReady.then(send, function() { send(null); });
  else send(null);
  return id;
});

// Moves up to size - 1 bytes of the job's new text into text (the rest waits for the next
// poll). Returns 0 while it runs, 1 when it has ended (its code in *code), 2 when there is
// no such job.
EM_JS(int, PollWorkerJob, (int id, char* text, int size, int* code), {
  var jobs = Module.vitrelleJobs;
  var job = jobs && jobs.all[id];
  HEAP8[text] = 0;
  if (!job) return 2;
  if (job.text.length > 0) {
    // Cut between characters, never inside one.
    var take = job.text;
    while (lengthBytesUTF8(take) > size - 1) take = take.slice(0, Math.max(1, take.length >> 1));
    stringToUTF8(take, text, size);
    job.text = job.text.slice(take.length);
  }
  if (!job.done || job.text.length > 0) return 0;
  HEAP32[code >> 2] = job.done.code;
  delete jobs.all[id];
  return 1;
});

EM_JS(void, CancelWorkerJob, (int id), {
  var jobs = Module.vitrelleJobs;
  var job = jobs && jobs.all[id];
  if (!job) return;
  clearTimeout(job.timer);
  if (job.worker) job.worker.terminate();
  delete jobs.all[id];
});

// A file the page's drop put under /dropped: the drop's own folder goes with it (or the file
// alone when it lies in /dropped itself).
EM_JS(void, ForgetDrop, (const char* filePtr), {
  var file = UTF8ToString(filePtr);
  var root = "/dropped/";
  if (file.indexOf(root) != 0) return;
  var rest = file.slice(root.length);
  var cut = rest.indexOf("/");
  var remove = function(path) {
    var mode;
    try { mode = FS.lstat(path).mode; } catch (e) { return; }
    if (FS.isDir(mode)) {
      FS.readdir(path).forEach(function(name) { if (name != "." && name != "..") remove(path + "/" + name); });
      try { FS.rmdir(path); } catch (e) {}
    } else {
      try { FS.unlink(path); } catch (e) {}
    }
  };
  remove(cut < 0 ? file : root + rest.slice(0, cut));
});

}  // namespace

Handle StartProgram(const std::string& program, const std::vector<std::string>& args, ProgramEnd&) {
  // The only helper is the model tool; its worker carries its name.
  const std::size_t slash = program.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const std::string worker = name + "-worker.js";
  return static_cast<Handle>(StartWorkerJob(worker.c_str(), argv.data(), static_cast<int>(argv.size()), kBaseSeconds,
                                            kSecondsPerMegabyte, kMarginSeconds));
}

bool PollProgram(Handle job, std::string& text, ProgramEnd& end) {
  char buf[4096];
  int code = 0;
  const int state = PollWorkerJob(static_cast<int>(job), buf, static_cast<int>(sizeof buf), &code);
  text += buf;
  if (state == 0) return false;
  if (state == 2 || code < 0) {
    end = ProgramEnd{ProgramEnd::Kind::Failed, 0};
  } else {
    end = ProgramEnd{ProgramEnd::Kind::Exited, static_cast<std::uint32_t>(code)};
  }
  return true;
}

void CancelProgram(Handle job) { CancelWorkerJob(static_cast<int>(job)); }

void ReleaseDroppedFile(const std::string& file) { ForgetDrop(file.c_str()); }

}  // namespace plat
