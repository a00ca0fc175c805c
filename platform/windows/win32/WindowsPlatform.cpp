// The Windows back end: disks of the disk interface class, opened as \\.\PhysicalDriveN; volumes by
// drive letter, tied to their disk through their extents; the device tree above each disk.
#include <windows.h>
// (windows.h first: the Setup API and configuration-manager headers build on it)
#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "drives/DebugLog.h"
#include "platform/DeviceInfo.h"
#include "platform/Platform.h"
#include "platform/Sectors.h"
#include "platform/windows/WinLayouts.h"
#include "platform/windows/WinRequests.h"
#include "platform/windows/win32/WinDevice.h"
#include "platform/windows/win32/WinHandle.h"

namespace df::platform {

namespace win {
namespace {

// {53F56307-B6BF-11D0-94F2-00A0C91EFB8B}, the disk interface class.
const GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// The path of disk number n. For 2 it gives \\.\PhysicalDrive2; the literal doubles each
// backslash.
std::string PhysicalDrivePath(int number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

// IOCTL_STORAGE_QUERY_PROPERTY of one standard property into a 10,000-byte answer.
std::vector<std::uint8_t> QueryProperty(HANDLE h, std::uint32_t property) {
  const auto q = BuildStoragePropertyQuery(property);
  // There are 10,000 bytes of fixed room. A failed query gives an empty vector. On success the
  // buffer is cut to the bytes actually returned, so decoders see only filled data.
  std::vector<std::uint8_t> out(10000, 0);
  const IoctlResult r = Ioctl(h, kIoctlStorageQueryProperty, q.data(), q.size(), out.data(), out.size());
  if (!r.ok) return {};
  out.resize(r.bytesReturned);
  return out;
}

// IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: asked with 64 bytes, asked again with the size the whole
// answer takes when it is larger.
std::vector<DiskExtent> VolumeExtents(HANDLE h) {
  std::vector<std::uint8_t> out(64, 0);
  IoctlResult r = Ioctl(h, kIoctlVolumeGetVolumeDiskExtents, nullptr, 0, out.data(), out.size());
  std::size_t needed = 0;
  // ERROR_MORE_DATA still leaves a header in the 64 bytes, from which the decoder learns the full
  // size. Any other error means no extents.
  if (!r.ok && r.error != ERROR_MORE_DATA) return {};
  // On success only the returned bytes are decoded. On ERROR_MORE_DATA the whole 64-byte buffer
  // goes to the decoder so it can fill `needed`.
  auto extents = DecodeVolumeDiskExtents(std::span<const std::uint8_t>(out.data(), r.ok ? r.bytesReturned : out.size()),
                                         &needed);
  // A second call happens only when the answer needs more than 64 bytes, for example for a volume
  // spread over several disks. The buffer is then regrown to exactly `needed` bytes.
  if (needed > out.size()) {
    out.assign(needed, 0);
    r = Ioctl(h, kIoctlVolumeGetVolumeDiskExtents, nullptr, 0, out.data(), out.size());
    if (!r.ok) return {};
    extents = DecodeVolumeDiskExtents(std::span<const std::uint8_t>(out.data(), r.bytesReturned));
  }
  return extents;
}

std::optional<DiskGeometry> Geometry(HANDLE h) {
  // There are 256 bytes of room, and only the bytes returned are decoded.
  std::vector<std::uint8_t> out(256, 0);
  const IoctlResult r = Ioctl(h, kIoctlDiskGetDriveGeometryEx, nullptr, 0, out.data(), out.size());
  if (!r.ok) return std::nullopt;
  return DecodeDiskGeometryEx(std::span<const std::uint8_t>(out.data(), r.bytesReturned));
}

std::optional<DriveLayout> Layout(HANDLE h) {
  // Room for 128 entries; a disk with more answers ERROR_INSUFFICIENT_BUFFER and has no layout here.
  std::vector<std::uint8_t> out(dlx::kPartitionEntry + 128 * pix::kSize, 0);
  const IoctlResult r = Ioctl(h, kIoctlDiskGetDriveLayoutEx, nullptr, 0, out.data(), out.size());
  if (!r.ok) return std::nullopt;
  return DecodeDriveLayoutEx(std::span<const std::uint8_t>(out.data(), r.bytesReturned));
}

// The registry text value `name` of HKEY_LOCAL_MACHINE\`key`; empty when the key or value is missing.
std::string RegistryText(const std::string& key, const std::string& name) {
  HKEY k = nullptr;
  // A missing key returns here before anything is opened, so there is nothing to close.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return {};
  DWORD type = 0, bytes = 0;
  std::string out;
  const std::wstring wname = Wide(name);
  // Only REG_SZ and REG_EXPAND_SZ values are read. Any other type, and any failed query, leaves
  // the result empty.
  if (RegQueryValueExW(k, wname.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The first query gives the size in bytes. It is turned into wide characters plus one spare,
    // so the buffer ends in a NUL even when the stored value has none.
    std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegQueryValueExW(k, wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) == ERROR_SUCCESS) {
      // `got` now holds the bytes actually stored. Trailing NULs are stripped so no terminator
      // reaches the UTF-8 text.
      buf.resize(got / sizeof(wchar_t));
      while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
      out = Utf8(buf);
    }
  }
  // The key is closed on every path that follows a successful open.
  RegCloseKey(k);
  return out;
}

// These roots sit under HKEY_LOCAL_MACHINE: per-device keys, and driver class keys reached through
// a device's Driver value.
const std::string kEnumKeyPath = "SYSTEM\\CurrentControlSet\\Enum";
const std::string kClassKeyPath = "SYSTEM\\CurrentControlSet\\Control\\Class";

// The identifiers of the devices above the disk, nearest first (configuration manager, flags 0).
std::vector<std::string> ParentIds(const std::string& instanceId) {
  std::vector<std::string> ids;
  // An empty instance id has no parents to list.
  if (instanceId.empty()) return ids;
  DEVINST node = 0;
  if (CM_Locate_DevNodeA(&node, const_cast<char*>(instanceId.c_str()), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS)
    return ids;
  ULONG status = 0, problem = 0;
  // The climb goes at most 64 levels. It stops when a node's status cannot be read or the node has
  // no parent. Each step moves to the parent first, so the disk's own id is never in the list.
  for (int depth = 0; depth < 64 && CM_Get_DevNode_Status(&status, &problem, node, 0) == CR_SUCCESS; ++depth) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
    node = parent;
    ULONG len = 0;
    // A parent whose id cannot be read is skipped, but the climb goes on above it.
    if (CM_Get_Device_ID_Size(&len, node, 0) != CR_SUCCESS) continue;
    std::string id(len + 1, '\0');
    if (CM_Get_Device_IDA(node, id.data(), len + 1, 0) != CR_SUCCESS) continue;
    // The id is cut at its first NUL, which drops the spare byte that was added for the
    // terminator.
    id.resize(std::strlen(id.c_str()));
    ids.push_back(id);
  }
  return ids;
}

// Lists disks from the present interfaces of the disk class, keyed by the device number each one
// reports. Volumes are found by drive letter instead.
class WinDiskEnumerator final : public IDiskEnumerator {
 public:
  std::vector<DiskEntry> EnumerateDisks() override {
    std::vector<DiskEntry> out;
    HDEVINFO set = SetupDiGetClassDevsA(&kDiskInterface, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    // The device info set is destroyed after the loop. The loop ends only by break, so every
    // return past this line frees the set.
    if (set == INVALID_HANDLE_VALUE) return out;
    for (DWORD index = 0;; ++index) {
      SP_DEVICE_INTERFACE_DATA ifd{};
      ifd.cbSize = sizeof ifd;
      // A failure at one index is logged and skipped. Only ERROR_NO_MORE_ITEMS ends the
      // enumeration.
      if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kDiskInterface, index, &ifd)) {
        const DWORD e = GetLastError();
        if (e == ERROR_NO_MORE_ITEMS) break;
        DebugLog("GetDriveListEx: " + WinErrorText(e));
        continue;
      }
      DWORD size = 0;
      // This first call only asks for the detail size. A size smaller than the fixed detail
      // structure means there is no usable detail.
      SetupDiGetDeviceInterfaceDetailA(set, &ifd, nullptr, 0, &size, nullptr);
      if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
      std::vector<std::uint8_t> buf(size, 0);
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buf.data());
      // cbSize is set to the fixed structure size, not to the buffer size, as the Setup API
      // requires.
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
      if (!SetupDiGetDeviceInterfaceDetailA(set, &ifd, detail, size, nullptr, nullptr)) continue;
      const std::string path = detail->DevicePath;
      // The device is opened with no access rights, which is enough for the device-number and
      // property queries.
      Handle h = OpenDevice(path, 0);
      if (!h.Valid()) continue;
      std::uint8_t num[sdn::kSize] = {};
      const IoctlResult r = Ioctl(h.Get(), kIoctlStorageGetDeviceNumber, nullptr, 0, num, sizeof num);
      const auto dn = r.ok ? DecodeStorageDeviceNumber(std::span<const std::uint8_t>(num, r.bytesReturned)) : std::nullopt;
      // A disk that does not report a device number is left out, because that number is what later
      // opens it.
      if (!dn) continue;
      DiskEntry d;
      d.number = static_cast<int>(dn->deviceNumber);
      d.instanceId = InstanceIdFromInterfacePath(path);
      // devNode is the PhysicalDrive path, not the interface path, so later opens go by number.
      d.devNode = PhysicalDrivePath(d.number);
      d.name = "PhysicalDrive" + std::to_string(d.number);
      // Bus type and serial keep their defaults when the descriptor query fails or does not
      // decode.
      if (auto desc = DecodeStorageDeviceDescriptor(QueryProperty(h.Get(), spq::kStorageDeviceProperty))) {
        d.busType = desc->busType;
        d.serial = desc->serial;
      }
      out.push_back(std::move(d));
    }
    SetupDiDestroyDeviceInfoList(set);
    return out;
  }

