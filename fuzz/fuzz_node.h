#pragma once

#include <memory>

#include "support/test_environment.h"

// One node for a fuzz target: every log line is composed (log-all) and then
// dropped, so composing them is fuzzed too.
struct FuzzNode {
  testing_support::NodeFixture fixture;
  std::unique_ptr<wirelay::Transport> transport;

  FuzzNode() {
    auto environment = fixture.Environment({"/netdlllogall"});
    environment.log_sink = [](std::string_view) {};
    transport = std::make_unique<wirelay::Transport>(std::move(environment));
  }

  // Every new identity a hostile peer makes up is a new table row; start
  // afresh now and then so a long run measures the code, not the tables.
  void Tidy() {
    if (++runs_ % 10000 == 0) transport->NetCloseAll();
  }

 private:
  std::size_t runs_ = 0;
};
