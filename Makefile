# The front door: `make run` and `make test` install what is missing, build
# and then start the tool or run every test.

BUILD_DIR ?= build
ASAN_DIR ?= build-asan
PACKAGE_DIR ?= build-package
FUZZ_DIR ?= build-fuzz
WINDOWS_DIR ?= build-windows-tests
WINDOWS_PROGRAM_DIR ?= build-windows
WINDOWS_TARGETS ?= kestrum
WEB_DIR ?= build-web-tests
SITE_BUILD_DIR ?= build-web
WEB_PORT ?= 8000
FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc)
WERROR ?= OFF

BUILD_PACKAGES := g++ cmake make pkg-config libx11-dev libxkbcommon-dev \
  libwayland-dev wayland-protocols libsystemd-dev
WINDOWS_PACKAGES := cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
WINDOWS_PACKAGE_PACKAGES := $(WINDOWS_PACKAGES) wixl zip
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev file
TEST_PACKAGES := $(BUILD_PACKAGES) googletest libgtest-dev xvfb libx11-dev libxtst-dev locales \
  dpkg-dev file lintian desktop-file-utils appstream man-db python3 console-setup-linux xclip clang \
  librsvg2-bin x11-utils \
  sway grim wl-clipboard weston mutter kwin-wayland cage libegl-mesa0 libglx-mesa0 libgl1-mesa-dri \
  python3-dbus libglib2.0-bin zlib1g-dev at-spi2-core python3-pyatspi dbus dbus-x11 xdotool \
  openbox xfwm4 metacity awesome fluxbox dbus-daemon x11-xserver-utils \
  x11-xkb-utils xkb-data clang-format valgrind \
  g++-mingw-w64-x86-64-posix wine wine64 emscripten nodejs \
  binutils-mingw-w64-x86-64 wixl zip chromium
BENCH_PACKAGES := $(TEST_PACKAGES) x11-apps

# Installs whichever of the named Debian packages are missing: directly as
# root, through sudo otherwise; where neither can, says what to run.
define ensure_packages
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$$missing"; \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then sh -c "$$command"; \
	  elif command -v sudo >/dev/null 2>&1; then sudo sh -c "$$command"; \
	  else echo "Missing Debian packages. As root, run: $$command" >&2; exit 1; fi; \
	fi
endef

.PHONY: bench deps-bench fuzz fuzz-build fuzz-smoke
.PHONY: run test build deps-build deps-test deps-clang-runtime unit e2e clean package deps-package
.PHONY: unit-windows unit-web windows deps-windows package-windows deps-package-windows
.PHONY: web run-web web-e2e web-test-modules deps-web deps-web-e2e deps-debian-npm
.PHONY: format-check deps-format

run: build
	./$(BUILD_DIR)/kestrum

# A build for running needs only the build packages; the tests, once
# configured, stay in it.
build: deps-build
	cmake -S . -B $(BUILD_DIR) -DKESTRUM_WERROR=$(WERROR) $(CONFIGURE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Windows program first: its tests under Wine are in the Linux build's.
test: deps-test
	$(MAKE) --no-print-directory windows WINDOWS_TARGETS="kestrum input_echo late_owner \
	  session_end detached_start window_refusal windows_packages"
	$(MAKE) --no-print-directory build CONFIGURE_FLAGS="-DKESTRUM_TESTS=ON \
	  -DKESTRUM_WINDOWS_PROGRAM=$(CURDIR)/$(WINDOWS_PROGRAM_DIR)/kestrum.exe"
	$(MAKE) --no-print-directory unit unit-windows unit-web e2e fuzz-smoke web-e2e

# Unit tests run under AddressSanitizer and UndefinedBehaviorSanitizer.
unit:
	cmake -S . -B $(ASAN_DIR) -DKESTRUM_TESTS=ON -DKESTRUM_SANITIZE=ON -DKESTRUM_WERROR=$(WERROR) \
	  -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_DIR) -j $(JOBS) --target unit_tests
	ctest --test-dir $(ASAN_DIR) -L unit -j $(JOBS) --output-on-failure --no-tests=error

# The program for Windows, built by MinGW-w64 and optimised for size:
# $(WINDOWS_PROGRAM_DIR)/kestrum.exe;
# the tests add the input echo, a clipboard owner, the session's end, a
# start with no console and the packages beside it.
windows: deps-windows
	cmake -S . -B $(WINDOWS_PROGRAM_DIR) --toolchain cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DKESTRUM_WERROR=$(WERROR)
	cmake --build $(WINDOWS_PROGRAM_DIR) -j $(JOBS) --target $(WINDOWS_TARGETS)

# The portable .zip and the .msi beside the program.
package-windows: deps-package-windows
	$(MAKE) --no-print-directory windows WINDOWS_TARGETS="windows_packages"

# The unit tests built for Windows by MinGW-w64 and run under Wine, headless,
# in a Wine prefix of their own: no .NET or HTML engine is put into it, as
# each would ask to be downloaded.
unit-windows:
	cmake -S . -B $(WINDOWS_DIR) --toolchain cmake/mingw-w64-x86_64.cmake -DKESTRUM_TESTS=ON \
	  -DKESTRUM_WERROR=$(WERROR)
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target unit_tests
	env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=$(CURDIR)/$(WINDOWS_DIR)/wine WINEDEBUG=-all \
	  WINEDLLOVERRIDES=mscoree,mshtml= \
	  ctest --test-dir $(WINDOWS_DIR) -L unit --output-on-failure --no-tests=error

