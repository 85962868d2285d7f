BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build configure configure-run deps deps-run clean fuzz package sanitize

# `make run` installs what building and running the program needs and builds the program alone;
# `make test` installs the rest and builds and runs everything. Both use the same build folder:
# the tests' build is the program's build with the tests, benchmarks and fuzz replays added, so
# `make test` after `make run` compiles only what the tests add, and `make run` after `make test`
# builds nothing new.
run: configure-run
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrin
	./$(BUILD_DIR)/tavrin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The build of `make run` and `make test` is one for the tests: it lets the environment point the
# updater and the language pack at the tests' own servers (TAVRIN_TEST_OVERRIDES).
TAVRIN_CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TEST_OVERRIDES=ON

# A new build folder for the program only; one that exists (from `make test`, say) is kept as it is.
configure-run: deps-run
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  $(TAVRIN_CONFIGURE) -DTAVRIN_BUILD_TESTS=OFF; \
	fi

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  $(TAVRIN_CONFIGURE) -DTAVRIN_BUILD_TESTS=ON; \
	elif ! grep -q '^TAVRIN_TEST_OVERRIDES:BOOL=ON$$' $(BUILD_DIR)/CMakeCache.txt || \
	     ! grep -q '^TAVRIN_BUILD_TESTS:BOOL=ON$$' $(BUILD_DIR)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD_DIR) -DTAVRIN_TEST_OVERRIDES=ON -DTAVRIN_BUILD_TESTS=ON; \
	fi

# The Debian package (tavrin_<version>_<arch>.deb in PACKAGE_BUILD_DIR), from a build folder of
# its own without the tests' overrides and without the tests (so it needs only the packages of
# `make run`); UPDATE_PUBLIC_KEY_FILE names the minisign public key of
# the releases (without one the package installs no updates).
PACKAGE_BUILD_DIR ?= build-package
UPDATE_PUBLIC_KEY_FILE ?=

# A key file that is not there would build a package that never updates: refused before anything
# is installed or built (also under make -n).
ifneq ($(filter package,$(MAKECMDGOALS)),)
ifneq ($(UPDATE_PUBLIC_KEY_FILE),)
ifeq ($(wildcard $(UPDATE_PUBLIC_KEY_FILE)),)
$(error UPDATE_PUBLIC_KEY_FILE names '$(UPDATE_PUBLIC_KEY_FILE)', which does not exist: give the release key's minisign public key file (made with minisign -G), or leave UPDATE_PUBLIC_KEY_FILE out for a package that installs no updates)
endif
endif
endif

package: deps-run
	cmake -S . -B $(PACKAGE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TEST_OVERRIDES=OFF -DTAVRIN_BUILD_TESTS=OFF \
	  -DTAVRIN_UPDATE_PUBLIC_KEY="$(if $(UPDATE_PUBLIC_KEY_FILE),$$(tail -n 1 $(UPDATE_PUBLIC_KEY_FILE)))"
	cmake --build $(PACKAGE_BUILD_DIR) -j $(JOBS) --target tavrin tavrin_icons
	cd $(PACKAGE_BUILD_DIR) && cpack -G DEB

# The fuzz targets under libFuzzer (clang, ASan, UBSan) in a build directory of their own,
# each run FUZZ_SECONDS seconds on a copy of its seed corpus (FUZZ_TARGETS: only these names).
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz: deps
	@if [ ! -f $(FUZZ_BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVRIN_FUZZ=ON; \
	fi
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_targets
	./fuzz/run-all $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The program and every test under AddressSanitizer and UBSan (GCC) in a build directory of
# their own, then the whole suite, GUI tests included, through scripts/sanitized.
SANITIZE_BUILD_DIR ?= build-sanitize

sanitize: deps
	@if [ ! -f $(SANITIZE_BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTAVRIN_SANITIZE=ON -DTAVRIN_TEST_OVERRIDES=ON; \
	fi
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

deps:
	./scripts/install-deps

deps-run:
	./scripts/install-deps --run

clean:
	rm -rf $(BUILD_DIR)
