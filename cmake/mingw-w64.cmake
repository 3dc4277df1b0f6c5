# Cross build of Ravik.exe with Debian's mingw-w64 (posix threads, GCC 12).
# Boost comes as headers only, through a folder that holds nothing but a link to Debian's
# Boost headers: the cross compiler must never see the host's /usr/include.
# OpenSSL: pass -DOPENSSL_ROOT_DIR=<prefix printed by scripts/lib/openssl-mingw>.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RAVIK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RAVIK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RAVIK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${RAVIK_MINGW}-windres)
set(CMAKE_AR ${RAVIK_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${RAVIK_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(RAVIK_BOOST_HEADERS /usr/include/boost CACHE PATH "Boost headers for the cross build")
set(RAVIK_WIN_INCLUDE ${CMAKE_BINARY_DIR}/win-include)
if(NOT EXISTS ${RAVIK_WIN_INCLUDE}/boost)
  file(MAKE_DIRECTORY ${RAVIK_WIN_INCLUDE})
  file(CREATE_LINK ${RAVIK_BOOST_HEADERS} ${RAVIK_WIN_INCLUDE}/boost SYMBOLIC)
endif()
set(CMAKE_CXX_FLAGS_INIT "-isystem ${RAVIK_WIN_INCLUDE}")

# The Beast objects outgrow the COFF section limit without big objects, and even with them at -O0.
set(CMAKE_CXX_FLAGS_DEBUG "-Og -g" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")

set(CMAKE_FIND_ROOT_PATH /usr/${RAVIK_MINGW})
if(OPENSSL_ROOT_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH ${OPENSSL_ROOT_DIR})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(OPENSSL_USE_STATIC_LIBS TRUE)
# try_compile projects see the same OpenSSL.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OPENSSL_ROOT_DIR RAVIK_BOOST_HEADERS)
