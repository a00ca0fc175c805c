// Pure decoding of the 256 IDENTIFY DEVICE words into the drive's identity texts and figures.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace df::identify {

using Words = std::span<const std::uint16_t, 256>;

constexpr bool Bit(std::uint16_t w, int bit) { return (w >> bit) & 1u; }

// Identity strings: swapped byte pairs, NUL characters dropped, spaces trimmed.
struct IdentityStrings {
  std::string serial;    // words 10-19
  std::string firmware;  // words 23-26
  std::string product;   // words 27-46
};
IdentityStrings Strings(Words w);

// Interface code after a successful IDENTIFY (words 76 and 222); `current` is kept for a parallel
// drive that names no transport.
int InterfaceCode(Words w, int current);

std::uint64_t Sectors28(Words w);
std::uint64_t Sectors48(Words w);
std::string Size48Text(Words w);
std::string Size28Text(Words w);
double SizeInSectors(Words w);
// RAID volumes are sized by their volumes' byte total, not by IDENTIFY.
std::string SizeText(Words w, bool withMode, bool isRaid, std::int64_t raidLengthBytes);

std::string AtaStandard(Words w);
std::string TransferMode(Words w);
std::string TransferFeatures(Words w);
std::string Feature2(Words w);
std::string SecurityFeatures(Words w);
std::string Wwn(Words w);
std::string Buffer(Words w);
std::string NvCache(Words w);
std::string RotationRate(Words w);
std::string FormFactor(Words w);
bool FeatureTrim(Words w);
bool SmartSupported(Words w);

// CHECK POWER MODE answer (sector count register) as text; "unknown" for unlisted values.
std::string PowerModeText(std::uint8_t sectorCount);

}  // namespace df::identify
