# Front door of the project. `make demo` renders the built-in wave, `make test`
# runs everything CI checks. Both begin by installing what is missing.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
SMOKE_SECONDS ?= 10

.PHONY: all deps build demo test test-release test-debug test-tsan test-fuzz test-windows bench fuzz clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

demo: build
	@scripts/demo build/release

test: deps test-release test-debug test-tsan test-fuzz test-windows

test-release:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release

test-debug:
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan --no-tests=ignore

test-fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz-run build/fuzz $(SMOKE_SECONDS)

# The Windows cross build (Virel.aex, virel.exe) and its tests under Wine. It
# takes the built-in wave, the export script, the PiPL and the reference
# frame from the release build.
test-windows:
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target virel Virel
	cmake --preset mingw
	cmake --build --preset mingw -j $(JOBS)
	ctest --preset mingw

bench: build
	scripts/bench-run build/release

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz-run build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build out
