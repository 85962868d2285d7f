BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build configure deps clean fuzz package sanitize

run: build
	./$(BUILD_DIR)/tavrin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The build of `make run` and `make test` is one for the tests: it lets the environment point the
# updater and the language pack at the tests' own servers (TAVRIN_TEST_OVERRIDES).
configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TEST_OVERRIDES=ON; \
	elif ! grep -q '^TAVRIN_TEST_OVERRIDES:BOOL=ON$$' $(BUILD_DIR)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD_DIR) -DTAVRIN_TEST_OVERRIDES=ON; \
	fi

# The Debian package (tavrin_<version>_<arch>.deb in PACKAGE_BUILD_DIR), from a build folder of
# its own without the tests' overrides; UPDATE_PUBLIC_KEY_FILE names the minisign public key of
# the releases (without one the package installs no updates).
PACKAGE_BUILD_DIR ?= build-package
UPDATE_PUBLIC_KEY_FILE ?=

package: deps
	cmake -S . -B $(PACKAGE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TEST_OVERRIDES=OFF \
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

clean:
	rm -rf $(BUILD_DIR)
