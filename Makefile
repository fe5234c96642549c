# Trelo and the simulated Pocket PC it runs on.
#
#   make run      build and start the simulated device with the bar on it, in a
#                 window when there is a display (ARGS="--headless": without one)
#   make test     build and run every test, then again under ASan and UBSan
#   make bench    the device's costs under callgrind, each against its target
#
# Every target first makes sure the Debian packages the build needs are
# installed (see `deps`).

# Debian packages the build, the tests and the Windows check need (SDL2 for
# the device's window; Xvfb, xdotool and xwd to test it on a real X server).
# The Windows build is 64-bit (g++-mingw-w64-x86-64-win32): Debian's Wine on
# amd64 runs 64-bit programs with wine64 alone, while 32-bit ones need the
# i386 architecture added (wine32:i386), which a plain machine does not have.
DEBIAN_PACKAGES := \
	cmake \
	g++ \
	make \
	python3 \
	libgtest-dev \
	libgmock-dev \
	libbenchmark-dev \
	pkg-config \
	libfreetype-dev \
	libpng-dev \
	fonts-wine \
	fonts-dejavu-core \
	g++-mingw-w64-i686-win32 \
	g++-mingw-w64-x86-64-win32 \
	wine \
	wine64 \
	clang \
	libclang-rt-14-dev \
	libboost-context-dev \
	valgrind \
	strace \
	libsdl2-dev \
	xvfb \
	xauth \
	xdotool \
	x11-apps

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
ARGS ?=

CMAKE_FLAGS ?=
CTEST_FLAGS := --output-on-failure --no-tests=error -j$(JOBS)
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

SHELL := /bin/bash
.DEFAULT_GOAL := build
# Targets share build folders and the package manager: one at a time.
.NOTPARALLEL:

.PHONY: deps configure build run test test-fast test-asan configure-asan build-asan check-win32 win32 test-wine probe-wine bench simulate soak screenshots-bar screenshots-dialogs screenshots-setup screenshots-input-panel screenshots-start-menu clean help

# What each target does, in a line.
help:
	@echo "make run          build, then start the simulated Pocket PC, in a window when there is a display"
	@echo "                  (ARGS=\"--headless\" without one; ARGS=\"--dpi 192\" passes options, ARGS=\"--help\" lists them)"
	@echo "make test         build and run all tests, then again with ASan+UBSan"
	@echo "make test-fast    only the normal build's tests"
	@echo "make test-asan    only the sanitizer build's tests"
	@echo "make check-win32  compile the application sources against the Windows headers"
	@echo "make win32        build the programs as Windows executables (mingw-w64) into $(BUILD_DIR)/win32"
	@echo "make test-wine    the Windows programs' stories under Wine on Xvfb, with the stand-in shell"
	@echo "make probe-wine   the behaviour probe on the device and under Wine, side by side (not part of make test)"
	@echo "make screenshots-bar  write the bar's screenshot series into docs/screenshots"
	@echo "make screenshots-dialogs  write pictures of the dialogs and controls into docs/"
	@echo "make screenshots-setup  write pictures of the settings tool's pages into docs/screenshots"
	@echo "make screenshots-input-panel  write pictures of the input panel over Notes and the settings tool into docs/screenshots"
	@echo "make screenshots-start-menu  write pictures of the shell's Start menu with the sample programs into docs/screenshots"
	@echo "make simulate     seeded random runs of the device (SEEDS=20 MINUTES=10 FIRST=1 JOBS=2 at once, or SEED=n to replay one)"
	@echo "make soak         one device for HOURS=720 device hours (30 days); objects, memory and the cost of an hour must stay flat (SEED=n)"
	@echo "make bench        measure the device's costs (callgrind, strace, the suite) against their targets"
	@echo "make build        configure and build $(BUILD_DIR)/"
	@echo "make deps         install missing Debian packages"
	@echo "make clean        remove $(BUILD_DIR)/ and $(ASAN_BUILD_DIR)/"

