#pragma once

#include "platform/key_value_store.h"
#include "platform/local_host.h"
#include "transport/transport.h"

namespace wirelay {

// What a program started from a command line gives its transport: its
// arguments and path, the user's identity store, the machine, the owner's name
// and organization, and message boxes written to standard error.
TransportEnvironment SystemEnvironment(int argc, char** argv, platform::KeyValueStore& identity,
                                       platform::LocalHost& host);

}  // namespace wirelay
