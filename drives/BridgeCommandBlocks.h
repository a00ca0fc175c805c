// The six USB-bridge command blocks, byte for byte, as one constexpr table.
// Each byte is either a constant or a placeholder for a register: F features, C sector count,
// L LBA low, M LBA mid, H LBA high, D device (BridgeDevice, or the value being probed), K command.
#pragma once
#include <array>
#include <cstdint>

namespace df::bridge {

enum Slot : std::uint16_t {
  F = 0x100, C = 0x101, L = 0x102, M = 0x103, H = 0x104, D = 0x105, K = 0x106,
};

struct BridgeBlock {
  int code;                               // BridgeType
  const char* name;
  int length;                             // command block length
  std::array<std::uint16_t, 16> command;  // block for any command
  std::array<std::uint16_t, 16> identify; // IDENTIFY block used while probing
  int lbaMidPos;                          // where LBA mid and LBA high sit (status query)
  int lbaHighPos;
};

inline constexpr std::array<BridgeBlock, 6> kBridgeBlocks{{
    {1, "JMicron", 12,
     {0xDF, 0x10, 0x00, 0x02, 0x00, F, C, L, M, H, D, K, 0, 0, 0, 0},
     {0xDF, 0x10, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, D, 0xEC, 0, 0, 0, 0}, 8, 9},
    {2, "SAT", 12,
     {0xA1, 0x08, 0x0E, F, C, L, M, H, D, K, 0x00, 0x00, 0, 0, 0, 0},
     {0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, D, 0xEC, 0x00, 0x00, 0, 0, 0, 0}, 6, 7},
    {3, "Sunplus", 12,
     {0xF8, 0x00, 0x22, 0x10, 0x01, F, C, L, M, H, D, K, 0, 0, 0, 0},
     {0xF8, 0x00, 0x22, 0x10, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, D, 0xEC, 0, 0, 0, 0}, 8, 9},
    {4, "IO-Data", 12,
     {0xE3, 0x00, F, C, L, M, H, D, K, 0x00, 0x00, 0x00, 0, 0, 0, 0},
     {0xE3, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, D, 0xEC, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 5, 6},
    {5, "Logitec", 10,
     {0xE0, 0x00, F, C, L, M, H, D, K, 0x4C, 0, 0, 0, 0, 0, 0},
     {0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, D, 0xEC, 0x4C, 0, 0, 0, 0, 0, 0}, 5, 6},
    {6, "Cypress", 16,
     {0x24, 0x24, 0x00, 0xBE, C, 0x00, F, C, L, M, H, D, K, 0x00, 0x00, 0x00},
     {0x24, 0x24, 0x00, 0xBE, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, D, 0xEC, 0x00, 0x00, 0x00}, 9, 10},
}};

// The entry of a bridge code 1..6, nullptr otherwise.
constexpr const BridgeBlock* FindBridge(int code) {
  return code >= 1 && code <= 6 ? &kBridgeBlocks[static_cast<std::size_t>(code - 1)] : nullptr;
}

struct Regs {
  std::uint8_t f = 0, c = 0, l = 0, m = 0, h = 0, d = 0, k = 0;
};

// Fills a template with register values; answers the block length.
constexpr int Fill(const std::array<std::uint16_t, 16>& tpl, int length, const Regs& r,
                   std::array<std::uint8_t, 16>& out) {
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint16_t v = tpl[i];
    std::uint8_t b = 0;
    switch (v) {
      case F: b = r.f; break;
      case C: b = r.c; break;
      case L: b = r.l; break;
      case M: b = r.m; break;
      case H: b = r.h; break;
      case D: b = r.d; break;
      case K: b = r.k; break;
      default: b = static_cast<std::uint8_t>(v); break;
    }
    out[i] = b;
  }
  return length;
}

}  // namespace df::bridge
