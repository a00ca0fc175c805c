// mkfixture: builds simulated-drive folders from readable descriptions.
//   mkfixture DESCRIPTION.json... -o OUTDIR     one folder per description, OUTDIR/<name>
// The folder name is the description's "name" key, else the file name without ".json".
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/FixtureGen.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<std::string> inputs;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) out = argv[++i];
    else if (a == "-h" || a == "--help") {
      std::cout << "usage: mkfixture DESCRIPTION.json... -o OUTDIR\n";
      return 0;
    } else inputs.push_back(a);
  }
  if (inputs.empty() || out.empty()) {
    std::cerr << "usage: mkfixture DESCRIPTION.json... -o OUTDIR\n";
    return 2;
  }
  int rc = 0;
  for (const auto& in : inputs) {
    std::ifstream f(in);
    if (!f) {
      std::cerr << in << ": cannot open\n";
      rc = 1;
      continue;
    }
    nlohmann::json d;
    try {
      d = nlohmann::json::parse(f);
    } catch (const std::exception& e) {
      std::cerr << in << ": " << e.what() << "\n";
      rc = 1;
      continue;
    }
    const std::string name = df::sim::FixtureName(d, fs::path(in).stem().string());
    std::string err;
    if (!df::sim::WriteFixtureFolder(d, (fs::path(out) / name).string(), &err)) {
      std::cerr << in << ": " << err << "\n";
      rc = 1;
    } else {
      std::cout << (fs::path(out) / name).string() << "\n";
    }
  }
  return rc;
}
