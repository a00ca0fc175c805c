// Counts, on the simulator, the commands that reading the log directory and every listed log's view send
// to each simulated drive (what `diskfacts-cli logs KEY` followed by `diskfacts-cli log KEY ADDR` for every
// listed address asks of the drive, without the acquisition). Prints one line per drive.
//
// The second figure ("as CLI runs") counts the same work done as separate `diskfacts-cli` runs: every
// `log` run reads the directory again before its view (the acquisition each run does first is not counted).
//
//   logcommands [DRIVES_DIR]      (default: the demo drives of the source tree)
#include <fmt/format.h>

#include <iostream>
#include <map>
#include <string>

#include "app/clsDiskFacts.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/SimTarget.h"
#include "platform/sim/SimulatedPlatform.h"
#include "smart/LogPages.h"

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : std::string(DISKFACTS_SOURCE_DIR) + "/demo/drives";
  std::string err;
  const auto fixtures = df::sim::LoadFixtures(dir, &err);
  if (fixtures.empty()) {
    std::cerr << "logcommands: " << (err.empty() ? "no drives in " + dir : err) << "\n";
    return 1;
  }
  std::cout << fmt::format("{:<16} {:>5} {:>9} {:>9} {:>8}", "drive", "logs", "ATA cmds", "SCSI req", "reads")
            << "  (as CLI runs)";
  std::cout << "\n";
  int total = 0, totalCli = 0;
  for (const auto& fx : fixtures) {
    auto clock = std::make_shared<df::sim::SimClock>();
    auto targets = df::sim::MakeTargets({fx}, clock);
    auto drive = std::make_shared<clsDiskFacts>(df::sim::MakePlatformFromTargets(targets));
    drive->AddDisk(0, fx.folder, df::kDriveTypePhysical);
    drive->GetDiskFacts();
    targets[0]->ClearReceived();

    const auto list = df::logpage::BuildLogList(*drive);
    const int listCommands = static_cast<int>(targets[0]->AtaCommands().size());
    int views = 0;
    for (const auto& e : list.entries) {
      df::logpage::BuildLogView(*drive, e.address, 1);
      ++views;
    }
    int ata = static_cast<int>(targets[0]->AtaCommands().size()), scsi = 0, reads = 0;
    for (const auto& c : targets[0]->Received()) {
      if (c.kind == df::sim::ReceivedCommand::Kind::Read) ++reads;
      else if (c.kind == df::sim::ReceivedCommand::Kind::Scsi) ++scsi;
    }
    total += ata;
    // As separate runs: the list, then per listed log a fresh drive object that reads the directory and the view.
    int cli = listCommands;  // the `logs` run
    const auto kinds0 = targets[0]->AtaCommands();
    for (const auto& e : list.entries) {
      auto run = std::make_shared<clsDiskFacts>(df::sim::MakePlatformFromTargets(targets));
      run->AddDisk(0, fx.folder, df::kDriveTypePhysical);
      run->GetDiskFacts();
      targets[0]->ClearReceived();
      run->GetSMARTLogDirectory();
      df::logpage::BuildLogView(*run, e.address, 1);
      cli += static_cast<int>(targets[0]->AtaCommands().size());
    }
    totalCli += cli;
    std::cout << fmt::format("{:<16} {:>5} {:>9} {:>9} {:>8}  {:>12}\n", fx.name, views, ata, scsi, reads, cli);
    std::map<std::string, int> kinds;
    for (const auto& c : kinds0) {
      std::string k;
      if (c.regs.command == 0x2F) k = fmt::format("READ LOG EXT {:02X}h page {}", c.regs.lbaLow, c.regs.count);
      else if (c.regs.command == 0xB0 && c.regs.features == 0xD5) k = fmt::format("SMART READ LOG {:02X}h page {}", c.regs.lbaLow, c.regs.count);
      else if (c.regs.command == 0xB0 && c.regs.features == 0xD6) k = fmt::format("SMART WRITE LOG {:02X}h", c.regs.lbaLow);
      else k = fmt::format("command {:02X}h/{:02X}h", c.regs.command, c.regs.features);
      ++kinds[k];
    }
    for (const auto& [k, n] : kinds) std::cout << fmt::format("    {:<28} x{}\n", k, n);
  }
  std::cout << "total ATA commands: " << total << " (as CLI runs: " << totalCli << ")\n";
  return 0;
}
