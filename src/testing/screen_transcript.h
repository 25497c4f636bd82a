// The bytes a caller was sent, read back as a screen's script: colours as
// {n}, LF CR as \n, the clear as {CLS}, and the frames the door's prompts
// draw as {ENTER} (the Enter pause), {ASK} (a yes/no question defaulting
// to No; {ASK Y} to Yes), {FIELD n} (a field of n characters, its prompt
// colour included) and {TEXT n} (a pick of n keys, special effects off).
// What the caller types back is echoed as the door echoes it. Only those
// exact sequences are read back: any other byte stays as it was sent, so
// a frame drawn wrongly shows in the comparison.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavro {

inline std::string ScreenTranscript(std::string_view sent) {
  static const std::vector<std::pair<std::string, std::string>> kReadBack = [] {
    const std::array<const char*, 16> colours = {
        "[0;30m", "[0;34m", "[0;32m", "[0;36m", "[0;31m", "[0;35m", "[0;33m", "[0;37m",
        "[1;30m", "[1;34m", "[1;32m", "[1;36m", "[1;31m", "[1;35m", "[1;33m", "[1;37m"};
    auto colour = [&](int n) { return "\x1b" + std::string(colours[n]); };
    auto erase = [](int n) {
      std::string out;
      for (int i = 0; i < n; ++i) out += "\b \b";
      return out;
    };
    std::vector<std::pair<std::string, std::string>> table;
    // ANSI's frames first, the plain ones (no colour) after: each plain one
    // is part of its ANSI form.
    for (const std::string& white : {colour(15), std::string()}) {
      const std::string yellow = white.empty() ? "" : colour(14);
      table.emplace_back(white + "< ENTER >" + erase(9), "{ENTER}");
      table.emplace_back(white + "[y/N]" + erase(5), "{ASK}");
      table.emplace_back(white + "[Y/n]" + erase(5), "{ASK Y}");
      for (int n = 40; n >= 1; --n) {
        const std::string count = std::to_string(n);
        table.emplace_back(white + ">" + std::string(n + 1, ' ') + std::string(n + 1, '\b') + yellow,
                           "{FIELD " + count + "}");
        table.emplace_back(white + ">>" + std::string(n, ' ') + std::string(n + 1, '\b'),
                           "{TEXT " + count + "}");
      }
    }
    for (int n = 0; n < 16; ++n) table.emplace_back(colour(n), "{" + std::to_string(n) + "}");
    table.emplace_back("\x1b[2J", "{CLS}");
    table.emplace_back("\n\r", "\n");
    return table;
  }();
  std::string out;
  for (std::size_t at = 0; at < sent.size();) {
    bool read_back = false;
    for (const auto& [bytes, token] : kReadBack) {
      if (sent.substr(at, bytes.size()) == bytes) {
        out += token;
        at += bytes.size();
        read_back = true;
        break;
      }
    }
    if (!read_back) out += sent[at++];
  }
  return out;
}

}  // namespace kavro
