# A thin layer over CMake: `make run` and `make test` on a fresh Debian machine.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
TSAN_BUILD := build-tsan
BENCH_BUILD := build-release
FUZZ_SECONDS ?= 10

.PHONY: all deps roms build run test unit-test asan-test tsan-test fuzz-test bench install uninstall clean

all: build

deps:
	scripts/install-deps

roms: deps
	scripts/prepare-roms

build: deps roms
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/morvelin

# Besides a process per test, the whole unit binary runs as one process,
# shuffled, twice: a test that leaves state behind for another fails there.
# Nothing is excluded: the death tests and the tests that fork (a sound
# server, an unprivileged child) work inside one process too. The seed is
# printed first; SEED=N repeats that order.
SEED ?= $(shell echo $$(( $$(date +%s) % 99999 + 1 )))
unit-test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600
	@echo "unit tests in one process, shuffled with seed $(SEED)"
	cd $(BUILD)/testroot && ../tests/morvelin_tests --gtest_shuffle --gtest_repeat=2 --gtest_random_seed=$(SEED) --gtest_brief=1

asan-test: deps roms
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMORVELIN_SANITIZE=ON -DMORVELIN_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 900

# The real-tape capture threads under ThreadSanitizer: only the test binary
# is built, and only the tests that run the workers are run.
tsan-test: deps roms
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELIN_TSAN=ON -DMORVELIN_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target morvelin_tests
	cd $(TSAN_BUILD)/testroot && TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
	  ../tests/morvelin_tests --gtest_filter='RealTape.*'

fuzz-test: deps
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run-all $(FUZZ_BUILD)

test: unit-test asan-test tsan-test fuzz-test

bench: deps roms
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DMORVELIN_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./$(BENCH_BUILD)/bench/morvelin_bench

# DESTDIR stages the tree (cmake --install honours it from the environment).
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing was installed from $(BUILD)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -d '\n' rm -f
	-rmdir $(DESTDIR)$(PREFIX)/share/morvelin/icons $(DESTDIR)$(PREFIX)/share/morvelin/resources $(DESTDIR)$(PREFIX)/share/morvelin 2>/dev/null
	rm -f $(BUILD)/install_manifest.txt

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
