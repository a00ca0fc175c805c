# The libraries of the Windows build: fmt, nlohmann-json and CLI11, all headers taken from
# DISKFACTS_HOST_HEADERS (see the toolchain file); fmt's compiled part is
# platform/windows/compat/FmtLibrary.cpp, part of the core library.
find_path(DISKFACTS_FMT_INCLUDE fmt/format.h REQUIRED)
find_path(DISKFACTS_JSON_INCLUDE nlohmann/json.hpp REQUIRED)
find_path(DISKFACTS_CLI11_INCLUDE CLI/CLI.hpp REQUIRED)
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${DISKFACTS_FMT_INCLUDE})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${DISKFACTS_JSON_INCLUDE})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${DISKFACTS_CLI11_INCLUDE})
