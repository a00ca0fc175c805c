// How a virtual machine is recognised on Linux: DMI texts first, then the kernel's clock sources.
#pragma once
#include <array>
#include <string_view>

namespace df::vm_table {

// A DMI entry matches when the vendor and product texts (sys_vendor, product_name, board_vendor,
// bios_vendor joined) contain both needles (case counts; an empty second needle always matches).
// Every matching entry adds its name once, in table order.
struct DmiMatch {
  std::string_view needle;
  std::string_view alsoNeedle;
  std::string_view name;
};
inline constexpr std::array kDmiMatches = {
    DmiMatch{"VirtualBox", "", "VirtualBox"},
    DmiMatch{"innotek GmbH", "", "VirtualBox"},
    DmiMatch{"VMware", "", "VMware"},
    DmiMatch{"QEMU", "", "QEMU"},
    DmiMatch{"KVM", "", "KVM"},
    DmiMatch{"Microsoft Corporation", "Virtual Machine", "Microsoft Hyper-V"},
    DmiMatch{"Xen", "", "Xen"},
    DmiMatch{"Parallels", "", "Parallels"},
    DmiMatch{"Bochs", "", "Bochs"},
    DmiMatch{"Google Compute Engine", "", "Google Compute Engine"},
    DmiMatch{"Amazon EC2", "", "Amazon EC2"},
    DmiMatch{"OpenStack", "", "OpenStack"},
};

// When DMI names nothing: a paravirtual clock source the kernel offers names the hypervisor
// (first match wins).
struct ClockSourceMatch {
  std::string_view clockSource;
  std::string_view name;
};
inline constexpr std::array kClockSourceMatches = {
    ClockSourceMatch{"kvm-clock", "KVM"},
    ClockSourceMatch{"hyperv_clocksource_tsc_page", "Microsoft Hyper-V"},
    ClockSourceMatch{"hyperv_clocksource_msr", "Microsoft Hyper-V"},
    ClockSourceMatch{"xen", "Xen"},
};

// The name when only the processor's hypervisor flag tells.
inline constexpr std::string_view kUnnamedHypervisor = "Virtual Machine";

}  // namespace df::vm_table
