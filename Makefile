# Two commands for a fresh Debian 12 machine (as root): `make run` and `make test`.
# `make build`, `make package` and `make bench` are for developers and tools.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: run test build package bench setup web host clean

run: build
	./build/quillora

test: setup
	tools/test.sh

build: setup web host

# The Debian package build/quillora_<version>_amd64.deb.
package: build
	cmake --build build --target package

bench: build
	tools/bench.sh

setup:
	tools/setup.sh

web:
	npm run --silent build

host: web
	cmake -S host -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS)

clean:
	rm -rf build build-* dist-web
