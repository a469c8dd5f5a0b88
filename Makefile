# Entry points for people and CI. Every target sets the machine up first.
BUILD_DIR      := build
FUZZ_DIR       := build-fuzz
CMAKE_FLAGS    := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBT_WARNINGS_AS_ERRORS=ON
FUZZ_SECONDS   ?= 60
TEST_JOBS      ?= 2
CTEST          := ctest --output-on-failure -j$(TEST_JOBS)

.PHONY: setup build run test unit-test fuzz-test bench clean

setup:
	scripts/setup

build: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/bin/bureau-telegraph $(ARGS)

unit-test: build
	$(CTEST) --test-dir $(BUILD_DIR)

# The fuzzers need clang and a sanitizer build of their own.
fuzz-test: setup
	CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) $(CMAKE_FLAGS) -DBT_SANITIZE=fuzz \
	  -DBT_TESTS=OFF -DBT_BENCH=OFF -DBT_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_DIR)
	ctest --test-dir $(FUZZ_DIR) --output-on-failure

test: unit-test fuzz-test

bench: build
	scripts/bench-table $(BUILD_DIR)/bin

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
