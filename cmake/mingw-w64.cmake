# Cross build for 64-bit Windows with Debian's mingw-w64 compilers: the
# effect as Virel.aex, the host as virel.exe, and the Windows tests, which run
# under Wine (scripts/wine-run, with a Wine prefix inside the build folder).
#
# The POSIX thread flavour of the compilers is used so that std::thread and
# std::mutex work; every program and the module are linked statically, so
# Virel.aex is one file that a user copies into the host's plug-in folder.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VIREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_ASM_COMPILER ${VIREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${VIREL_MINGW_TRIPLE}-windres)

# Libraries built for Windows by this build (GoogleTest) live under deps/.
set(CMAKE_FIND_ROOT_PATH /usr/${VIREL_MINGW_TRIPLE} ${CMAKE_BINARY_DIR}/deps)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs of the build (tests, custom commands) run under Wine.
get_filename_component(VIREL_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VIREL_SOURCE_ROOT}/scripts/wine-run ${CMAKE_BINARY_DIR}/wineprefix)

# Debian ships GoogleTest as source only for foreign targets: build it once
# for Windows into deps/ of this build folder.
# (Not from the compiler checks' scratch projects, nor from that build itself.)
if(NOT CMAKE_BINARY_DIR MATCHES "CMakeScratch|CMakeTmp" AND NOT DEFINED ENV{VIREL_MINGW_DEPS_BUILD}
   AND NOT EXISTS ${CMAKE_BINARY_DIR}/deps/lib/cmake/GTest/GTestConfig.cmake)
  execute_process(
    COMMAND ${VIREL_SOURCE_ROOT}/scripts/mingw-gtest ${CMAKE_CURRENT_LIST_FILE} ${CMAKE_BINARY_DIR}/deps
    RESULT_VARIABLE gtest_result)
  if(NOT gtest_result EQUAL 0)
    message(FATAL_ERROR "Building GoogleTest for Windows failed (scripts/mingw-gtest)")
  endif()
endif()