# Installs only what is missing; with everything present it does not touch apt.
deps:
	@set -euo pipefail; \
	if ! command -v dpkg-query >/dev/null 2>&1; then \
		echo "deps: no dpkg-query here; make sure these are installed: $(strip $(DEBIAN_PACKAGES))" >&2; \
		exit 0; \
	fi; \
	missing=(); \
	for pkg in $(DEBIAN_PACKAGES); do \
		status=$$(dpkg-query -W -f='$${db:Status-Abbrev}' "$$pkg" 2>/dev/null || true); \
		[[ $${status:1:1} == i ]] || missing+=("$$pkg"); \
	done; \
	if (( $${#missing[@]} == 0 )); then exit 0; fi; \
	echo "deps: installing $${missing[*]}"; \
	sudo=(); \
	if [[ $$(id -u) != 0 ]]; then \
		if command -v sudo >/dev/null 2>&1; then sudo=(sudo); \
		else echo "deps: not root and no sudo; install as root: $${missing[*]}" >&2; exit 1; fi; \
	fi; \
	"$${sudo[@]}" apt-get update -qq; \
	"$${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
		apt-get install -y -qq --no-install-recommends "$${missing[@]}" >/dev/null

# A stamp per package list: once its packages were checked, a build on the
# same list does not ask the package manager again.
DEPS_STAMP := $(BUILD_DIR)/.deps-$(firstword $(shell echo '$(strip $(DEBIAN_PACKAGES))' | md5sum))

$(DEPS_STAMP):
	@$(MAKE) --no-print-directory deps
	@mkdir -p $(BUILD_DIR) && rm -f $(BUILD_DIR)/.deps-* && touch $@

# Configures the normal build afresh (a release build with debug information).
configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# A tree configured once reconfigures itself when its CMake files change.
$(BUILD_DIR)/CMakeCache.txt: | $(DEPS_STAMP)
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# Builds the bar, the settings tool, the sample programs, the device and the tests.
build: $(BUILD_DIR)/CMakeCache.txt | $(DEPS_STAMP)
	cmake --build $(BUILD_DIR) -j$(JOBS)

# The device's output and nothing of the build's: a build with nothing to
# do is silent, one with work says so in a line, and one that fails shows
# its whole log (build/run-build.log) and stops.
run: | $(DEPS_STAMP)
	@log=$(BUILD_DIR)/run-build.log; \
	{ [ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS); } >$$log 2>&1 \
		&& cmake --build $(BUILD_DIR) -j$(JOBS) >>$$log 2>&1 \
		|| { cat $$log; echo "make run: the build failed; its log is $$log" >&2; exit 1; }; \
	steps=$$(grep -cE '^\[ *[0-9]+%\] (Building|Linking)|^-- Configuring done' $$log || true); \
	if [ "$$steps" -gt 0 ]; then echo "Built $(BUILD_DIR)/ first ($$steps steps; the log is $$log)."; fi
	@$(BUILD_DIR)/harness/pocketpc-run $(ARGS)

# The sanitizer build (ASan and UBSan, debug) in its own folder.
configure-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DTRELO_SANITIZE=ON $(CMAKE_FLAGS)

$(ASAN_BUILD_DIR)/CMakeCache.txt: | $(DEPS_STAMP)
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DTRELO_SANITIZE=ON $(CMAKE_FLAGS)

build-asan: $(ASAN_BUILD_DIR)/CMakeCache.txt | $(DEPS_STAMP)
	cmake --build $(ASAN_BUILD_DIR) -j$(JOBS)

# Every test of the normal build (the window's tests on Xvfb where xvfb-run is installed).
test-fast: build
	ctest --test-dir $(BUILD_DIR) $(CTEST_FLAGS)

# Every test of the sanitizer build.
test-asan: build-asan
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD_DIR) $(CTEST_FLAGS)

# Both: what CI runs before check-win32.
test: test-fast test-asan

# Pictures of a sample dialog, the colour chooser, the file dialog, a message
# box of each button set, and both common dialogs opened from the settings
# tool, at 96 and 192 dpi.
screenshots-dialogs: build
	TRELO_SCREENSHOTS=$(CURDIR)/docs $(BUILD_DIR)/tests/platform_tests --gtest_filter='Densities/DialogScreenshots.*'

# The settings tool's four pages at 96 and 192 dpi, taken from the device.
screenshots-setup: build
	TRELO_SCREENSHOTS=$(CURDIR)/docs/screenshots $(BUILD_DIR)/tests/setup_tests --gtest_filter='Densities/SetupScreenshots.*'

# The input panel open over Notes (96 and 192 dpi) and over the settings tool's Buttons page.
screenshots-input-panel: build
	TRELO_SCREENSHOTS=$(CURDIR)/docs/screenshots $(BUILD_DIR)/tests/platform_tests --gtest_filter='InputPanelTest.Notes*'
	TRELO_SCREENSHOTS=$(CURDIR)/docs/screenshots $(BUILD_DIR)/tests/setup_tests --gtest_filter='SetupInputPanelTest.*'

# The shell's Start menu with the sample programs, at 96 and 192 dpi.
screenshots-start-menu: build
	TRELO_SCREENSHOTS=$(CURDIR)/docs/screenshots $(BUILD_DIR)/tests/platform_tests --gtest_filter='StartMenuTest.EachRow*'

# The bar's screenshots in docs/, taken from the device.
screenshots-bar: build
	$(BUILD_DIR)/harness/bar-screenshots docs/screenshots

# Seeded random runs of the whole device against its invariants.
SEEDS ?= 20
FIRST ?= 1
MINUTES ?= 10
SEED ?=
simulate: build
	$(BUILD_DIR)/harness/trelo-simulate $(if $(SEED),--seed $(SEED),--first $(FIRST) --seeds $(SEEDS) --jobs $(JOBS)) --minutes $(MINUTES)

# One device for a day of device time with light activity: live objects and
# the host's memory sampled every device hour must stay flat.
HOURS ?= 720
soak: build
	$(BUILD_DIR)/harness/trelo-simulate --soak $(HOURS) $(if $(SEED),--seed $(SEED))

# The device's costs against their targets; slow (callgrind), so not part of `make test`.
bench: build
	python3 tools/bench.py --build $(BUILD_DIR)

# The application sources against the Windows headers of mingw, warnings as errors.
check-win32: deps
	JOBS=$(JOBS) bash tools/check-win32.sh

# The programs, the stand-in shell and the window probe as 64-bit Windows
# executables, in one folder as on a handheld.
win32: $(DEPS_STAMP)
	JOBS=$(JOBS) bash tools/build-win32.sh $(BUILD_DIR)/win32

# Stories under Wine on Xvfb; the Wine prefix (made on the first run) lives in
# $(BUILD_DIR)/wine, the stories' screenshots in $(BUILD_DIR)/wine/screenshots.
# Each story's window list is compared with the device's after the same story
# (the device's runner, so the normal build too).
# Exit 77 is the stories' "skipped" (a tool missing), not a failure.
test-wine: win32 build
	python3 tests/win32/wine_stories.py --programs $(BUILD_DIR)/win32 --work $(BUILD_DIR)/wine \
		--device-runner $(BUILD_DIR)/harness/pocketpc-run || [ $$? -eq 77 ]

# The behaviour probe (win32/probe/behaviour.cpp) on the device and under
# Wine; names every item where the two differ.
probe-wine: build
	python3 tests/win32/probe_compare.py --build $(BUILD_DIR)

# Removes both build folders.
clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
