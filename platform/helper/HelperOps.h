// The named operations of the privileged helper and their wire form (one JSON object each).
//
// The window and the command line reach the drives through the helper when they do not run as root.
// Their device code still builds ATA register sets, SCSI command blocks and NVMe admin commands; the
// client side turns each into the name of an operation with its few arguments (Describe*), and only
// the helper builds the request from that name again (Build*), after checking every argument. A
// request that is none of the operations is never sent: the client answers it itself, the helper
// refuses it. Describe* answers an operation only when Build* rebuilds exactly the request it was
// given, so what reaches a drive through the helper is, byte for byte, what the program would send.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Device.h"
#include "platform/NvmeCommand.h"

namespace df::helper {

using Json = nlohmann::json;

// The version of the line protocol; the helper says it in its first line.
inline constexpr int kProtocolVersion = 1;
// The longest request line the helper reads; longer lines are refused whole.
inline constexpr std::size_t kMaxRequestLine = 4096;
// The most bytes one sector read moves.
inline constexpr std::uint32_t kMaxReadBytes = 1u << 20;
// The most handles (opened drives and sector readers) one client holds at once.
inline constexpr int kMaxHandles = 64;

// The operations the helper performs on an opened drive: ATA (through ATA PASS-THROUGH or a USB
// bridge's command block), SCSI INQUIRY, NVMe admin commands. The Control panel's actions are the
// only ones that change anything on a drive.
inline constexpr const char* kDriveOperations[] = {
    "identify", "check-power-mode", "smart-return-status", "smart-read-data", "smart-read-thresholds",
    "smart-read-log", "read-log-ext", "sct-read-temperature-history", "dco-identify", "read-native-max",
    "smart-enable", "smart-disable", "auto-offline", "autosave", "self-test", "set-apm", "set-aam",
    "inquiry", "inquiry-vpd-list", "nvme-identify-controller", "nvme-identify-namespace", "nvme-get-log",
    "nvme-self-test"};
// The operations that change something on a drive (all of them the Control panel's).
bool IsControlOperation(const std::string& name);

// ---- client side: which operation a request is ----
std::optional<Json> DescribeAta(const platform::AtaRequest& request);
std::optional<Json> DescribeScsi(const platform::ScsiRequest& request);
std::optional<Json> DescribeNvme(const platform::NvmeAdminRequest& request);

// ---- helper side: the request of an operation, every argument checked ----
// The request refers to `data` (data-in target or data-out source) and, for SCSI, to `cdb`, both held
// beside it: a copy or a move points its request at its own bytes again, so a request never outlives
// the block it refers to. The request answered is the one the program's own code builds for that
// operation.
template <typename Request>
struct BuiltRequest {
  Request request;
  std::vector<std::uint8_t> data;

  BuiltRequest() = default;
  BuiltRequest(const BuiltRequest& o) : request(o.request), data(o.data) { Repoint(o); }
  BuiltRequest(BuiltRequest&& o) noexcept : request(o.request), data(std::move(o.data)) { Repoint(o); }
  BuiltRequest& operator=(const BuiltRequest& o) {
    if (this != &o) {
      request = o.request;
      data = o.data;
      Repoint(o);
    }
    return *this;
  }
  BuiltRequest& operator=(BuiltRequest&& o) noexcept {
    if (this != &o) {
      request = o.request;
      data = std::move(o.data);
      Repoint(o);
    }
    return *this;
  }

 protected:
  // A request without data keeps its null pointer; one with data points into this object's buffer.
  void Repoint(const BuiltRequest& from) {
    if (from.request.data != nullptr) request.data = data.data();
  }
};
using BuiltAta = BuiltRequest<platform::AtaRequest>;
using BuiltNvme = BuiltRequest<platform::NvmeAdminRequest>;
struct BuiltScsi : BuiltRequest<platform::ScsiRequest> {
  std::array<std::uint8_t, 16> cdb{};

  BuiltScsi() = default;
  BuiltScsi(const BuiltScsi& o) : BuiltRequest(o), cdb(o.cdb) { request.cdb = cdb.data(); }
  BuiltScsi(BuiltScsi&& o) noexcept : BuiltRequest(std::move(o)), cdb(o.cdb) { request.cdb = cdb.data(); }
  BuiltScsi& operator=(const BuiltScsi& o) {
    BuiltRequest::operator=(o);
    cdb = o.cdb;
    request.cdb = cdb.data();
    return *this;
  }
  BuiltScsi& operator=(BuiltScsi&& o) noexcept {
    BuiltRequest::operator=(std::move(o));
    cdb = o.cdb;
    request.cdb = cdb.data();
    return *this;
  }
};
// nullopt with *why set when `op` is not an operation of that kind or an argument is out of range.
std::optional<BuiltAta> BuildAta(const Json& op, std::string* why);
std::optional<BuiltScsi> BuildScsi(const Json& op, std::string* why);
std::optional<BuiltNvme> BuildNvme(const Json& op, std::string* why);
// Which of the three an operation is: 'a' ATA, 's' SCSI, 'n' NVMe, 0 none.
char OperationKind(const Json& op);

// ---- replies ----
Json AtaReplyToJson(const platform::AtaReply& reply, bool result, const std::uint8_t* data, std::size_t dataLength);
// Fills *reply from the helper's answer and copies the bytes that came in into `data` (at most
// `dataLength`); answers the result of the call.
bool AtaReplyFromJson(const Json& j, platform::AtaReply* reply, std::uint8_t* data, std::size_t dataLength);
Json ScsiReplyToJson(const platform::ScsiReply& reply, bool result, const std::uint8_t* data, std::size_t dataLength);
bool ScsiReplyFromJson(const Json& j, platform::ScsiReply* reply, std::uint8_t* data, std::size_t dataLength);
Json NvmeReplyToJson(const platform::NvmeAdminReply& reply, bool result, const std::uint8_t* data,
                     std::size_t dataLength);
bool NvmeReplyFromJson(const Json& j, platform::NvmeAdminReply* reply, std::uint8_t* data, std::size_t dataLength);

// ---- bytes in JSON ----
std::string Base64(const std::uint8_t* data, std::size_t n);
// nullopt for text that is not base64.
std::optional<std::vector<std::uint8_t>> FromBase64(const std::string& text);

// Reads an integer field in [lo, hi]; nullopt (with *why) when missing, not an integer or out of range.
std::optional<long long> IntField(const Json& j, const char* name, long long lo, long long hi, std::string* why);

}  // namespace df::helper
