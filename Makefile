# Thin wrappers around the install, CMake and CTest steps.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Warnings are errors in the test build (CI runs `make test`), and the
# test build compiles the benchmarks (without running them) so that they
# keep building as the program changes.
WERROR ?= OFF
BENCH ?= OFF
test: WERROR = ON
test: BENCH = ON

.PHONY: deps configure build run test reach bench sanitize tsan fuzz clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_WERROR=$(WERROR) -DVANTOREL_BUILD_BENCH=$(BENCH)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# With a display the window opens; without one the program grades the demo
# image offscreen through its command line and prints the LUT it exported.
run: build
	@if [ ! -x $(BUILD_DIR)/vantorel ]; then \
	  echo "The program was not built."; exit 1; \
	elif [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/vantorel; \
	else \
	  bash scripts/headless-run.sh $(BUILD_DIR)/vantorel $(BUILD_DIR)/demo/vantorel-demo.tif $(BUILD_DIR)/demo; \
	fi

test: build reach
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The program built without optimisation, one section per function and per
# datum, linked with what nothing reaches dropped, and every header compiled
# with its inline routines kept: the unused-routine check reads it.
reach: deps
	cmake -S . -B build-reach -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0 -DVANTOREL_REACHABILITY=ON -DVANTOREL_BUILD_TESTS=OFF
	cmake --build build-reach -j $(JOBS) --target vantorel vantorel_make_look_bundle vantorel_reach_headers

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp" ctest --output-on-failure -j $(JOBS)

# libFuzzer targets of the binary and text readers (clang); `make test`
# only replays their seed corpora.
FUZZ_SECONDS ?= 60
fuzz: deps
	bash tests/lut/fuzz/run-fuzz.sh $(FUZZ_SECONDS)
	bash tests/lut/fuzz-readers/run-fuzz.sh text $(FUZZ_SECONDS)
	bash tests/lut/fuzz-readers/run-fuzz.sh dcp $(FUZZ_SECONDS)
	bash tests/pipeline/fuzz/run-fuzz.sh $(FUZZ_SECONDS)
	bash tests/pipeline/fuzz/run-fuzz.sh chain $(FUZZ_SECONDS)
	bash tests/pipeline/fuzz/run-fuzz.sh preset $(FUZZ_SECONDS)
	bash tests/io/fuzz-images/run-fuzz.sh $(FUZZ_SECONDS)
	bash tests/io/fuzz-curves/run-fuzz.sh $(FUZZ_SECONDS)
	bash tests/io/fuzz-aco/run-fuzz.sh $(FUZZ_SECONDS)
	bash tests/matching/fuzz/run-fuzz.sh $(FUZZ_SECONDS)
	bash tests/app/fuzz/run-fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) build-bench build-asan build-tsan build-reach
