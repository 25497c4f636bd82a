// A display file's bytes turned into the caller's bytes in one pass, block
// by block as the file is read: lines end at LF or CR LF (a lone CR is
// data), each line is cut at 255 characters and the rest of it skipped,
// the seven control codes become the caller's fields, every line leaves
// followed by LF CR, and a Ctrl-Z ends the file. A line or a CR LF may be
// cut anywhere by a block boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/caller_info.h"

namespace kavro {

class DisplayText {
 public:
  // The fields are read as each code is met: the caller must outlive this.
  explicit DisplayText(const CallerInfo& caller);

  // Appends to `out` what the caller is sent for the next `data` of the
  // file. False once a Ctrl-Z has ended the file: nothing after it is data.
  // With `line_ends`, the offset in `out` of each line end (LF CR) appended
  // is added there, so that the line's text and its end can be told apart
  // whatever the fields hold.
  bool Feed(std::string_view data, std::string& out, std::vector<size_t>* line_ends = nullptr);
  // The end of the file's data: a line not yet ended is ended as any other.
  void Finish(std::string& out, std::vector<size_t>* line_ends = nullptr);

  // Lines sent so far.
  uint64_t lines() const { return lines_; }

 private:
  void Code(uint8_t code, std::string& out);
  void Keep(char ch, std::string& out);
  void EndLine(std::string& out);

  const CallerInfo& caller_;
  std::vector<size_t>* line_ends_ = nullptr;  // of the Feed or Finish under way
  size_t kept_ = 0;           // characters of the line kept so far, before substitution
  bool in_line_ = false;      // a byte of the current line has been read
  bool pending_cr_ = false;   // the last byte read was a CR: a line end if LF follows
  bool ended_ = false;        // a Ctrl-Z was read
  uint64_t lines_ = 0;
};

// The display-file codes that show nothing for this caller, as "6, 17",
// because the host did not give their details.
std::string CodesShowingNothing(const CallerInfo& caller);

}  // namespace kavro
