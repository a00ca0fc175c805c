// Texts of the bus codes, of the USB version and speed, and of the USB bridge command sets.
#pragma once
#include <cstdint>
#include <string>

namespace df::bus {

// Version of the USB device (bcdUSB) and the speed it runs at (0 low, 1 full, 2 high, 3 super).
std::string UsbSpeedText(std::uint16_t bcdUSB, std::uint8_t speed, bool longForm);

// Text of a bus code; `usb` is the USB speed text used for code 7 and for the "(over …)" suffix
// when the storage descriptor says USB (storageBusType 7) but the code names another bus.
std::string BusTypeText(int driveBus, int storageBusType, const std::string& usb);

// Bridge command set name by bridge code; the empty text for codes without a name.
std::string AdapterControllerText(int bridgeType);
// "0x" + device register value in upper-case hexadecimal.
std::string AdapterTargetText(std::uint8_t bridgeDevice);

}  // namespace df::bus
