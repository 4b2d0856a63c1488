# Thin wrapper around CMake: `make run`, `make test`, `make test-sanitize`,
# `make fuzz`, `make bench`, `make install`.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 30
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The demo's emulator: mgba (its window, or this terminal without a display) or double.
EMULATOR ?=

.PHONY: all deps build run test test-sanitize fuzz bench install clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/make-demo $(BUILD)
	@EMULATOR='$(EMULATOR)' scripts/run-demo $(BUILD)

# After the suite, the install as a new user meets it: a build folder of its
# own, configured for the first time, installed into a temporary PREFIX.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	scripts/test-install $(BUILD)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# the programs the tests start included. Reports go to files, so one from a
# child whose test passed anyway still fails the run. Built with clang, whose
# UndefinedBehaviorSanitizer writes its reports where log_path says.
SANITIZER_REPORTS = $(abspath $(SANITIZE_BUILD))/sanitizer-reports
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCARTIX_SANITIZE=address,undefined
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	rm -rf $(SANITIZER_REPORTS) && mkdir -p $(SANITIZER_REPORTS)
	@cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=log_path=$(SANITIZER_REPORTS)/asan:abort_on_error=0:detect_leaks=1 \
	  UBSAN_OPTIONS=log_path=$(SANITIZER_REPORTS)/ubsan:print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS); status=$$?; \
	  if [ -n "$$(ls -A $(SANITIZER_REPORTS))" ]; then \
	    cat $(SANITIZER_REPORTS)/*; echo "test-sanitize: sanitizer reports above" >&2; exit 1; fi; \
	  exit $$status

# Every fuzz target (fuzz/) for FUZZ_SECONDS each, all at once, from the
# seed corpus in fuzz/corpus; a crash fails the run and is kept in
# $(FUZZ_BUILD)/fuzz-crashes.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCARTIX_FUZZ=ON -DCARTIX_TESTS=OFF \
	  -DCARTIX_SANITIZE=fuzzer-no-link,address,undefined
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmarks, in a build folder of their own (the one `make test` uses
# stays as it is configured).
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCARTIX_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@scripts/run-bench $(BENCH_BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
