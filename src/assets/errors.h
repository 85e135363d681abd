// The error kinds the program raises. A model load that fails raises one of these; the
// program body catches them, shows the "Application Error" box and ends with code 1.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Base of the program's own errors: a kind name for the error box, the message, the
// code address where it was raised (the return address of the raising call, kept as its
// low 32 bits), and for a model file the byte offset of the token at fault (-1 when no
// token was at fault, as for a file that could not be read).
class VitrelleError : public std::runtime_error {
 public:
  VitrelleError(const char* kind, const std::string& message, std::uint32_t address = 0)
      : std::runtime_error(message), kind_(kind), address_(address) {}
  const char* kind() const noexcept { return kind_; }
  std::uint32_t address() const noexcept { return address_; }
  void setAddress(std::uint32_t address) noexcept { address_ = address; }
  long long offset() const noexcept { return offset_; }
  void setOffset(long long offset) noexcept { offset_ = offset; }

 private:
  const char* kind_;
  std::uint32_t address_;
  long long offset_ = -1;
};

// Opening, reading or closing a file failed; code is the system's error code.
class FileIoError : public VitrelleError {
 public:
  FileIoError(int code, const std::string& message) : VitrelleError("FileIoError", message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// A token that is no valid number, at that byte offset in the file.
class NumericInputError : public VitrelleError {
 public:
  explicit NumericInputError(long long offset) : VitrelleError("NumericInputError", "Invalid numeric input") {
    setOffset(offset);
  }
};

// A count that would give an array a negative size or a size beyond 2 GiB.
class RangeCheckError : public VitrelleError {
 public:
  RangeCheckError() : VitrelleError("RangeCheckError", "Range check error") {}
};

class OutOfMemoryError : public VitrelleError {
 public:
  OutOfMemoryError() : VitrelleError("OutOfMemoryError", "Out of memory") {}
};

// A model file whose indices do not fit its own arrays.
class ModelIndexError : public VitrelleError {
 public:
  explicit ModelIndexError(const std::string& message) : VitrelleError("ModelIndexError", message) {}
};

// The error for a file operation's system code (2, 3, 4, 5 or any other).
FileIoError FileIoErrorFor(int code);

// Throws the error with the code address of the call that raised it, and the offset of
// the token at fault when one is given. Kept out of line so that its return address is
// the raising place inside the caller.
template <class E>
[[noreturn, gnu::noinline]] void Raise(E error, long long offset = -1) {
  error.setAddress(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))));
  if (offset >= 0) error.setOffset(offset);
  throw error;
}
