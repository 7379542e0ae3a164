# Every library the code base links comes from Debian's packages
# (scripts/install-deps.sh). Targets are imported once here.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(MD4C REQUIRED IMPORTED_TARGET md4c-html)
# xxHash's header only: helpers/fast_digest.cpp compiles the hash in.
pkg_check_modules(XXHASH REQUIRED libxxhash)
# Microphone capture (PulseAudio: the client library asks for the default
# source and its format, the simple API records) and WAV files in memory.
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Image headers, decoding and JPEG encoding for visual indexing.
pkg_check_modules(IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg libtiff-4 libwebp stb)

# Some libraries are linked from their static archives where the system has
# them (the same library, from its -dev package): each shared object the
# program loads at start sits in the lookup scope that every symbol of the
# window's libraries searches first, so the fewer there are, the sooner the
# window opens. `zarvo_prefer_archives(<name> <pkg target> <archives...>
# [SHARED <libraries...>])` makes the interface target <name>: the package's
# headers and flags with the archives (and the shared libraries they need)
# when every archive is found, else the package's own shared libraries.
function(zarvo_prefer_archives name package)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SHARED")
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE $<TARGET_PROPERTY:${package},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${name} INTERFACE $<TARGET_PROPERTY:${package},INTERFACE_COMPILE_OPTIONS>)
  set(archives "")
  foreach(archive ${ARG_UNPARSED_ARGUMENTS})
    find_library(ZARVO_ARCHIVE_${archive} NAMES lib${archive}.a)
    if(NOT ZARVO_ARCHIVE_${archive})
      message(STATUS "${name}: no lib${archive}.a, linking ${package}'s shared libraries")
      target_link_libraries(${name} INTERFACE ${package})
      return()
    endif()
    list(APPEND archives ${ZARVO_ARCHIVE_${archive}})
  endforeach()
  target_link_libraries(${name} INTERFACE ${archives} ${ARG_SHARED})
endfunction()
zarvo_prefer_archives(zarvo_sodium PkgConfig::SODIUM sodium SHARED Threads::Threads)
zarvo_prefer_archives(zarvo_re2 PkgConfig::RE2 re2 SHARED Threads::Threads)
zarvo_prefer_archives(zarvo_pugixml PkgConfig::PUGIXML pugixml)
# libtiff with the codecs only it uses; PNG, JPEG and WebP stay shared (the
# window's libraries load them too).
zarvo_prefer_archives(zarvo_image_codecs PkgConfig::IMAGE_CODECS tiff Lerc jbig deflate stb
  SHARED png16 jpeg webp zstd lzma ZLIB::ZLIB m)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(NOTIFY IMPORTED_TARGET libnotify)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zarvo_asio INTERFACE)
target_include_directories(zarvo_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(zarvo_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(zarvo_asio INTERFACE Threads::Threads)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(zarvo_httplib INTERFACE)
target_include_directories(zarvo_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
# Debian builds cpp-httplib as a library: the header only declares the server.
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
target_link_libraries(zarvo_httplib INTERFACE ${HTTPLIB_LIBRARY} Threads::Threads OpenSSL::SSL OpenSSL::Crypto)

# Time zones: Howard Hinnant's date library over the system's tzdata
# (libhowardhinnant-date-dev). Its definitions are set on the one file that
# uses it (src/CMakeLists.txt), so every other file keeps its flags.
find_path(DATE_TZ_INCLUDE_DIR date/tz.h REQUIRED)
find_library(DATE_TZ_LIBRARY date-tz REQUIRED)