  std::vector<VolumeEntry> EnumerateVolumes() override {
    std::vector<VolumeEntry> out;
    // Bit i of the mask is drive letter 'A'+i. For example, a mask of 0b1100 gives C: and D:.
    const DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
      if (!(mask & (1u << i))) continue;
      const char letter = static_cast<char>('A' + i);
      const std::string root = std::string(1, letter) + ":\\";
      // Only fixed and removable disks have extents; network, optical and RAM drives are left alone.
      const UINT type = GetDriveTypeA(root.c_str());
      if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
      // A letter that cannot be opened for both reading and writing is left out of the list.
      Handle h = OpenDevice("\\\\.\\" + std::string(1, letter) + ":", GENERIC_READ | GENERIC_WRITE);
      if (!h.Valid()) continue;
      VolumeEntry v;
      v.mountPoint = root;
      v.devNode = "\\\\.\\" + std::string(1, letter) + ":";
      if (auto desc = DecodeStorageDeviceDescriptor(QueryProperty(h.Get(), spq::kStorageDeviceProperty))) {
        v.busType = desc->busType;
        // Vendor, product and the RAID size are filled only for bus type 8.
        if (v.busType == 8) {
          v.raidVendor = desc->vendor;
          v.raidProduct = desc->product;
        }
      }
      const auto extents = VolumeExtents(h.Get());
      // The volume is tied to the disk that holds its first extent. Its size is the sum of all
      // extent lengths, so extents of 100 GB and 50 GB report 150 GB.
      if (!extents.empty()) v.firstExtentDisk = static_cast<int>(extents.front().diskNumber);
      for (const auto& e : extents) v.sizeBytes += static_cast<std::int64_t>(e.length);
      if (v.busType == 8) v.raidSizeBytes = v.sizeBytes;
      out.push_back(std::move(v));
    }
    return out;
  }
};

// Opens disks for the device layer. It uses the enumerator it shares with the device info object,
// so a drive number is checked against the disks listed now.
class WinDeviceOpener final : public IDeviceOpener {
 public:
  explicit WinDeviceOpener(std::shared_ptr<IDiskEnumerator> disks) : disks_(std::move(disks)) {}

