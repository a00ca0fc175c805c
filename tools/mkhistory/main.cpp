// mkhistory: a made-up S.M.A.R.T. history of simulated drives, for the demo.
//   mkhistory DRIVES_DIR -o FILE.sqlite [--days N] [--end UTC_SECONDS]
// Every drive of DRIVES_DIR that the history would record gets N days (default 365) of readings every
// ten minutes that end in its present values at --end (default: now); retention then folds them as a
// year of running would. FILE is written anew.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/Application.h"
#include "app/DriveCatalogue.h"
#include "app/clsDiskFacts.h"
#include "monitoring/HistoryDemo.h"
#include "monitoring/HistoryRecorder.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"

namespace {

constexpr const char* kUsage = "usage: mkhistory DRIVES_DIR -o FILE.sqlite [--days N] [--end UTC_SECONDS]\n";

bool Number(const char* text, long long lo, long long hi, long long* out) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string drives, out;
  df::history::DemoOptions options;
  options.end = df::history::UtcNow();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long long v = 0;
    if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--days" && i + 1 < argc && Number(argv[i + 1], 1, 3650, &v)) {
      options.days = static_cast<int>(v);
      ++i;
    } else if (a == "--end" && i + 1 < argc && Number(argv[i + 1], 86400LL * 365 * 10, 1LL << 40, &v)) {
      options.end = v;
      ++i;
    } else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (drives.empty() && !a.empty() && a[0] != '-') {
      drives = a;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (drives.empty() || out.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::string error;
  auto platform = df::platform::MakeSimulatedPlatform(drives, &error);
  if (!platform) {
    std::cerr << "mkhistory: " << error << "\n";
    return 1;
  }
  df::MemorySettings settings;
  df::Application app(platform, settings);
  if (!app.Main(10)) {
    std::cerr << "mkhistory: the drives in " << drives << " could not be read\n";
    return 1;
  }
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(out + suffix, ec);
  auto store = df::history::HistoryStore::Open(out, df::history::HistoryStore::Mode::ReadWrite, &error);
  if (!store) {
    std::cerr << "mkhistory: " << error << "\n";
    return 1;
  }
  int total = 0;
  for (const auto& e : app.Catalogue()) {
    const auto r = df::monitoring::ReadingOf(*e.drive, df::DriveCatalogue::KeyOf(e.drive->Drive_Number()));
    const int n = df::history::WriteDemoHistory(*store, r, options);
    if (n < 0) {
      std::cout << r.key << "  " << r.product << ": no history (not read, or neither serial nor WWN)\n";
      continue;
    }
    std::cout << r.key << "  " << r.product << ": " << n << " readings\n";
    total += n;
  }
  if (!store->Compact(options.end, {}, &error)) {
    std::cerr << "mkhistory: " << error << "\n";
    return 1;
  }
  std::cout << total << " readings written to " << out << "\n";
  return 0;
}
