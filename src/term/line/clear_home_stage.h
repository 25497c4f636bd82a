// ANSI.SYS put the cursor home when it cleared the screen; today's
// terminals leave it where it was, and every screen the door draws after a
// clear would start from wherever the last one ended. This output stage
// follows every ESC [2J the caller is sent, the door's own and those in
// display files alike, with ESC [H. It remembers a clear cut in two by a
// block boundary, so it may sit in the gather buffer's stages.
#pragma once

#include <string>
#include <string_view>

#include "term/line/out_buffer.h"

namespace kavro {

class ClearHomeStage : public OutputStage {
 public:
  void Apply(std::string_view bytes, std::string& out) override;

 private:
  size_t matched_ = 0;  // how much of ESC [2J the last bytes were
};

}  // namespace kavro
