# The Windows side of the virel command's libraries, included by
# app/CMakeLists.txt in the cross build. Debian has no Windows builds of
# libpng and OpenEXR, so virel.exe writes and reads PNG through the
# platform's own codecs (Windows Imaging Component) and leaves out EXR and
# movie output, saying so when asked for them. nlohmann/json is header-only
# and is taken from the build machine's copy.

find_path(VIREL_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# Only the json headers may be seen by the Windows compiler, never the rest
# of the build machine's /usr/include: they are reached through a folder of
# their own.
set(nlohmann_dir ${CMAKE_BINARY_DIR}/windows-include)
file(MAKE_DIRECTORY ${nlohmann_dir})
file(CREATE_LINK ${VIREL_NLOHMANN_INCLUDE}/nlohmann ${nlohmann_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_dir})

add_library(PNG::PNG INTERFACE IMPORTED)
set_target_properties(PNG::PNG PROPERTIES INTERFACE_LINK_LIBRARIES "windowscodecs;ole32")
add_library(OpenEXR::OpenEXR INTERFACE IMPORTED)

# virel_windows_cli_sources(TARGET)
# Replaces the libpng, OpenEXR and POSIX process sources of TARGET by their
# Windows counterparts.
function(virel_windows_cli_sources target)
  set(app ${PROJECT_SOURCE_DIR}/app)
  set_source_files_properties(${app}/png_io.cpp ${app}/exr_writer.cpp ${app}/movie_writer.cpp
    TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE
    ${app}/png_io_win.cpp
    ${app}/exr_writer_win.cpp
    ${app}/movie_writer_win.cpp)
endfunction()
