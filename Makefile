# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= 2
WERROR     := $(if $(CI),ON,OFF)
CMAKE_ARGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSEDEX_WERROR=$(WERROR)
SOURCES     = $(shell git ls-files -co --exclude-standard -- '*.cpp' '*.h' 2>/dev/null)

.PHONY: run test deps build check format-check asan clean

run: deps build
	./$(BUILD)/src/app/pulsedex

test: deps format-check build check asan

deps:
	@./scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

check:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The core again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_ARGS) -DCMAKE_BUILD_TYPE=Debug \
	  -DPULSEDEX_SANITIZE=ON -DPULSEDEX_CORE_ONLY=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

format-check:
	@clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