  std::unique_ptr<IDevice> Open(int driveNumber, int* err) override {
    if (err) *err = 0;
    // Each call lists the disks again. A number that matches no present disk gives ENOENT and
    // null.
    for (const auto& d : disks_->EnumerateDisks())
      if (d.number == driveNumber) {
        std::string why;
        return Open(d, err, &why);
      }
    if (err) *err = ENOENT;
    return nullptr;
  }

  // A physical drive number names one disk until it is removed; the serial number, where the storage
  // descriptor gives one, tells whether the number now stands for another disk.
  std::unique_ptr<IDevice> Open(const DiskEntry& disk, int* err, std::string* why) override {
    if (err) *err = 0;
    Handle h = OpenDevice(disk.devNode, GENERIC_READ | GENERIC_WRITE);
    if (!h.Valid()) {
      // GetLastError is read right after the failed open, before any other call can change it.
      const DWORD e = GetLastError();
      if (err) *err = ErrnoFromWinError(e);
      if (why) *why = disk.devNode + ": " + WinErrorText(e);
      return nullptr;
    }
    // An entry without a serial is opened without a check. With one, a descriptor that fails to
    // decode counts as an empty serial and so as a different disk.
    if (!disk.serial.empty()) {
      const auto desc = DecodeStorageDeviceDescriptor(QueryProperty(h.Get(), spq::kStorageDeviceProperty));
      const std::string now = desc ? desc->serial : std::string();
      if (now != disk.serial) {
        if (err) *err = ENODEV;
        if (why)
          *why = disk.devNode + " now holds another disk (serial number \"" + now + "\", listed with \"" + disk.serial +
                 "\"); list the drives again";
        return nullptr;
      }
    }
    // The handle moves into the device, which then owns it. The NVMe flag comes from the listed
    // bus type, not from a new query.
    return std::make_unique<WinDevice>(std::move(h), disk.busType == kNvmeBusType);
  }

