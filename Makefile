# Two entry points for a fresh Debian machine:
#   make run [PROGRAM=gyfedit|gyfview|drox] [ARGS=...]   set up, build, start a program
#   make test                                           set up, build, run every test
# A program started by make run works in RUNDIR (pictures/, which git
# ignores): what the editor saves lands there, and ARGS name files there.
PROGRAM ?= gyfedit
ARGS ?=
RUNDIR ?= pictures
JOBS ?= $(shell nproc)

.PHONY: setup build run test test-dev test-asan fuzz bench pictures clean

setup:
	@scripts/setup

build: setup
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

run: build
	mkdir -p $(RUNDIR)
	cd $(RUNDIR) && $(CURDIR)/build/bin/$(PROGRAM) $(ARGS)

test: setup
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)
	ctest --preset ci
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan
	$(MAKE) fuzz

fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzzers build-fuzz/bin 20

bench: build
	scripts/run-benchmarks

# The README's pictures of the programs, made again by dosrun from the
# scripts in docs/pictures/.
pictures: build
	docs/pictures/make-pictures build/bin/dosrun

clean:
	rm -rf build build-asan build-fuzz
