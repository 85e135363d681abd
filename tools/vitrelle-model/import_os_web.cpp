// The import's system parts in the browser. The whole tool runs inside a Web Worker made
// for one run (vitrelle-model-worker.js), and that worker is the reader's container: the
// caller ends it when it takes too long, and a crash or an abort ends the module, which
// the worker reports. So the reader runs in this process, and its limits are kept here:
//  - memory: every operator new while the reader runs is counted (live bytes, as the
//    allocator sizes them); one that would take the count past --max-memory fails with
//    std::bad_alloc, as does one the WebAssembly memory cannot grow for (the module's
//    maximum, linked in as VITRELLE_WEB_MAX_MEMORY). C code inside the reader that calls
//    malloc (zlib, the image decoder) is held by that maximum alone.
//  - time: an allocation past the deadline fails the same way, marked as a timeout; a read
//    that allocates nothing for longer is ended by the caller, who ends the worker.
// Files live in the worker's own file system (MEMFS), which has no hard links; they are
// written as on Linux (import_files_posix.cpp), which falls back to an exclusive create
// and a copy there.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "import_os.h"

namespace {

// The reader's account: set by RunContained for the length of the job.
bool gCounting = false;
std::size_t gLive = 0;         // bytes of operator new's blocks that are not yet deleted
std::size_t gLimit = 0;        // 0: no limit of our own
double gDeadline = 0;          // emscripten_get_now() milliseconds; 0: none
unsigned gSinceClock = 0;      // allocations since the clock was last read
bool gAllocationFailed = false, gTimedOut = false;

void* Allocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  if (gCounting) {
    if (gTimedOut || (gDeadline > 0 && ++gSinceClock >= 256 && (gSinceClock = 0, emscripten_get_now() > gDeadline))) {
      gTimedOut = true;
      return nullptr;
    }
    if (gLimit > 0 && (size > gLimit || gLive > gLimit - size)) {
      gAllocationFailed = true;
      return nullptr;
    }
  }
  void* p = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                                                  : std::malloc(size);
  if (p == nullptr) {
    if (gCounting) gAllocationFailed = true;
    return nullptr;
  }
  if (gCounting) gLive += malloc_usable_size(p);
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  if (gCounting) {
    const std::size_t size = malloc_usable_size(p);
    gLive = size < gLive ? gLive - size : 0;  // a block from before the reader started
  }
  std::free(p);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// Every C++ allocation of the tool goes through these.
void* operator new(std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

namespace vmodel::os {

namespace {

// The reader's test hook (the worker passes the request's environment on): a reader that
// aborts, takes all the memory it may, reads forever while allocating (the tool's own
// timeout stops it), or spins without allocating (only the caller can stop it).
void TestFault() {
  const char* fault = std::getenv("VITRELLE_MODEL_TEST_FAULT");
  if (fault == nullptr) return;
  if (std::strcmp(fault, "abort") == 0) std::abort();
  if (std::strcmp(fault, "memory") == 0) {
    std::vector<std::vector<char>> hoard;
    for (;;) hoard.emplace_back(std::size_t{16} << 20, '\1');
  }
  if (std::strcmp(fault, "hang") == 0)
    for (volatile char* p = nullptr;; p = new char[64]) delete[] p;
  if (std::strcmp(fault, "spin") == 0)
    for (volatile unsigned n = 0;; n = n + 1) {
    }
}

}  // namespace

const char kReaderChildArgument[] = "";

// The reader runs in the tool's own process here: its progress goes straight to the tool.
static const ProgressSink* gProgress = nullptr;

void ReportProgress(int percent) {
  if (gProgress && *gProgress) (*gProgress)(std::clamp(percent, 0, 100));
}

void TakeArgumentsAsUtf8(int&, char**&) {}

bool EnterReaderChild(int&, char**&) { return false; }

std::string ReaderPath(const std::string& path) { return path; }

// The most the module's memory may grow to: the reader's default share is taken of it.
std::uint64_t PhysicalMemory() { return emscripten_get_heap_max(); }

ChildOutcome RunContained(const ReaderJob& job, const ChildLimits& limits, const ProgressSink& progress) {
  ChildOutcome result;
  gProgress = &progress;
  gLive = 0;
  gLimit = static_cast<std::size_t>(std::min<std::uint64_t>(limits.memory, SIZE_MAX));
  gDeadline = limits.seconds > 0 ? emscripten_get_now() + limits.seconds * 1000 : 0;
  gSinceClock = 0;
  gAllocationFailed = gTimedOut = false;
  gCounting = true;
  std::string reply;
  try {
    TestFault();
    reply = job();
  } catch (const std::bad_alloc&) {
    if (!gTimedOut) gAllocationFailed = true;
  } catch (const std::exception& e) {
    reply = std::string("ER") + e.what();
  }
  gCounting = false;
  gProgress = nullptr;
  // A reader that failed after an allocation failed (Assimp reports it as its own error)
  // failed for want of memory, or of time when its deadline had passed.
  if (reply.compare(0, 2, "OK") != 0) {
    if (gTimedOut) {
      result.end = ChildEnd::kTimedOut;
      return result;
    }
    if (gAllocationFailed) {
      result.end = ChildEnd::kOutOfMemory;
      result.reply = "EM";
      return result;
    }
  }
  result.reply = std::move(reply);
  return result;
}

}  // namespace vmodel::os
