# Thin wrapper over CMake. `make run` and `make test` are the two set-up
# commands of the README; both first install missing system packages (as root,
# or through sudo when it needs no password).
BUILD ?= build
ASAN_BUILD ?= build-asan
# The machine is shared: at most four parallel jobs.
JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ $$n -gt 4 ] && n=4; echo $$n)

.PHONY: all deps build run test install install-check asan fuzz bench clean

all: build

deps:
	@./.ci/install-deps

build: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/vorlotest examples/intro.txt

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the build under PREFIX (DESTDIR, when set, is put in front).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Installs the build into a temporary prefix and builds and runs the library
# examples against it, through CMake and through pkg-config.
install-check: build
	JOBS=$(JOBS) ./tests/install/run.sh $(BUILD)

asan: deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORLO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Builds the fuzz targets with clang in build-fuzz and runs them side by
# side for FUZZ_SECONDS each, every target with a fresh random seed (printed;
# FUZZ_SEED=N runs them all with N), keeping the inputs that add coverage as
# seeds in tests/fuzz/seeds/ (FUZZ_KEEP=0 keeps none). Skipped with a message
# when clang or libFuzzer is missing.
FUZZ_SECONDS ?= 60
FUZZ_SEED ?=
FUZZ_KEEP ?= 1
fuzz: deps
	JOBS=$(JOBS) FUZZ_SEED=$(FUZZ_SEED) FUZZ_KEEP=$(FUZZ_KEEP) ./tests/fuzz/run.sh $(FUZZ_SECONDS)

# The benchmark has a build folder of its own: the peers it links are not
# dependencies of the normal build. BENCH_ARGS passes options, e.g.
# BENCH_ARGS='--runs 3 --only literal-en'. The table is also written to
# BENCH_OUT/latest.md and its chart to BENCH_OUT/latest.svg.
BENCH_BUILD ?= build-bench
BENCH_OUT ?= bench/results
bench: deps
	@./bench/install-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVORLO_BENCH=ON -DVORLO_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target vorlo_bench
	@mkdir -p $(BENCH_OUT)
	./$(BENCH_BUILD)/bench/vorlo_bench $(BENCH_ARGS) \
	  --markdown $(BENCH_OUT)/latest.md --svg $(BENCH_OUT)/latest.svg

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz $(BENCH_BUILD)
