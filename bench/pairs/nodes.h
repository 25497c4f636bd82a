// The figures of many nodes at once and of the lock waits (nodes.cc).
#pragma once

namespace kavro_pairs {

int NodesEnd(int rounds, int nodes);
int StopWaits(int rounds);
int Slots(int rounds, int nodes, int pulls);

}  // namespace kavro_pairs
