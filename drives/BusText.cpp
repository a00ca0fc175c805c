/*
 * Turns numeric bus, USB and bridge codes into display text. UsbSpeedText builds the USB part,
 * which BusTypeText uses as the whole text of code 7 or as an "(over …)" suffix.
 * AdapterControllerText names the bridge command sets in the order of bridge codes 1..6, and
 * AdapterTargetText formats the device register. The three code mappings fall back for unlisted
 * codes to hexadecimal, "unknown 0x…" or the empty text.
 */
#include "drives/BusText.h"

#include <fmt/format.h>

namespace df::bus {

std::string UsbSpeedText(std::uint16_t bcdUSB, std::uint8_t speed, bool longForm) {
  std::string text;
  // Unlisted versions keep -1, so every speed value gets an "(over …)" suffix for them.
  int speedClass = -1;
  switch (bcdUSB) {
    case 0x0100: text = longForm ? "USB 1.0 (LowSpeed)" : "USB 1.0"; speedClass = 0; break;
    case 0x0110: text = longForm ? "USB 1.1 (FullSpeed)" : "USB 1.1"; speedClass = 1; break;
    case 0x0200: text = longForm ? "USB 2.0 (HighSpeed)" : "USB 2.0"; speedClass = 2; break;
    case 0x0300: text = longForm ? "USB 3.0 (SuperSpeed)" : "USB 3.0"; speedClass = 3; break;
    default: text = fmt::format("USB {:X}", bcdUSB); break;
  }
  // A device running at the speed its version names gets no suffix. For example, bcdUSB 0x0300 at
  // speed 2 gives "USB 3.0 (over USB 2.0)", and bcdUSB 0x0210 at speed 2 gives "USB 210 (over USB
  // 2.0)".
  if (speed == speedClass) return text;
  switch (speed) {
    case 0: return text + " (over USB 1.0)";
    case 1: return text + " (over USB 1.1)";
    case 2: return text + " (over USB 2.0)";
    case 3: return text + " (over USB 3.0)";
    default: return text + fmt::format(" (over USB {})", speed);
  }
}

std::string BusTypeText(int driveBus, int storageBusType, const std::string& usb) {
  std::string text;
  // Code 0 leaves the text empty, and code 7 takes `usb` as its whole text.
  switch (driveBus) {
    case 0: break;
    case 1: text = "SCSI"; break;
    case 2: text = "ATAPI"; break;
    case 3: text = "P-ATA"; break;
    case 4: text = "FireWire"; break;
    case 5: text = "SSA"; break;
    case 6: text = "Fibre"; break;
    case 7: text = usb; break;
    case 8: text = "RAID"; break;
    case 9: text = "iSCSI"; break;
    case 10: text = "SAS"; break;
    case 11: text = "SATA"; break;
    case 12: text = "Secure Digital"; break;
    case 13: text = "Multimedia Card"; break;
    case 14: text = "Virtual"; break;
    case 15: text = "File Backed Virtual"; break;
    case 17: text = "NVMe"; break;
    case 128: text = "SATA/ATA8-AST"; break;
    case 129: text = "SATA 1.5 GBit/s"; break;
    case 130: text = "SATA II: Extensions"; break;
    case 131: text = "SATA Rev. 2.5 3.0 GBit/s"; break;
    case 132: text = "SATA Rev. 2.6 3.0 GBit/s"; break;
    case 133: text = "SATA Rev. 3.0 6.0 GBit/s"; break;
    case 134: text = "SATA Rev. 3.1 6.0 GBit/s"; break;
    case 135: text = "SATA Express (SATA Rev. 3.2)"; break;
    case 144: text = "ATA8-APT"; break;
    case 145: text = "ATA/ATAPI-7"; break;
    case 257: text = "SATA 3.0 GBit/s"; break;
    case 258: text = "SATA 6.0 GBit/s"; break;
    // The cast prints a negative code as its 32-bit two's complement, so -1 gives "unknown
    // 0xFFFFFFFF".
    default: text = fmt::format("unknown 0x{:X}", static_cast<std::uint32_t>(driveBus)); break;
  }
  // The suffix is also added to code 0, whose text is empty, giving for example " (over USB 2.0)"
  // with a leading space.
  if (driveBus != 7 && storageBusType == 7) text += " (over " + usb + ")";
  return text;
}

// Codes 1..6 follow the order of kBridgeBlocks; 0 and 10000 have texts of their own, and every
// other code gives the empty text.
std::string AdapterControllerText(int bridgeType) {
  switch (bridgeType) {
    case 0: return "non";
    case 1: return "JMicron";
    case 2: return "SAT";
    case 3: return "Sunplus";
    case 4: return "IO-Data";
    case 5: return "Logitec";
    case 6: return "Cypress";
    case 10000: return "unknown";
    default: return {};
  }
}

// There is no zero padding: 0xA0 gives "0xA0" and 0x0B gives "0xB".
std::string AdapterTargetText(std::uint8_t bridgeDevice) { return fmt::format("0x{:X}", bridgeDevice); }

}  // namespace df::bus
