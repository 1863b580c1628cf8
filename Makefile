# The README's commands: `make test` builds both trees and runs every test.
.PHONY: all deps build build-linux build-windows package package-linux package-windows run test all-tests test-linux test-windows windows-tests asan fuzz gui bench clean

JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps.sh

build-linux: deps
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS)

build-windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

build: build-linux build-windows

# The packages, from the trees as they are built: build/linux/packages/tarnvel_<version>_amd64.deb
# and build/windows/packages/Tarnvel-<version>-win64.zip, their programs stripped.
package: package-linux package-windows

package-linux: build-linux
	cpack --config build/linux/CPackConfig.cmake -B build/linux/packages >/dev/null
	@ls build/linux/packages/*.deb

package-windows: build-windows
	cpack --config build/windows/CPackConfig.cmake -B build/windows/packages >/dev/null
	@ls build/windows/packages/*.zip

# Writes the manifests of the example update tree into out/ and shows them. Builds the
# program alone, not the tests and benchmarks.
run: deps
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target tarnvel_cli_program
	rm -rf out
	build/linux/bin/tarnvel write examples/update -o out
	@echo
	@wc -c out/*
	@echo
	@echo "out/LuaGameVersion.ini:"
	@cat out/LuaGameVersion.ini
	@echo

test-linux: package-linux
	ctest --preset linux

# Wine needs an X display for windows; the tests get a virtual one of their own.
test-windows: build-linux package-windows
	$(MAKE) --no-print-directory windows-tests

windows-tests:
	xvfb-run -a -s "-screen 0 1280x1024x24" \
	  scripts/wine-session.sh $(CURDIR)/build/windows/wineprefix ctest --preset windows

# Then the native suite once more under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer. The Windows tests mostly wait on Wine, so that build runs
# beside them. Afterwards no process that the run started may be left (Wine's included).
test:
	scripts/leave-nothing-running.sh $(MAKE) --no-print-directory all-tests

all-tests: test-linux package-windows
	$(MAKE) --no-print-directory -j 2 windows-tests asan

asan: deps
	cmake --preset linux-asan >/dev/null
	cmake --build --preset linux-asan -j $(JOBS) --target tarnvel_tests tarnvel_cli_program
	ctest --preset linux-asan

FUZZ_SECONDS ?= 60

# Runs every fuzz target for FUZZ_SECONDS each.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target digest_cache_fuzz exclude_patterns_fuzz ini_text_fuzz manifest_reader_fuzz pe_version_fuzz utf8_fuzz \
	  version_index_fuzz tarnvel_cli_program test_fixtures
	scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

# Builds Tarnvel.exe and starts it under Wine on the current display; it saves into out/gui.
gui: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target Tarnvel
	scripts/run-gui.sh build/windows/bin/Tarnvel.exe

# Times the command-line program beside other MD5 tools on generated trees (several GiB in
# /tmp, a few minutes) and prints each ratio.
bench: build-linux
	bench/tree_bench.sh build/linux/bin/tarnvel

clean:
	rm -rf build out
