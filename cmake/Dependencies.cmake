# Every third-party library the engine uses comes from Debian's packages (scripts/setup-debian.sh).
find_package(Threads REQUIRED)
find_package(SFML 2.5 REQUIRED COMPONENTS graphics window audio system)
find_package(Freetype REQUIRED)
find_package(OpenGL REQUIRED)
find_package(X11 REQUIRED)
find_package(fmt REQUIRED)
find_package(pugixml REQUIRED)

find_package(LibLZMA REQUIRED)
find_package(BZip2 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS regex)
find_package(Lua 5.3 EXACT REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
# libzip through pkg-config: its CMake package insists on the command-line tools being installed.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
