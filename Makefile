# The two entry points: `make play` runs the game headless, `make test` runs every test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
# WERROR=ON makes warnings in the project's own code errors (CI does).
WERROR ?= OFF
JOBS ?= $(shell nproc)
LEVELS ?= 8
PLAY_ARGS ?= --autoplay $(LEVELS) --seed 7

.PHONY: deps configure build play test bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DFROTHWICK_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Plays a handful of levels in a fresh temporary data folder and shows the transcript.
play: build
	@dir=$$(mktemp -d); $(BUILD)/app/frothwick $(PLAY_ARGS) --data-dir $$dir; rc=$$?; rm -rf $$dir; exit $$rc

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD)/bench/bench_*; do $$b; done

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-release
