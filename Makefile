# Entry points: `make run` plays the demo content, `make test` runs every test suite.
JOBS ?= $(shell nproc)
# FRAMES closes the window after that many frames; a headless run takes 400 unless told, a desktop
# window stays until it is closed.
FRAMES ?=

.PHONY: run test deps build-release build-debug tsan soak fuzz fuzz-seeds bench clean format

deps:
	@tools/install-deps

build-release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

build-debug: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)

# A headless run (no display, or QM_HEADLESS=1) ends on its own after its frames.
run: build-release
	cd content && if [ -n "$(FRAMES)" ]; then export QM_WINDOW_FRAMES=$(FRAMES); \
	elif [ "$${QM_HEADLESS:-0}" = 1 ] || [ -z "$${DISPLAY}$${WAYLAND_DISPLAY}" ]; then \
	export QM_WINDOW_FRAMES=400; fi; ../build/release/bin/twkgame -dev86 -w

test: build-debug
	ctest --preset debug -j $(JOBS)

tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The lockstep soak: three engine processes play a large battle in lockstep, then catch a divergence.
soak: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target soak_lockstep

# Every fuzz target for FUZZ_SECONDS each; `fuzz-seeds` only replays the seed corpora (what CI does).
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	tools/run-fuzzers build/fuzz/bin $(FUZZ_SECONDS)

fuzz-seeds: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	tools/run-fuzzers build/fuzz/bin 0

bench: build-release
	tools/run-benchmarks build/release/bin

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