 private:
  std::shared_ptr<IDiskEnumerator> disks_;
};

// Gives facts by instance id. Storage facts come through the disk number; USB and controller facts
// come through the parent device chain and the registry.
class WinDeviceInfo final : public IDeviceInfo {
 public:
  explicit WinDeviceInfo(std::shared_ptr<IDiskEnumerator> disks) : disks_(std::move(disks)) {}

  std::optional<StorageDescriptor> Storage(const std::string& instanceId) override {
    // The instance id is mapped to a number through a fresh enumeration, and an unknown id gives
    // nothing.
    const int number = NumberOf(instanceId);
    if (number < 0) return std::nullopt;
    Handle h = OpenDevice(PhysicalDrivePath(number), 0);
    if (!h.Valid()) return std::nullopt;
    const auto desc = DecodeStorageDeviceDescriptor(QueryProperty(h.Get(), spq::kStorageDeviceProperty));
    if (!desc) return std::nullopt;
    StorageDescriptor s;
    s.vendor = desc->vendor;
    s.product = desc->product;
    s.revision = desc->revision;
    s.serial = desc->serial;
    s.busType = desc->busType;
    // The adapter query is optional: if it fails, the maximum transfer length keeps its default.
    if (auto ad = DecodeStorageAdapterDescriptor(QueryProperty(h.Get(), spq::kStorageAdapterProperty)))
      s.maxTransferLength = ad->maximumTransferLength;
    // The layout is read only to log its style and partition count. It does not go into the
    // result.
    if (auto layout = Layout(h.Get()))
      DebugLog("Partition layout of " + PhysicalDrivePath(number) + ": style " + std::to_string(layout->style) + ", " +
               std::to_string(layout->partitions.size()) + " partitions");
    return s;
  }

