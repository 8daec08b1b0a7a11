# Writes OUTPUT, the header that gives the binary and its modules their build stamp: mode13's
# version and a digest of what decides how the two lay out the C++ types they share (the
# compiler, its flags, and every source and header under src/). Two builds of the same sources
# with the same compiler and flags get the same stamp; anything else gets another, so that the
# loader refuses a module of another build. The file is rewritten only when the stamp changes.
#   cmake -DSOURCE_DIR=... -DOUTPUT=.../build_stamp.h -DVERSION=... -DIDENTITY=... -P build_stamp.cmake
cmake_minimum_required(VERSION 3.22)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
list(SORT sources)
set(digested "${IDENTITY}\n")
foreach(source IN LISTS sources)
  file(SHA256 ${SOURCE_DIR}/${source} hash)
  string(APPEND digested "${source} ${hash}\n")
endforeach()
string(SHA256 digest "${digested}")
string(SUBSTRING "${digest}" 0 16 digest)
file(WRITE ${OUTPUT}.new
     "#pragma once\n"
     "// Made by cmake/build_stamp.cmake at build time.\n"
     "#define MODE13_BUILD_STAMP \"mode13 ${VERSION} ${digest}\"\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
