// A temporary directory made the current one for a test, with small file helpers.
#pragma once

#include <filesystem>
#include <string>

class TempCurrentDir {
 public:
  TempCurrentDir();
  ~TempCurrentDir();
  TempCurrentDir(const TempCurrentDir&) = delete;
  TempCurrentDir& operator=(const TempCurrentDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  // Writes text to a file below the directory, making its parent directories.
  void Write(const std::string& relative, const std::string& text) const;
  void Remove(const std::string& relative) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

// A valid model file of one triangle whose vertex count tells which file it was.
std::string TinyModelText(int vertexCount = 3);
// Writes model/<name>.txt for the eleven model files the program reads.
void WriteAllModels(const TempCurrentDir& dir);
