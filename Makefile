# Entry points for people and CI. Every target sets the machine up first.
BUILD_DIR      := build
FUZZ_DIR       := build-fuzz
ASAN_DIR       := build-asan
TSAN_DIR       := build-tsan
CMAKE_FLAGS    := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBT_WARNINGS_AS_ERRORS=ON
FUZZ_SECONDS   ?= 30
FUZZ_LONG_SECONDS ?= 600
TEST_JOBS      ?= 2
CTEST          := ctest --output-on-failure -j$(TEST_JOBS)
# Whole stacks in the reports; UBSan stops at its first finding.
SANITIZER_ENV  := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                  TSAN_OPTIONS=second_deadlock_stack=1

.PHONY: setup build run test unit-test fuzz-test fuzz sanitize-test asan-test tsan-test package \
        package-test bench soak clean

setup:
	scripts/setup

build: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/bin/bureau-telegraph $(ARGS)

unit-test: build
	$(CTEST) --test-dir $(BUILD_DIR)

# The fuzzers need clang and a sanitizer build of their own; each target
# runs the given number of seconds, one after another.
define fuzz-run
	CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) $(CMAKE_FLAGS) -DBT_SANITIZE=fuzz \
	  -DBT_TESTS=OFF -DBT_BENCH=OFF -DBT_FUZZ_SECONDS=$(1)
	cmake --build $(FUZZ_DIR)
	ctest --test-dir $(FUZZ_DIR) --output-on-failure
endef

fuzz-test: setup
	$(call fuzz-run,$(FUZZ_SECONDS))

# The same targets, each for ten minutes unless FUZZ_LONG_SECONDS says otherwise.
fuzz: setup
	$(call fuzz-run,$(FUZZ_LONG_SECONDS))

sanitize-test: asan-test tsan-test

# Every library and test with AddressSanitizer and UBSan.
asan-test: setup
	cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DBT_SANITIZE=address -DBT_BENCH=OFF
	cmake --build $(ASAN_DIR)
	$(SANITIZER_ENV) $(CTEST) --test-dir $(ASAN_DIR)

# The threaded parts, the transport and the service objects, with
# ThreadSanitizer; nothing else is built.
tsan-test: setup
	cmake -S . -B $(TSAN_DIR) $(CMAKE_FLAGS) -DBT_SANITIZE=thread -DBT_BENCH=OFF
	cmake --build $(TSAN_DIR) --target transport_tests service_objects_tests
	$(SANITIZER_ENV) $(CTEST) --test-dir $(TSAN_DIR) -L '^(transport|service_objects)$$'

# The Debian package, into $(BUILD_DIR)/.
package: build
	rm -f $(BUILD_DIR)/bureau-telegraph_*.deb
	cmake --build $(BUILD_DIR) --target package

# Installs the package with apt, runs the installed program, removes it.
package-test: package
	tests/install/package_test.sh $(BUILD_DIR)/bureau-telegraph_*.deb

test: unit-test sanitize-test fuzz-test package-test

# The whole-program figures need network namespaces, so only root runs them.
bench: build
	scripts/bench-table $(BUILD_DIR)/bin
	if [ "$$(id -u)" -eq 0 ]; then scripts/bench-program $(BUILD_DIR)/bin; fi

# As root: the full fault run (1,000 messages, five kills), then two copies
# exchanging messages for SOAK_MINUTES (10) with their memory sampled.
FAULT_MESSAGES ?= 1000
FAULT_KILLS    ?= 5
FAULT_CUTS     ?= 2
SOAK_MINUTES   ?= 10
soak: build
	FAULT_MESSAGES=$(FAULT_MESSAGES) FAULT_KILLS=$(FAULT_KILLS) FAULT_CUTS=$(FAULT_CUTS) FAULT_DEADLINE=600 \
	  tests/e2e/fault_test.sh $(BUILD_DIR)/bin/bureau-telegraph
	SOAK_MINUTES=$(SOAK_MINUTES) tests/e2e/soak_test.sh $(BUILD_DIR)/bin/bureau-telegraph

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(ASAN_DIR) $(TSAN_DIR)
