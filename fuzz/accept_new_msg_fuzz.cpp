// Feeds arbitrary bytes to the first check of received packets, as a hostile
// peer on the network could: announcements change the peer tables, data and
// acknowledgement packets go through duplicate suppression, delivery and the
// outgoing queue.
#include <cstddef>
#include <cstdint>

#include "fuzz_node.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterOwnNetwork();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzNode node;
  node.Accept("DataGram", std::span(data, size));
  node.Tidy();
  return 0;
}
