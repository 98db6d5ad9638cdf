# The two commands of the README: `make run` builds and runs the benchmark in this terminal,
# `make test` builds and passes every test.
BUILD      ?= build
TEST_BUILD ?= build-test
RELEASE_TEST_BUILD ?= build-release-test
PERF_BUILD ?= build-perf
PERF_ROUNDS ?= 15
PIN_ONE_CPU := $(shell command -v taskset > /dev/null && echo taskset -c 1)
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
ARGS       ?=
FUZZ_SECONDS ?= 60
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: run build test perf fuzz format clean install uninstall package survey

build:
	@scripts/ensure-deps.sh run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKOMBALT_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kombalt kombalt-watch compressed_docs

run: build
	$(BUILD)/src/kombalt $(ARGS)

# The sanitizer build runs every test. The build users get (Release, as `make`, `make install`
# and the package build it: optimised, linked at link time) runs the tests labelled release too:
# whole runs and their records, the engine's and the program's unit suites.
test:
	@scripts/ensure-deps.sh test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKOMBALT_WERROR=ON -DKOMBALT_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cmake -S . -B $(RELEASE_TEST_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_TEST_BUILD) -j $(JOBS) --target release_checks
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(RELEASE_TEST_BUILD) && ctest --output-on-failure -j $(JOBS) -L release

# Installs what `make` built, and builds nothing itself: `sudo make install` runs no compiler and
# no apt-get as root.
install:
	@[ -x $(BUILD)/src/kombalt ] && [ -x $(BUILD)/tools/kombalt-watch ] && [ -f $(BUILD)/man/kombalt.1.gz ] || \
	  { echo "make install: nothing built in $(BUILD)/: run 'make' first, then 'sudo make install'" >&2; exit 1; }
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	scripts/uninstall.sh "$(DESTDIR)" "$(PREFIX)"

# A Debian package of the Release build: build/kombalt_VERSION_ARCH.deb
package: build
	@scripts/ensure-deps.sh package
	cd $(BUILD) && cpack -G DEB
	@scripts/lint-package.sh $(BUILD)/kombalt_$$(sed -n 's/^project(kombalt VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_*.deb

# Every terminal emulator installed here, with the survey's own defaults (ARGS passes options):
# needs a display.
survey: build
	@scripts/ensure-deps.sh survey
	$(BUILD)/tools/kombalt-survey --program $(BUILD)/src/kombalt $(ARGS)

perf:
	@scripts/ensure-deps.sh perf
	cmake -S . -B $(PERF_BUILD) -DCMAKE_BUILD_TYPE=Release -DKOMBALT_TESTS=OFF -DKOMBALT_PERF=ON
	cmake --build $(PERF_BUILD) -j $(JOBS)
	$(PERF_BUILD)/perf/kombalt_perf
	@# One CPU for the program and the null terminal's reader: the CPU a step is steady there.
	$(PIN_ONE_CPU) python3 perf/null_compare.py $(PERF_BUILD) $(PERF_ROUNDS)
	python3 perf/record_reading.py $(PERF_BUILD)
	@if command -v urxvt > /dev/null && command -v Xvfb > /dev/null; then \
	  python3 perf/headroom.py $(PERF_BUILD) $(PERF_ROUNDS); \
	else echo "perf/headroom.py left out: it needs urxvt and Xvfb (apt-get install rxvt-unicode xvfb)"; fi

fuzz:
	@scripts/ensure-deps.sh fuzz
	scripts/fuzz-smoke.sh $(CURDIR) $(CURDIR)/build-fuzz $(FUZZ_SECONDS)

format:
	@scripts/ensure-deps.sh format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(RELEASE_TEST_BUILD) $(PERF_BUILD) build-fuzz
