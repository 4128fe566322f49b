# Two entry points for a fresh Debian machine:
#   make run [PROGRAM=gyfedit|gyfview|drox] [ARGS=...]   set up, build, start a program
#   make test                                           set up, build, run every test
#   make web / make serve                               the browser build / served on 127.0.0.1
# A program started by make run works in RUNDIR (pictures/, which git
# ignores): what the editor saves lands there, and ARGS name files there.
PROGRAM ?= gyfedit
ARGS ?=
RUNDIR ?= pictures
JOBS ?= $(shell nproc)
PORT ?= 8000
PEER_PORT ?= $(shell echo $$(($(PORT) + 1)))
BIND ?= 127.0.0.1
# Debian's emscripten finds its JavaScript tools through NODE_PATH.
WEB_ENV = NODE_PATH=$${NODE_PATH:-/usr/share/nodejs}

.PHONY: setup build run test test-dev test-asan fuzz bench pictures web serve clean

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
	$(MAKE) web
	ctest --preset ci
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan
	$(MAKE) fuzz

fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzzers build-fuzz/bin 20

# The pages and the programs for the browser, a folder of static files:
# build-web/site.
web: setup
	$(WEB_ENV) emcmake cmake --preset web >/dev/null
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)

# The site, served with its precompressed copies (.br, .gz) where the browser
# takes them, and the PeerJS signalling server for "Play with a friend" on
# PEER_PORT; BIND=0.0.0.0 serves the machines of the local network too.
serve: web
	node host/web/serve.mjs build-web/site $(PORT) $(PEER_PORT) $(BIND)

# The benchmarks in an optimised build of their own (build-bench).
bench: setup
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	scripts/run-benchmarks

# The README's pictures of the programs, made again by dosrun from the
# scripts in docs/pictures/.
pictures: build
	docs/pictures/make-pictures build/bin/dosrun

clean:
	rm -rf build build-asan build-bench build-fuzz build-web
