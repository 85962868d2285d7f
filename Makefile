BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build configure deps clean

run: build
	./$(BUILD_DIR)/tavrin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

deps:
	./scripts/install-deps

clean:
	rm -rf $(BUILD_DIR)
