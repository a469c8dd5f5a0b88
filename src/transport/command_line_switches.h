#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wirelay {

// The program's switches on its command line. A switch is present when some
// switch token begins with it, in any letter case: "/netdlllogall" also counts
// as "/netdlllog". Switches may be written "/name" or "--name"; several may
// share one argument ("/netdlllog,/dev" or "/netdlllog/dev").
//
// Only switch tokens are scanned. The argument after a long option that is
// not one of the known switches is that option's value and is skipped, so
// "--workdir /dev/shm" does not switch on "/dev".
class CommandLineSwitches {
 public:
  // `arguments` excludes the program's own path.
  explicit CommandLineSwitches(const std::vector<std::string>& arguments);

  // `name` is written without its leading "/", e.g. "netdlllog".
  [[nodiscard]] bool Present(std::string_view name) const;

  // Adds switch tokens, as the "/netall" family does to switch on others.
  void Append(std::string_view switches);

 private:
  std::vector<std::string> tokens_;  // lower case, without "/" or "--"
};

}  // namespace wirelay
