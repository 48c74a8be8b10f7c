# Every outside library Vornelle links comes from a Debian package (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(simdjson REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
# The tests compress bodies the way servers do.
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
# The loopback test server speaks HTTP/2 with it, as libcurl does.
pkg_check_modules(NGHTTP2 REQUIRED IMPORTED_TARGET libnghttp2)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
# IDNA for URL hosts (libicu-dev).
find_package(ICU REQUIRED COMPONENTS uc)

# Node 18 (with its V8 10.2 and the system libuv), from libnode-dev.
find_path(NODE_INCLUDE_DIR node.h PATHS /usr/include/node REQUIRED NO_DEFAULT_PATH)
find_library(NODE_LIBRARY NAMES node REQUIRED)
find_path(UV_INCLUDE_DIR uv.h REQUIRED)
find_library(UV_LIBRARY NAMES uv REQUIRED)
add_library(vornelle_node INTERFACE)
target_include_directories(vornelle_node SYSTEM INTERFACE ${NODE_INCLUDE_DIR} ${UV_INCLUDE_DIR})
target_link_libraries(vornelle_node INTERFACE ${NODE_LIBRARY} ${UV_LIBRARY})
add_library(Node::node ALIAS vornelle_node)

# Benchmarks reuse the tests' helper libraries, which link GoogleTest.
if(VORNELLE_TESTS OR VORNELLE_BENCH)
  find_package(GTest REQUIRED)
endif()
if(VORNELLE_BENCH)
  find_package(benchmark REQUIRED)
endif()
