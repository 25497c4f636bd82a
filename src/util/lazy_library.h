// A shared library the door maps only when a feature needs it, so that a
// visit that never uses the feature never has the library's pages: the
// library is opened at the first call to Load and its functions looked up
// by name into a table. A library or a function that cannot be had leaves
// the table unusable and says why, in one line for the sysop.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kavro {

class LazyLibrary {
 public:
  // `file` as the loader looks it up ("libsodium.so.23"); `symbols` the
  // functions and objects wanted, in the order Symbol takes them.
  LazyLibrary(std::string file, std::vector<const char*> symbols);
  ~LazyLibrary();
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // True when the library and every symbol are there; opens it on the
  // first call, and answers every later call from that try, from any thread.
  [[nodiscard]] bool Load();
  // The address of the index-th symbol; only after Load gave true.
  [[nodiscard]] void* Symbol(std::size_t index) const { return addresses_[index]; }
  // "cannot load libsodium.so.23: <the loader's reason>" after a failed
  // Load, else empty.
  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] const std::string& File() const { return file_; }

 private:
  void Open();

  std::string file_;
  std::vector<const char*> symbols_;
  std::vector<void*> addresses_;
  std::string error_;
  void* handle_ = nullptr;
  std::once_flag once_;
  bool loaded_ = false;
};

}  // namespace kavro
