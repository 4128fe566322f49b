# Entry points for a fresh Debian machine; each installs the packages it
# needs first (scripts/packages.txt, by need), and builds in a folder of its
# own (CMakePresets.json):
#   make run [PROGRAM=gyfedit|gyfview|drox] [ARGS=...]   the programs (build/), one started
#   make test                                           every test of every build, one summary
#   make web / make serve                               the browser build (build-web) / served on 127.0.0.1
#   make install [PREFIX=/usr/local] [DESTDIR=]          the suite installed from a Release build (build-release)
#   make deb                                            the suite as a Debian package, build-deb/dospc_*.deb
#   make bench, make fuzz                               the benchmarks (build-bench), the fuzzers (build-fuzz)
# A program started by make run works in RUNDIR (pictures/, which git
# ignores): what the editor saves lands there, and ARGS name files there.
PREFIX ?= /usr/local
DESTDIR ?=
PROGRAM ?= gyfedit
ARGS ?=
RUNDIR ?= pictures
JOBS ?= $(shell nproc)
PORT ?= 8000
PEER_PORT ?= $(shell echo $$(($(PORT) + 1)))
BIND ?= 127.0.0.1
# Debian's emscripten finds its JavaScript tools through NODE_PATH.
WEB_ENV = NODE_PATH=$${NODE_PATH:-/usr/share/nodejs}

.PHONY: setup build run install deb test fuzz bench pictures web serve clean

# What the programs need, and where there is a display their window's and
# sound's (scripts/setup test: what everything needs).
WINDOW_NEED = $(if $(DISPLAY)$(WAYLAND_DISPLAY),window)
setup:
	@scripts/setup run $(WINDOW_NEED)

# The five programs alone, in the dev preset's folder.
build: setup
	cmake --preset dev >/dev/null
	cmake --build --preset programs -j $(JOBS)

run: build
	mkdir -p $(RUNDIR)
	cd $(RUNDIR) && $(CURDIR)/build/bin/$(PROGRAM) $(ARGS)

# The programs with their manual pages, desktop entries, icons and
# completions under PREFIX (GNUInstallDirs: bin, games, share/man, ...),
# staged under DESTDIR when it is given.
install:
	@scripts/setup install
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build --preset release -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build-release

# The Debian package of a release build under /usr, with the dependencies its
# programs link (dpkg-shlibdeps): apt install ./build-deb/dospc_VERSION_ARCH.deb.
deb:
	@scripts/setup install
	cmake --preset deb >/dev/null
	cmake --build --preset deb -j $(JOBS)
	cd build-deb && cpack -G DEB
	@ls build-deb/*.deb

# Every stage (ci build, web build, ci tests, asan build and tests, fuzzers)
# runs to its end; the last lines say what failed where (scripts/run-tests).
test:
	@scripts/setup test
	@JOBS=$(JOBS) scripts/run-tests

fuzz:
	@scripts/setup test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzzers build-fuzz/bin 20

# The pages and the programs for the browser, a folder of static files:
# build-web/site.
web:
	@scripts/setup web
	$(WEB_ENV) emcmake cmake --preset web >/dev/null
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)

# The site, served with its precompressed copies (.br, .gz) where the browser
# takes them, and the PeerJS signalling server for "Play with a friend" on
# PEER_PORT; BIND=0.0.0.0 serves the machines of the local network too.
serve: web
	node host/web/serve.mjs build-web/site $(PORT) $(PEER_PORT) $(BIND)

# The benchmarks in an optimised build of their own (build-bench).
bench:
	@scripts/setup test
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	scripts/run-benchmarks

# The front page's pictures of the programs, made again by dosrun from the
# scripts in docs/pictures/.
pictures: build
	docs/pictures/make-pictures build/bin/dosrun

clean:
	rm -rf build build-ci build-asan build-bench build-fuzz build-web build-release build-deb
