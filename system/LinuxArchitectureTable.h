// Machine types (uname) by word width, and the /proc/cpuinfo fields that name the processor.
#pragma once
#include <array>
#include <string_view>

namespace df::linux_tables {

// Exact machine types; a type in neither list is "??bit", "ia64" is "64bit (Itanium)".
inline constexpr std::array<std::string_view, 11> kMachines64 = {
    "x86_64", "aarch64", "arm64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64", "loongarch64", "sparc64", "alpha"};
inline constexpr std::array<std::string_view, 13> kMachines32 = {
    "i386", "i486", "i586", "i686", "armv6l", "armv7l", "armv7", "armv8l", "arm", "ppc", "s390", "mips", "riscv32"};

// The fields tried in this order; the first with a non-blank value wins. x86 says "model name",
// older ARM "Processor", MIPS "cpu model", PowerPC "cpu".
inline constexpr std::array<std::string_view, 4> kCpuNameFields = {"model name", "Processor", "cpu model", "cpu"};

}  // namespace df::linux_tables