# The unit tests built for the browser by Emscripten and run under node, whose
# own fetch would take the module's path for a URL. The optimised link runs
# Emscripten's JavaScript tools, which find their libraries through NODE_PATH.
unit-web:
	emcmake cmake -S . -B $(WEB_DIR) -DKESTRUM_TESTS=ON -DKESTRUM_WERROR=$(WERROR) \
	  "-DCMAKE_CROSSCOMPILING_EMULATOR=node;--no-experimental-fetch"
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_DIR) -j $(JOBS) --target unit_tests
	ctest --test-dir $(WEB_DIR) -L unit --output-on-failure --no-tests=error

# The program as a static site in $(SITE_BUILD_DIR)/site, optimised for size.
web: deps-web
	emcmake cmake -S . -B $(SITE_BUILD_DIR) -DCMAKE_BUILD_TYPE=MinSizeRel -DKESTRUM_WERROR=$(WERROR)
	NODE_PATH=/usr/share/nodejs cmake --build $(SITE_BUILD_DIR) -j $(JOBS) --target kestrum_site

# The site on this machine alone; the server says where.
run-web: web
	/usr/bin/python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(SITE_BUILD_DIR)/site

# The site in headless Chromium, against the pictures the calculator draws
# in the desktop build's memory window ($(BUILD_DIR) built with the tests).
web-e2e: web web-test-modules
	cmake -S . -B $(BUILD_DIR) -DKESTRUM_TESTS=ON -DKESTRUM_WERROR=$(WERROR) $(CONFIGURE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target panel_picture
	KESTRUM_SITE=$(CURDIR)/$(SITE_BUILD_DIR)/site \
	  KESTRUM_PANEL_PICTURE=$(CURDIR)/$(BUILD_DIR)/tests/panel_picture \
	  node --test tests/web/site.test.mjs

e2e:
	ctest --test-dir $(BUILD_DIR) -LE unit -j $(JOBS) --output-on-failure --no-tests=error

# The fuzz targets and the soak: clang, libFuzzer and both sanitizers, optimised.
fuzz-build:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DKESTRUM_FUZZ=ON -DKESTRUM_SANITIZE=ON \
	  -DKESTRUM_TESTS=OFF -DKESTRUM_WERROR=$(WERROR)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target numbers_fuzz passes_fuzz soak_test

# Each fuzz target for a few seconds, beside a million random passes.
fuzz-smoke: fuzz-build
	ctest --test-dir $(FUZZ_DIR) -j $(JOBS) --output-on-failure --no-tests=error

# Each fuzz target for FUZZ_SECONDS, side by side.
fuzz: deps-test fuzz-build
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Every tracked C++ file as .clang-format lays it out; changes nothing.
format-check: deps-format
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# A hardened build of its own, made into a .deb in $(PACKAGE_DIR).
package: deps-package
	packaging/build-deb.sh . $(PACKAGE_DIR)

# Speed and memory figures beside their targets, the site's in headless
# Chromium and the Windows build's under Wine among them; BENCH_RUNS sets
# the launches. A Windows build that fails is reported and left out.
bench: deps-bench web web-test-modules
	$(MAKE) --no-print-directory build CONFIGURE_FLAGS=-DKESTRUM_TESTS=ON
	@if $(MAKE) --no-print-directory windows WINDOWS_TARGETS="kestrum win32_floor"; then \
	  windows=$(CURDIR)/$(WINDOWS_PROGRAM_DIR); \
	else echo "bench: the Windows build failed; Wine is left out" >&2; windows=; fi; \
	KESTRUM_WINDOWS_DIR=$$windows KESTRUM_SITE=$(CURDIR)/$(SITE_BUILD_DIR)/site \
	  bench/run.sh $(BUILD_DIR)

deps-bench:
	$(call ensure_packages,$(BENCH_PACKAGES))

deps-build:
	$(call ensure_packages,$(BUILD_PACKAGES))

# The sanitizer and fuzzer runtimes come in a package named after the
# version of clang the system installed.
deps-test:
	$(call ensure_packages,$(TEST_PACKAGES))
	$(MAKE) --no-print-directory deps-clang-runtime \
	  CLANG_RUNTIME=libclang-rt-$$(clang -dumpversion | cut -d. -f1)-dev

deps-clang-runtime:
	$(call ensure_packages,$(CLANG_RUNTIME))

deps-windows:
	$(call ensure_packages,$(WINDOWS_PACKAGES))

deps-package-windows:
	$(call ensure_packages,$(WINDOWS_PACKAGE_PACKAGES))

deps-web:
	$(call ensure_packages,emscripten nodejs)

# npm comes with Debian's nodejs as a package of its own, and inside
# another vendor's nodejs, which the package would conflict with.
deps-web-e2e:
	$(call ensure_packages,nodejs chromium)
	@command -v npm >/dev/null 2>&1 || $(MAKE) --no-print-directory deps-debian-npm

# puppeteer-core as the lock file pins it, for the page's tests and bench.
web-test-modules: deps-web-e2e
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error

deps-debian-npm:
	$(call ensure_packages,npm)

deps-format:
	$(call ensure_packages,clang-format)

deps-package:
	$(call ensure_packages,$(PACKAGE_PACKAGES))

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(PACKAGE_DIR) $(FUZZ_DIR) $(WINDOWS_DIR) $(WEB_DIR) \
	  $(WINDOWS_PROGRAM_DIR) \
	  $(SITE_BUILD_DIR)
