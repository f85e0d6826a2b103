# A thin layer over CMake. `make run` builds and starts the program, `make test` builds
# and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
DIR ?= examples
PREFIX ?= /usr/local
# More options for every configure, such as -DCMAKE_BUILD_TYPE=Debug.
CMAKE_FLAGS ?=
# WERROR=ON makes every warning of the test builds an error, as CI has it.
WERROR ?= OFF
export PREFIX DESTDIR

.PHONY: all build run test test-sanitize test-thread fuzz tidy format-check bench clean install uninstall package

all: build

# The program alone, from the build packages alone: a new build folder is configured
# without the tests and the benchmarks; one that has them keeps them.
build:
	@scripts/deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=OFF) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target quarnel1

run: build
	@scripts/run.sh $(BUILD)/src/app/quarnel1 $(DIR)

# A run of no tests is a failure: the folder may have been configured without them.
test:
	@scripts/deps.sh test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_TESTS=ON -DQUARNEL_BENCH=ON \
	  -DQUARNEL_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@scripts/deps.sh test
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON -DQUARNEL_TESTS=ON \
	  -DQUARNEL_BENCH=OFF -DQUARNEL_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The tests of the layers that run threads and take signals, under ThreadSanitizer. Its
# shadow memory needs a fixed address layout, which setarch -R gives the tests.
test-thread:
	@scripts/deps.sh test
	cmake -S . -B $(BUILD)-thread -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_THREAD_SANITIZE=ON -DQUARNEL_TESTS=ON \
	  -DQUARNEL_BENCH=OFF -DQUARNEL_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)-thread -j $(JOBS)
	cd $(BUILD)-thread && setarch $$(uname -m) -R ctest --output-on-failure --no-tests=error -j $(JOBS)

# The libFuzzer targets, built with clang, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/deps.sh test
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON \
	  -DQUARNEL_FUZZ=ON -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=OFF -DQUARNEL_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@scripts/fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

# clang-tidy with the checks of .clang-tidy on every source of src/; any finding fails.
# It needs the compile commands of a configure only, in a folder of its own.
tidy:
	@scripts/deps.sh gates
	cmake -S . -B $(BUILD)-tidy -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=OFF >/dev/null
	run-clang-tidy -p $(BUILD)-tidy -j $(JOBS) -quiet '$(CURDIR)/src/.*\.cpp$$'

# What clang-format, with .clang-format, would change in the C++ files; changes nothing.
format-check:
	@scripts/deps.sh gates
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# The program in $(DESTDIR)$(PREFIX)/bin, its manual page in share/man/man1 and its
# copyright and changelog in share/doc/quarnel, built first when they are not; the
# uninstall needs no build (the install left its list of files under the prefix).
install: build
	cmake --build $(BUILD) -j $(JOBS) --target quarnel_docs
	@scripts/install.sh install $(BUILD)

uninstall:
	@scripts/install.sh uninstall

# A Debian package of the same files, in $(BUILD)/.
package: build
	@scripts/deps.sh package
	cd $(BUILD) && cpack -G DEB

bench:
	@scripts/deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target quarnel1 benchmarks
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-thread $(BUILD)-fuzz $(BUILD)-tidy
