/*
 * Isolates tests that use relative paths: the constructor moves the process into a fresh directory
 * and the destructor moves back and deletes it. The current directory is process-wide, so nested
 * objects must end in reverse order.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TempCurrentDir::TempCurrentDir() : previous_(fs::current_path()) {
  static std::atomic<int> counter{0};
  // The process id separates parallel test programs, the counter several objects in one.
  dir_ = fs::temp_directory_path() /
         ("vitrelle-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears what an earlier process with the same id may have left.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  fs::current_path(dir_);
}

TempCurrentDir::~TempCurrentDir() {
  std::error_code ec;
  // Leaves the directory before deleting it; the error codes keep the destructor from throwing.
  fs::current_path(previous_, ec);
  fs::remove_all(dir_, ec);
}

void TempCurrentDir::Write(const std::string& relative, const std::string& text) const {
  const fs::path p = dir_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void TempCurrentDir::Remove(const std::string& relative) const { fs::remove(dir_ / relative); }

std::string TinyModelText(int vertexCount) {
  std::string s = std::to_string(vertexCount) + " 1\n";
  for (int i = 0; i < vertexCount; ++i) s += std::to_string(i) + " " + std::to_string(i % 2) + " 0\n";
  s += "0 1 2\n3\n0 0 1 0 0 1\n1\n0 1 2\n";
  for (int i = 0; i < vertexCount; ++i) s += "0 0 1\n";
  return s;
}

void WriteAllModels(const TempCurrentDir& dir) {
  const char* names[] = {"teaport", "sprite", "sphere", "zvesa",     "torus_knot", "aka",
                         "aug",     "contr",  "butterfly", "plant", "box"};
  // Starts at 3 because the triangle uses vertices 0 to 2; teaport gets 3 vertices, sprite 4, box
  // 13.
  int n = 3;
  for (const char* name : names) dir.Write(std::string("model/") + name + ".txt", TinyModelText(n++));
}
