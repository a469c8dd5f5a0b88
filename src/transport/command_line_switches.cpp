/*
 * Collects switch tokens from a command line and answers whether a switch was given. A "--name"
 * argument adds its lowercase name only when it begins with one of the given flags; otherwise its
 * value in the next argument is skipped. Arguments beginning with "/" are split into lowercase
 * tokens, and Append adds more such text later. Present matches by prefix.
 */
#include "transport/command_line_switches.h"

#include <algorithm>

#include "transport/text_8bit.h"

namespace wirelay {
namespace {

// Splits "/a,/b /c/d" into a, b, c, d: tokens end at blanks and commas, and a
// "/" always begins a new one. Text not introduced by "/" is not a switch.
void AddSlashTokens(std::string_view text, std::vector<std::string>& tokens) {
  std::size_t i = 0;
  while ((i = text.find('/', i)) != std::string_view::npos) {
    const std::size_t start = i + 1;
    // For "/a,/b": i=0 gives "a" ending at the comma, then the "/" at 3 gives "b", and end is npos
    // so the loop stops; "//" yields an empty token that is dropped.
    const std::size_t end = text.find_first_of("/, ", start);
    const std::string_view token =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!token.empty()) tokens.push_back(LowerCase(token));
    if (end == std::string_view::npos) break;
    // When end points at a "/", the next find stops on it at once and begins a new token.
    i = end;
  }
}

}  // namespace

CommandLineSwitches::CommandLineSwitches(const std::vector<std::string>& arguments,
                                         const std::vector<std::string_view>& flags) {
  const auto is_flag = [&](std::string_view token) {
    return std::ranges::any_of(flags, [&](std::string_view f) { return token.starts_with(f); });
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument.starts_with("--")) {
      argument.remove_prefix(2);
      const bool has_value = argument.find('=') != std::string_view::npos;
      const std::string name = LowerCase(argument.substr(0, argument.find('=')));
      // Flags match by prefix, so a flag "log" also accepts "--logfile"; a flag without "=" does
      // not skip the next argument.
      if (is_flag(name)) {
        tokens_.push_back(name);
      } else if (!has_value) {
        ++i;  // the option's value
      }
    } else if (argument.starts_with('/')) {
      AddSlashTokens(argument, tokens_);
    }
  }
}

bool CommandLineSwitches::Present(std::string_view name) const {
  const std::string wanted = LowerCase(name);
  // Prefix matching: Present("v") is true for a token "verbose".
  return std::ranges::any_of(tokens_, [&](const std::string& t) { return t.starts_with(wanted); });
}

void CommandLineSwitches::Append(std::string_view switches) { AddSlashTokens(switches, tokens_); }

}  // namespace wirelay
