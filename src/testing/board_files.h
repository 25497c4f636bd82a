// The files the real Synchronet board wrote (tests/e2e/drop_files/
// synchronet): its drop files and its user file, for the unit tests that
// read them, and the small edits the tests make to them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kavro {

inline std::filesystem::path BoardFilePath(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "../../tests/e2e/drop_files/synchronet" / name;
}

inline std::string BoardFile(const std::string& name) {
  std::ifstream in(BoardFilePath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A drop file with line n (from 1) replaced, its line ends kept.
inline std::string WithDropLine(std::string file, int n, const std::string& text) {
  std::size_t start = 0;
  for (int line = 1; line < n; ++line) start = file.find('\n', start) + 1;
  std::size_t end = file.find_first_of("\r\n", start);
  return file.replace(start, (end == std::string::npos ? file.size() : end) - start, text);
}

// The user file with field i (from 0) of record n (from 1) replaced, the
// record padded back to its 1,000 bytes.
inline std::string WithUserField(const std::string& file, int n, std::size_t i, const std::string& value) {
  constexpr std::size_t kRecord = 1000;
  std::string record = file.substr((n - 1) * kRecord, kRecord);
  std::size_t start = 0;
  for (std::size_t f = 0; f < i; ++f) start = record.find('\t', start) + 1;
  std::size_t end = record.find('\t', start);
  record.replace(start, end - start, value);
  record.resize(kRecord - 1, '\t');
  record += '\n';
  std::string out = file;
  out.replace((n - 1) * kRecord, kRecord, record);
  return out;
}

}  // namespace kavro
