/*
 * Checks how Linux system facts turn into the operating-system record, using a fake fact source
 * that serves given file texts and bare path entries, plus one real source rooted in a temporary
 * directory. Whole-record tests go through clsOperatingSystem::FromLinux. The parsing helpers in
 * linux_facts are each tested on their own with small literal inputs. CollectLinuxFacts is also
 * called directly to check os-release lookup order. Each test builds its own source, so no state
 * is shared between them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "system/LinuxFacts.h"
#include "system/clsOperatingSystem.h"

namespace df {
namespace {

namespace lf = linux_facts;

// Has PRETTY_NAME ahead of NAME and VERSION_ID, so the pretty name must win over the other two
// keys.
constexpr const char* kOsRelease =
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n";
// Holds two processor blocks: the first model name has a run of blanks, and the second block's
// "other" must not replace the first.
constexpr const char* kCpuInfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel name\t: Intel(R) Core(TM)      i5-8250U CPU @ "
    "1.60GHz\nflags\t\t: fpu vme de pse hypervisor lahf_lm\n\nprocessor\t: 1\nmodel name\t: other\n";

// A VirtualBox guest with an SSD partition mounted with discard and no fstrim timer.
FakeSystemFactsSource VirtualBoxGuest() {
  // The ssh.service entry fills the systemd wants tree with a unit that is not fstrim, so TRIM
  // support must come from the discard mount of sda1 on a non-rotational sda.
  FakeSystemFactsSource s;
  s.AddFile("/etc/os-release", kOsRelease);
  s.SetKernel({"6.1.0-18-amd64", "x86_64"});
  s.AddFile("/proc/cpuinfo", kCpuInfo);
  s.AddFile("/sys/class/dmi/id/sys_vendor", "innotek GmbH\n");
  s.AddFile("/sys/class/dmi/id/product_name", "VirtualBox\n");
  s.AddFile("/proc/mounts", "sysfs /sys sysfs rw 0 0\n/dev/sda1 / ext4 rw,relatime,discard 0 0\n");
  s.AddFile("/sys/block/sda/queue/rotational", "0\n");
  // A partition entry under the disk's sysfs directory ties sda1 to sda, so the rotational file of
  // sda is the one consulted.
  s.AddEntry("/sys/block/sda/sda1/partition");
  s.AddEntry("/etc/systemd/system/multi-user.target.wants/ssh.service");
  return s;
}

TEST(LinuxFacts, VirtualBoxGuestEndToEnd) {
  const auto os = clsOperatingSystem::FromLinux(VirtualBoxGuest());
  // FullName joins the pretty name, the kernel release in parentheses and " on " plus the machine
  // name found from DMI.
  EXPECT_EQ(os.FullName(1), "Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64) on VirtualBox");
  // On Linux the level argument does not change the text.
  EXPECT_EQ(os.FullName(0), os.FullName(1));
  EXPECT_EQ(os.Architecture(), "64bit");
  EXPECT_EQ(os.IsVirtual(), "VirtualBox");
  EXPECT_EQ(os.WMICPUName(), "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz");
  EXPECT_EQ(os.TRIM_OSSupport(), 1);
  // Linux reports a version of at least 6, so the startup version check in Application::Main lets
  // it through.
  EXPECT_GE(os.Version(), 6);
}

TEST(LinuxFacts, NothingReadableGivesNeutralValues) {
  // With no files at all, each member falls back to a neutral value, and TRIM reports 255 for
  // unknown rather than 0.
  const auto os = clsOperatingSystem::FromLinux(FakeSystemFactsSource{});
  EXPECT_EQ(os.FullName(1), "Linux");
  EXPECT_EQ(os.Architecture(), "??bit");
  EXPECT_EQ(os.IsVirtual(), "");
  EXPECT_EQ(os.WMICPUName(), "");
  EXPECT_EQ(os.TRIM_OSSupport(), 255);
  EXPECT_GE(os.Version(), 6);
}

TEST(LinuxFacts, PrettyNameFallbacksAndQuoting) {
  EXPECT_EQ(lf::PrettyName(kOsRelease), "Debian GNU/Linux 12 (bookworm)");
  // Without PRETTY_NAME, NAME and VERSION are joined with one space, and single quotes are
  // stripped like double quotes.
  EXPECT_EQ(lf::PrettyName("NAME=Fedora\nVERSION='39 (Workstation)'\n"), "Fedora 39 (Workstation)");
  EXPECT_EQ(lf::PrettyName("NAME=\"Alpine\"\n"), "Alpine");
  // Backslash escapes inside a double-quoted value are undone.
  EXPECT_EQ(lf::PrettyName("PRETTY_NAME=\"Say \\\"hi\\\"\"\n"), "Say \"hi\"");
  EXPECT_EQ(lf::PrettyName("# nothing\n"), "Linux");
  // A later os-release under /usr/lib serves when /etc has none.
  FakeSystemFactsSource s;
  // Only the /usr/lib copy exists here, so a missing /etc/os-release does not end the lookup.
  s.AddFile("/usr/lib/os-release", "PRETTY_NAME=Arch Linux\n");
  EXPECT_EQ(CollectLinuxFacts(s).prettyName, "Arch Linux");
}

TEST(LinuxFacts, ArchitectureByMachineType) {
  const std::pair<const char*, const char*> cases[] = {
      {"x86_64", "64bit"}, {"aarch64", "64bit"}, {"i686", "32bit"},           {"armv7l", "32bit"},
      {"i386", "32bit"},   {"ia64", "64bit (Itanium)"}, {"", "??bit"}, {"pdp11", "??bit"},
  };
  // The machine string is streamed on failure, so a failing row names itself.
  for (const auto& [machine, expected] : cases) EXPECT_EQ(lf::Architecture(machine), expected) << machine;
}

TEST(LinuxFacts, CpuModelName) {
  EXPECT_EQ(lf::CpuModelName(kCpuInfo), "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz");
  // A model name that is only blanks is skipped for a later one, and blank runs inside the name
  // fold to one space.
  EXPECT_EQ(lf::CpuModelName("processor\t: 0\nmodel name\t:    \nprocessor : 1\nmodel name : AMD   EPYC\n"),
            "AMD EPYC");
  // ARM cpuinfo has no model name line, so the "Processor" line supplies the name.
  EXPECT_EQ(lf::CpuModelName("Processor\t: ARMv7 Processor rev 4 (v7l)\n"), "ARMv7 Processor rev 4 (v7l)");
  EXPECT_EQ(lf::CpuModelName("cpu family\t: 6\ncpu MHz\t: 1000\n"), "");
}

TEST(LinuxFacts, VirtualMachineNames) {
  struct Case {
    lf::DmiTexts dmi;
    std::string clocks;
    bool hypervisor;
    std::string expected;
  };
  // DMI texts decide first. With empty DMI the clock sources decide: kvm-clock gives KVM and the
  // Hyper-V clocksource gives Microsoft Hyper-V. The hypervisor flag alone gives the generic
  // "Virtual Machine". A Microsoft vendor on real hardware such as a Surface gives "".
  const Case cases[] = {
      {{"innotek GmbH", "VirtualBox", "Oracle Corporation", "innotek GmbH"}, "tsc", true, "VirtualBox"},
      {{"VMware, Inc.", "VMware Virtual Platform", "Intel Corporation", "Phoenix Technologies LTD"}, "", true,
       "VMware"},
      {{"QEMU", "Standard PC (Q35 + ICH9, 2009)", "", "SeaBIOS"}, "kvm-clock tsc", true, "QEMU"},
      {{"Red Hat", "KVM", "", "SeaBIOS"}, "", true, "KVM"},
      {{"Microsoft Corporation", "Virtual Machine", "Microsoft Corporation", "Microsoft Corporation"}, "", true,
       "Microsoft Hyper-V"},
      {{"Microsoft Corporation", "Surface Laptop 4", "Microsoft Corporation", ""}, "tsc hpet", false, ""},
      {{"Dell Inc.", "OptiPlex 7010", "Dell Inc.", "Dell Inc."}, "tsc hpet acpi_pm", false, ""},
      {{}, "tsc kvm-clock", true, "KVM"},
      {{}, "hyperv_clocksource_tsc_page tsc", true, "Microsoft Hyper-V"},
      {{}, "tsc", true, "Virtual Machine"},
      {{}, "", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lf::VirtualMachineNames(c.dmi, c.clocks, c.hypervisor), c.expected) << c.dmi.productName << c.clocks;
  EXPECT_TRUE(lf::HasHypervisorFlag(kCpuInfo));
  // The flag must be a whole word, so "hypervisorx" does not count.
  EXPECT_FALSE(lf::HasHypervisorFlag("flags\t: fpu vme hypervisorx\n"));
}

TEST(LinuxFacts, TrimSupport) {
  struct Case {
    const char* what;
    std::function<void(FakeSystemFactsSource&)> setup;
    int expected;
  };
  const std::string kUnits = "/etc/systemd/system/multi-user.target.wants/ssh.service";
  // In these rows an enabled fstrim timer or a weekly fstrim cron job gives 1 even without
  // discard, and a discard mount gives 1 only when its disk is non-rotational. When the mounts can
  // be read and systemd unit entries exist, anything else gives 0. Unreadable mounts, or no unit
  // entries with no discard, give 255.
  const Case cases[] = {
      {"fstrim timer enabled",
       [&](FakeSystemFactsSource& s) {
         s.AddEntry("/etc/systemd/system/timers.target.wants/fstrim.timer");
         s.AddFile("/proc/mounts", "/dev/sda1 / ext4 rw 0 0\n");
       },
       1},
      {"weekly fstrim cron job",
       [&](FakeSystemFactsSource& s) {
         s.AddEntry(kUnits);
         s.AddFile("/etc/cron.weekly/fstrim", "#!/bin/sh\nexec fstrim-all\n");
         s.AddFile("/proc/mounts", "/dev/sda1 / ext4 rw 0 0\n");
       },
       1},
      {"discard on an SSD partition",
       [&](FakeSystemFactsSource& s) {
         s.AddEntry(kUnits);
         s.AddFile("/proc/mounts", "/dev/nvme0n1p2 / ext4 rw,discard 0 0\n");
         s.AddFile("/sys/block/nvme0n1/queue/rotational", "0\n");
         s.AddEntry("/sys/block/nvme0n1/nvme0n1p2");
       },
       1},
      {"btrfs on an SSD with asynchronous discard",
       [&](FakeSystemFactsSource& s) {
         s.AddEntry(kUnits);
         // The btrfs option is "discard=async", so the match must accept a discard option with a
         // value.
         s.AddFile("/proc/mounts", "/dev/nvme0n1p2 / btrfs rw,relatime,ssd,discard=async,space_cache=v2 0 0\n");
         s.AddFile("/sys/block/nvme0n1/queue/rotational", "0\n");
         s.AddEntry("/sys/block/nvme0n1/nvme0n1p2");
       },
       1},
      {"discard on a spinning disk",
       [&](FakeSystemFactsSource& s) {
         s.AddEntry(kUnits);
         s.AddFile("/proc/mounts", "/dev/sdb1 /data ext4 rw,discard 0 0\n");
         s.AddFile("/sys/block/sdb/queue/rotational", "1\n");
         s.AddEntry("/sys/block/sdb/sdb1");
       },
       0},
      {"SSD without discard",
       [&](FakeSystemFactsSource& s) {
         s.AddEntry(kUnits);
         s.AddFile("/proc/mounts", "/dev/sda1 / ext4 rw,nodiscard 0 0\n");
         s.AddFile("/sys/block/sda/queue/rotational", "0\n");
       },
       0},
      {"discard on a device-mapper volume over an SSD",
       [&](FakeSystemFactsSource& s) {
         s.AddEntry(kUnits);
         s.AddFile("/proc/mounts", "/dev/mapper/vg-root / ext4 rw,discard 0 0\n");
         // The mapper name is matched against dm/name under /sys/block, so the rotational flag of
         // dm-0 is used.
         s.AddFile("/sys/block/dm-0/dm/name", "vg-root\n");
         s.AddFile("/sys/block/dm-0/queue/rotational", "0\n");
       },
       1},
      {"mounts unreadable", [&](FakeSystemFactsSource& s) { s.AddEntry(kUnits); }, 255},
      {"no systemd units and no discard",
       [&](FakeSystemFactsSource& s) { s.AddFile("/proc/mounts", "/dev/sda1 / ext4 rw 0 0\n"); }, 255},
  };
  for (const auto& c : cases) {
    FakeSystemFactsSource s;
    c.setup(s);
    EXPECT_EQ(lf::TrimSupport(s), c.expected) << c.what;
  }
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // source reads it.
  std::ofstream(p) << text;
}

TEST(LinuxFacts, RealSourceBelowAFakeRoot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The QString path is converted so std::filesystem can join paths below it.
  const std::filesystem::path root = dir.path().toStdString();
  WriteFile(root / "etc/os-release", "PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\n");
  WriteFile(root / "proc/sys/kernel/osrelease", "5.15.0-105-generic\n");
  WriteFile(root / "proc/sys/kernel/arch", "aarch64\n");
  WriteFile(root / "proc/cpuinfo", "processor\t: 0\nmodel name\t: Neoverse-N1\nflags\t: fp asimd\n");
  WriteFile(root / "sys/class/dmi/id/sys_vendor", "QEMU\n");
  WriteFile(root / "proc/mounts", "/dev/vda1 / ext4 rw 0 0\n");
  // create_symlink does not create parent directories, so the wants directory is made first.
  std::filesystem::create_directories(root / "etc/systemd/system/timers.target.wants");
  // An enabled unit is a link to a unit file outside the tree; the link alone counts.
  std::filesystem::create_symlink("/lib/systemd/system/fstrim.timer",
                                  root / "etc/systemd/system/timers.target.wants/fstrim.timer");

  // This root ends in a slash. The second construction below omits it, so both spellings of the
  // root are exercised.
  const auto os = clsOperatingSystem::FromLinux(RealSystemFactsSource(root.string() + "/"));
  EXPECT_EQ(os.FullName(1), "Ubuntu 22.04.4 LTS (5.15.0-105-generic) on QEMU");
  EXPECT_EQ(os.Architecture(), "64bit");
  EXPECT_EQ(os.WMICPUName(), "Neoverse-N1");
  EXPECT_EQ(os.TRIM_OSSupport(), 1);

  std::filesystem::remove(root / "etc/systemd/system/timers.target.wants/fstrim.timer");
  // The empty wants directory still exists, and the mount has no discard, so the result drops to 0
  // rather than 255.
  EXPECT_EQ(clsOperatingSystem::FromLinux(RealSystemFactsSource(root.string())).TRIM_OSSupport(), 0);
}

TEST(LinuxFacts, FakeSourceListsDirectories) {
  FakeSystemFactsSource s;
  s.AddFile("/sys/block/sda/queue/rotational", "0");
  s.AddEntry("/sys/block/nvme0n1");
  // Children come from both file paths and bare entries.
  const auto names = s.ListDirectory("/sys/block");
  ASSERT_TRUE(names.has_value());
  // Names are returned in name order, not insertion order, and sda appears once even though it
  // only exists as a prefix of a file path.
  EXPECT_EQ(*names, (std::vector<std::string>{"nvme0n1", "sda"}));
  // A path that is a file, and a path that does not exist, both give no listing rather than an
  // empty one.
  EXPECT_FALSE(s.ListDirectory("/sys/block/sda/queue/rotational").has_value());
  EXPECT_FALSE(s.ListDirectory("/nowhere").has_value());
}

}  // namespace
}  // namespace df
