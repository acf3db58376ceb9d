# make run    installs what is missing, builds the release program and starts it
# make test   installs what is missing, builds the test build (clang, ASan + UBSan) and runs every
#             test and every fuzz target's seeds
# make quick  the test build without server and UI tests
# make bench  builds and runs the benchmarks (release)
# make fuzz   builds the libFuzzer targets with clang (build/fuzz)
# make tsan   builds the tests named *_tsan_test with ThreadSanitizer (build/tsan) and runs them
# make ui-references  runs the UI scripts and writes the screenshot references they miss
JOBS ?= $(shell nproc)
# Many tests spend their time waiting on a server, a child program or the display: twice as many
# run at once as there are cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CONFIGURE = cmake -S . -G Ninja -Wno-dev

.PHONY: run test quick bench fuzz tsan setup release test-build fuzz-build clean ui-references

setup:
	@tools/setup

release: setup
	@$(CONFIGURE) -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release --target vornel -j $(JOBS)

run: release
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display here: run it under Xvfb with  xvfb-run -a -s '-screen 0 1920x1080x24' build/release/vornel"; \
	fi
	@build/release/vornel

# clang, so that one build serves the tests and the fuzz targets' seeds alike: its sanitizers see
# faults that the system compiler's let through (an index that wraps round), and stop at the
# first report. -g1: line tables (file and line in every sanitizer report and crash trace)
# without the variables' and types' records, which took about half of the compile time.
# A folder configured with another compiler before is configured afresh (CMake would drop the
# other options with its cache).
test-build: setup
	@if [ -f build/test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*=.*clang++' build/test/CMakeCache.txt; then \
	  rm -rf build/test/CMakeCache.txt build/test/CMakeFiles; fi
	@$(CONFIGURE) -B build/test -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	  -DVORNEL_TESTS=ON -DVORNEL_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)

# --no-tests=error: a build folder that registers no tests fails instead of passing with none run.
CTEST = ctest --output-on-failure --no-tests=error

test: test-build
	@cd build/test && $(CTEST) -j $(TEST_JOBS) --timeout 900

# Missing references are written into the source tree for review and commit.
ui-references: test-build
	@cd build/test && VUZAR_NEW_REFERENCES=1 $(CTEST) -L ui -R '^(vuzar_kit_|app_ui_)'

quick: test-build
	@cd build/test && $(CTEST) -j $(TEST_JOBS) -LE "server|ui"

# The benches that need database servers share one set of the tests' throwaway servers, and those
# that draw one throwaway display, started here and stopped when the benches end, however they end.
bench: setup
	@$(CONFIGURE) -B build/bench -DCMAKE_BUILD_TYPE=Release -DVORNEL_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@servers=$$(mktemp -d /tmp/vornel-bench-servers-XXXXXX) && \
	  trap 'tools/test-servers stop "$$servers" >/dev/null 2>&1; tools/test-display stop "$$servers" >/dev/null 2>&1; rm -rf "$$servers"' EXIT && \
	  tools/test-servers start "$$servers" && tools/test-display start "$$servers" && \
	  set -a && . "$$servers/servers.env" && . "$$servers/display.env" && set +a && \
	  for b in build/bench/bench/bench_*; do \
	    [ -x "$$b" ] && VORNEL_SOURCE_DIR=$(CURDIR) VORNEL_BENCH_SERVERS_ENV="$$servers/servers.env" "$$b"; \
	  done

# Running them: tools/fuzz-run SECONDS [name[:seconds]...] runs targets two at a time under nice,
# from their seeds in fuzz/corpus/<name>, and keeps each run's corpus, log and findings in
# build/fuzz/runs/<name>/ (e.g. tools/fuzz-run 120 vault:600 ddl_parse:600). A finding is replayed
# with build/fuzz/fuzz/fuzz_<name> <file>; keep it as a seed in fuzz/corpus/<name>/ once fixed.
# A whole campaign, with the share of each reader's functions its grown corpus reaches:
# tools/fuzz-campaign RUN_FOLDER MINUTES PARALLEL [name...].
fuzz: fuzz-build
	@echo "fuzz targets: build/fuzz/fuzz/fuzz_*  (run them with tools/fuzz-run 120, or one with -max_total_time=60)"

fuzz-build:
	@tools/setup
	@CC=clang CXX=clang++ $(CONFIGURE) -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNEL_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS)

tsan: setup
	@$(CONFIGURE) -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DVORNEL_TESTS=ON -DVORNEL_TSAN=ON >/dev/null
	@cmake --build build/tsan -j $(JOBS)
	@cd build/tsan && $(CTEST) -j $(JOBS) -L tsan

clean:
	rm -rf build
