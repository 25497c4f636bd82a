// Whether the caller at the other end of a descriptor has gone, asked of
// the descriptor itself at the moment of the carrier test: a closed pipe,
// a socket whose peer shut down or closed, a pseudo-terminal whose master
// side hung up. A reader thread only finds that out once it gets to read
// the end of input; the carrier test must not wait for it, so that a caller
// gone before the greeting takes the lost-caller ending at once.
#pragma once

namespace kavro {

// in_fd: the descriptor the caller's keys come from; out_fd: where the
// door's output goes (the same descriptor for a socket or a terminal, -1
// to skip). True when either end shows a hang-up or an error. Never blocks.
// Input still waiting to be read does not hide a hang-up.
bool PeerGone(int in_fd, int out_fd);

}  // namespace kavro
