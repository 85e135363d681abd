// Shared by the Linux (sdl/) and Windows (win32/) backends' process.cpp: the few slots of
// the helper programs that run (a job's handle is its slot's index + 1), the reason a start
// failed told from the system's error code, and when the end of a program whose pipe is
// still held open counts all the same. Header-only, so that the Windows build needs no
// file of its own for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/platform.h"

namespace plat::shared {

inline constexpr std::size_t kMaxJobs = 4;

// How long the pipe may stay open after the program ended (a reader of its own that has
// not let go yet) before its end counts all the same.
inline constexpr std::int64_t kPipeGraceMs = 1000;

// Job is the backend's own record; Running() tells a slot in use.
template <class Job>
Job* FindJob(Job (&jobs)[kMaxJobs], Handle job) {
  if (job == 0 || job > kMaxJobs) return nullptr;
  Job& j = jobs[job - 1];
  return j.Running() ? &j : nullptr;
}

// The job a poll asks about; nullptr, with end saying the runner failed, when there is none.
template <class Job>
Job* JobToPoll(Job (&jobs)[kMaxJobs], Handle job, ProgramEnd& end) {
  Job* j = FindJob(jobs, job);
  if (j == nullptr) end = ProgramEnd{ProgramEnd::Kind::Failed, 0};
  return j;
}

// Finds a free slot; false, with failure set to whenFull, when all are taken.
template <class Job>
bool FreeJobSlot(const Job (&jobs)[kMaxJobs], std::size_t& slot, ProgramEnd& failure, const ProgramEnd& whenFull) {
  for (slot = 0; slot < kMaxJobs; ++slot)
    if (!jobs[slot].Running()) return true;
  failure = whenFull;
  return false;
}

// A start that failed with the system's error code, sorted by the codes each system
// gives for a missing program and for one that may not be run.
inline ProgramEnd StartFailure(std::uint32_t error, std::initializer_list<std::uint32_t> notFound,
                               std::initializer_list<std::uint32_t> notAllowed) {
  ProgramEnd end;
  end.code = error;
  end.kind = ProgramEnd::Kind::NotStarted;
  for (std::uint32_t e : notFound)
    if (e == error) end.kind = ProgramEnd::Kind::NotFound;
  for (std::uint32_t e : notAllowed)
    if (e == error) end.kind = ProgramEnd::Kind::NotAllowed;
  return end;
}

// Whether a program that ended msSinceExit ago is done with: its pipe at its end, or the
// grace for a pipe still held open over.
inline bool EndCounts(bool pipeOpen, std::int64_t msSinceExit) {
  return !pipeOpen || msSinceExit >= kPipeGraceMs;
}

}  // namespace plat::shared