  std::optional<UsbFacts> Usb(const std::string& instanceId) override {
    const AdapterChain c = Chain(instanceId);
    if (c.usbDeviceId.empty()) return std::nullopt;
    UsbFacts u;
    u.deviceId = c.usbDeviceId;
    u.rootHubId = c.rootHubId;
    // Reads the four characters after the marker as hex, so an id containing VID_1234 gives
    // 0x1234. A missing marker gives 0, and a non-hex character ends the number early.
    auto hex = [&](const char* marker) -> std::uint16_t {
      const auto at = c.usbDeviceId.find(marker);
      if (at == std::string::npos) return 0;
      return static_cast<std::uint16_t>(std::strtoul(c.usbDeviceId.substr(at + 4, 4).c_str(), nullptr, 16));
    };
    u.idVendor = hex("VID_");
    u.idProduct = hex("PID_");
    return u;
  }

  std::optional<ControllerFacts> Controller(const std::string& instanceId) override {
    const AdapterChain c = Chain(instanceId);
    // Nothing is returned when the parent chain could not be classified. Past this point, each
    // registry lookup that fails just leaves its field empty.
    if (!c.ok) return std::nullopt;
    ControllerFacts f;
    f.controllerId = c.controllerId;
    f.channelId = c.channelId;
    if (!c.controllerId.empty()) {
      // Driver facts take two registry steps: the device's Driver value names a subkey under the
      // class root, and that subkey holds DriverDesc and DriverVersion.
      const std::string driverKey = RegistryText(kEnumKeyPath + "\\" + c.controllerId, "Driver");
      if (!driverKey.empty()) {
        f.driver = RegistryText(kClassKeyPath + "\\" + driverKey, "DriverDesc");
        f.driverVersion = RegistryText(kClassKeyPath + "\\" + driverKey, "DriverVersion");
      }
    }
    if (!c.channelId.empty()) f.channelLocation = RegistryText(kEnumKeyPath + "\\" + c.channelId, "LocationInformation");
    // The disk's location is read from the disk's own Enum key, not from its parents.
    f.diskLocation = RegistryText(kEnumKeyPath + "\\" + instanceId, "LocationInformation");
    return f;
  }

 private:
  // Returns -1 when no present disk has this instance id.
  int NumberOf(const std::string& instanceId) {
    for (const auto& d : disks_->EnumerateDisks())
      if (d.instanceId == instanceId) return d.number;
    return -1;
  }
  AdapterChain Chain(const std::string& instanceId) {
    // Each parent id, nearest first, is classified using that id's registry Class value.
    return ClassifyParents(ParentIds(instanceId),
                           [](const std::string& id) { return RegistryText(kEnumKeyPath + "\\" + id, "Class"); });
  }
  std::shared_ptr<IDiskEnumerator> disks_;
};

// A physical drive opened for reading only.
class WinSectorReader final : public ISectorReader {
 public:
  WinSectorReader(Handle h, std::uint32_t blockSize, std::uint64_t size)
      : h_(std::move(h)), blockSize_(blockSize), size_(size) {}
  long Read(std::uint64_t offset, std::uint8_t* buf, std::size_t n, int* err) override {
    // A read at or past the known end returns 0 bytes, as at end of file. A size of 0, meaning the
    // geometry was unknown, turns this check off.
    if (size_ && offset >= size_) return 0;
    OVERLAPPED ov{};
    // The 64-bit offset is split into its low and high 32 bits, so ReadFile reads at that
    // position.
    ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // One call reads at most 1 GiB (1 << 30 bytes), so the count fits a DWORD and the result fits
    // a long. Callers asking for more get a short read.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!ReadFile(h_.Get(), buf, want, &got, &ov)) {
      const DWORD e = GetLastError();
      // ERROR_HANDLE_EOF is reported as 0 bytes read, not as an error.
      if (e == ERROR_HANDLE_EOF) return 0;
      if (err) *err = ErrnoFromWinError(e);
      return -1;
    }
    return static_cast<long>(got);
  }
  std::uint32_t LogicalBlockSize() const override { return blockSize_; }
  std::uint64_t SizeBytes() const override { return size_; }

