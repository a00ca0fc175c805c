# The core library's Windows side: the Linux back end leaves, the Windows back end and the POSIX
# replacements come in.
set(_src_root ${PROJECT_SOURCE_DIR})
# Linux-only sources. The SG_IO and NVMe request code stays: the simulated drives speak that format.
file(GLOB _linux_only CONFIGURE_DEPENDS ${_src_root}/platform/linux/*.cpp)
list(REMOVE_ITEM _linux_only
     ${_src_root}/platform/linux/SgDevice.cpp
     ${_src_root}/platform/linux/NvmeDevice.cpp
     ${_src_root}/platform/linux/LibataIdentity.cpp)
list(APPEND _linux_only ${_src_root}/monitoring/DeviceWatch.cpp)
# The privileged helper's client (a POSIX process and socket pair): the Windows program runs elevated.
file(GLOB _helper_client CONFIGURE_DEPENDS ${_src_root}/platform/helper/*.cpp)
list(APPEND _linux_only ${_helper_client})
# The history database sits on SQLite, which this cross build has no library of.
foreach(_f HistoryStore HistoryRetention HistoryDemo HistoryModel HistoryRecorder)
  list(APPEND _linux_only ${_src_root}/monitoring/${_f}.cpp)
endforeach()
get_target_property(_core_src diskfacts_core SOURCES)
list(REMOVE_ITEM _core_src ${_linux_only})
set_property(TARGET diskfacts_core PROPERTY SOURCES ${_core_src})

file(GLOB _win_src CONFIGURE_DEPENDS ${_src_root}/platform/windows/win32/*.cpp ${_src_root}/system/win32/*.cpp ${_src_root}/platform/windows/compat/*.cpp)
target_sources(diskfacts_core PRIVATE ${_win_src})
target_include_directories(diskfacts_core BEFORE PUBLIC ${_src_root}/platform/windows/compat/include)
target_compile_definitions(diskfacts_core PUBLIC
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L  # localtime_r, gmtime_r
  _FILE_OFFSET_BITS=64
  WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
target_compile_options(diskfacts_core PUBLIC -include ${_src_root}/platform/windows/compat/PosixCompat.h)
target_link_libraries(diskfacts_core PUBLIC setupapi cfgmgr32 advapi32 ole32 oleaut32 wbemuuid)
# One program file without DLLs beside it; files and standard streams in binary mode (no CR added to
# "\n", platform/windows/compat/PosixCompat.cpp, pulled in by its symbol).
target_link_options(diskfacts_core INTERFACE -static -static-libgcc -static-libstdc++ -Wl,-u,df_compat_binary_mode)
