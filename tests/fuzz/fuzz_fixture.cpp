// drive.json of a simulated drive folder (anyone can hand a user such a folder): loaded with a valid
// IDENTIFY, then acquired and shown.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzDrive.h"
#include "platform/sim/Fixture.h"

using namespace df;

namespace {

// Kept for the whole run (never destroyed, so the clean-up at exit can still read it).
const std::string& Folder() {
  static const std::string* folder = new std::string([] {
    char tmpl[] = "/tmp/diskfacts-fuzz-fixture-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    std::string dir = std::string(made) + "/drive0";
    std::filesystem::create_directories(dir);
    std::uint8_t id[512] = {};
    const char* model = "FUZZ DISK";
    for (int i = 0; model[i]; ++i) id[54 + (i ^ 1)] = static_cast<std::uint8_t>(model[i]);
    id[0] = 0x40;
    id[49 * 2 + 1] = 0x02;  // LBA
    id[60 * 2] = 0x00;
    id[60 * 2 + 1] = 0x10;  // 4096 sectors
    id[82 * 2] = 0x01;      // S.M.A.R.T. supported
    id[85 * 2] = 0x01;      // and enabled
    FILE* f = std::fopen((dir + "/identify.bin").c_str(), "wb");
    if (!f || std::fwrite(id, 1, sizeof id, f) != sizeof id) std::abort();
    std::fclose(f);
    return dir;
  }());
  static const int cleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(*folder).parent_path(), ec);
  });
  (void)cleanup;
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = Folder();
  FILE* f = std::fopen((dir + "/drive.json").c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string error;
  auto fx = sim::LoadFixture(dir, &error);
  if (fx) fuzz::ExerciseDrives({*fx});
  return 0;
}