 private:
  Handle h_;
  std::uint32_t blockSize_;
  std::uint64_t size_;
};

class WinSectorOpener final : public ISectorOpener {
 public:
  std::unique_ptr<ISectorReader> OpenSectors(int driveNumber, int* err) override {
    Handle h = OpenDevice(PhysicalDrivePath(driveNumber), GENERIC_READ);
    if (!h.Valid()) {
      if (err) *err = ErrnoFromWinError(GetLastError());
      return nullptr;
    }
    const auto g = Geometry(h.Get());
    // The block size falls back to 512 when the geometry cannot be read or reports 0. The size
    // falls back to 0, which the reader treats as unknown.
    const std::uint32_t block = g && g->bytesPerSector ? g->bytesPerSector : 512;
    return std::make_unique<WinSectorReader>(std::move(h), block, g ? g->diskSize : 0);
  }
};

class WinVolumeInfo final : public IVolumeInfo {
 public:
  std::optional<VolumeFacts> Volume(const std::string& mountPoint) override {
    if (mountPoint.size() < 2 || mountPoint[1] != ':') return std::nullopt;
    const std::string root = mountPoint.substr(0, 2) + "\\";
    VolumeFacts f;
    f.mountPoint = root;
    f.devNode = "\\\\.\\" + mountPoint.substr(0, 2);
    {
      // The volume handle lives only in this block, so it is closed before the queries on the root
      // path run.
      Handle h = OpenDevice(f.devNode, GENERIC_READ | GENERIC_WRITE);
      // A volume that cannot be opened for reading and writing gives no facts at all.
      if (!h.Valid()) return std::nullopt;
      const auto extents = VolumeExtents(h.Get());
      // startByte is the first extent's offset on its disk.
      if (!extents.empty()) f.startByte = extents.front().startingOffset;
    }
    wchar_t label[MAX_PATH + 1] = {}, fs[MAX_PATH + 1] = {};
    DWORD serial = 0, maxName = 0, flags = 0;
    if (GetVolumeInformationW(Wide(root).c_str(), label, MAX_PATH + 1, &serial, &maxName, &flags, fs, MAX_PATH + 1)) {
      f.label = Utf8(label);
      f.fsType = Utf8(fs);
      char text[16];
      // The 32-bit volume serial is shown as two 16-bit hex halves, so 0x1A2B3C4D becomes
      // 1A2B-3C4D.
      std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                    static_cast<unsigned>(serial & 0xFFFF));
      f.uuid = text;
      f.maxNameLength = maxName;
      f.flags = flags;
    }
    ULARGE_INTEGER avail{}, total{}, free{};
    // A failed label or free-space query leaves its fields at their defaults, and the facts are
    // still returned.
    if (GetDiskFreeSpaceExW(Wide(root).c_str(), &avail, &total, &free)) {
      f.availBytes = avail.QuadPart;
      f.totalBytes = total.QuadPart;
      f.freeBytes = free.QuadPart;
    }
    return f;
  }
};

}  // namespace
}  // namespace win

// Builds the Windows platform. A single enumerator instance is shared by the device opener and the
// device info object, so both match disks against the same listing.
std::shared_ptr<Platform> MakeWindowsPlatform() {
  auto p = std::make_shared<Platform>();
  p->disks = std::make_shared<win::WinDiskEnumerator>();
  p->devices = std::make_shared<win::WinDeviceOpener>(p->disks);
  p->info = std::make_shared<win::WinDeviceInfo>(p->disks);
  p->sectors = std::make_shared<win::WinSectorOpener>();
  p->volumes = std::make_shared<win::WinVolumeInfo>();
  return p;
}

}  // namespace df::platform
