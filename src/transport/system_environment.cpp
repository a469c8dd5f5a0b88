/*
 * Fills a TransportEnvironment from the running process: the command line comes from argv, the
 * owner name and organization come from the platform, and identity and host are kept only by
 * pointer, so both must outlive the result. Message boxes become "title: text" lines on standard
 * error.
 */
#include "transport/system_environment.h"

#include <cstdio>

#include "platform/user_account.h"

namespace wirelay {

TransportEnvironment SystemEnvironment(int argc, char** argv, platform::KeyValueStore& identity,
                                       platform::LocalHost& host) {
  TransportEnvironment environment;
  environment.arguments.assign(argv + 1, argv + argc);
  environment.program_path = argv[0];
  environment.identity_store = &identity;
  environment.local_host = &host;
  environment.message_box = [](std::string_view title, std::string_view text) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
  };
  environment.owner_name = platform::UserFullName();
  environment.organization = platform::EnvironmentValue("ORGANIZATION");
  return environment;
}

}  // namespace wirelay
