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

# Plays a handful of levels in a fresh temporary data folder and shows the transcript. The
# game-server stand-in runs on a free loopback port for the length of the run; the game's native
# settings point it there, and the server's request journal is shown at the end.
play: build
	@dir=$$(mktemp -d); \
	$(BUILD)/stand_ins/server/frothwick-server --port 0 --journal $$dir/server.jsonl >$$dir/server.out 2>&1 & srv=$$!; \
	trap 'kill $$srv 2>/dev/null; wait $$srv 2>/dev/null; rm -rf $$dir' EXIT; \
	url=; for i in $$(seq 100); do url=$$(head -n 1 $$dir/server.out); [ -n "$$url" ] && break; sleep 0.1; done; \
	case "$$url" in http://127.0.0.1:*) ;; *) echo "the game-server stand-in did not start:"; cat $$dir/server.out; exit 1;; esac; \
	echo "game-server stand-in at $$url"; \
	printf '{"game_server_url": "%s/"}\n' "$$url" >$$dir/native.json; \
	$(BUILD)/app/frothwick $(PLAY_ARGS) --data-dir $$dir/data --native-settings $$dir/native.json; rc=$$?; \
	echo "requests the game-server stand-in answered: $$(wc -l <$$dir/server.jsonl 2>/dev/null || echo 0)"; \
	exit $$rc

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD)/bench/bench_*; do $$b; done

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-release
