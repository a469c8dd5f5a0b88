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
// not one of the given flags is that option's value and is skipped, so
// "--workdir /dev/shm" does not switch on "/dev". The parser knows no switch
// of its own: each layer names its flags and the program hands over all of
// them.
class CommandLineSwitches {
 public:
  CommandLineSwitches() = default;
  // `arguments` excludes the program's own path; `flags` are the switches,
  // without "/", that take no value.
  CommandLineSwitches(const std::vector<std::string>& arguments,
                      const std::vector<std::string_view>& flags);

  // `name` is written without its leading "/", e.g. "netdlllog".
  [[nodiscard]] bool Present(std::string_view name) const;

  // Adds switch tokens, as the "/netall" family does to switch on others.
  void Append(std::string_view switches);

 private:
  std::vector<std::string> tokens_;  // lower case, without "/" or "--"
};

}  // namespace wirelay
