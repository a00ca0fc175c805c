// Times the MFT scan against a raw read of the same bytes without a program's start-up in either figure:
//   mft-scan-bench IMAGE PARTITION-START-BYTE [RUNS]
// The raw read preads the MFT's extents (from record 0's data runs) in 1 MiB pieces into one 1 MiB
// buffer, as dd does; the scan is the program's own. Every run is made in a forked child, so each
// starts with fresh memory as a scan in a new process does, and is timed inside the child.
// Each is run RUNS times (default 10) with the page cache warm, then
// again with the image's pages dropped before every run (cold: the bytes come from the disk); the best
// and the median are printed, with their ratios. Prints figures only; asserts nothing.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "partitions/BootRecord.h"
#include "partitions/Mft.h"

namespace {

using Clock = std::chrono::steady_clock;

bool ReadAt(int fd, std::uint64_t off, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t r = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(off + done));
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

struct Figures {
  double best = 0, median = 0;
};
Figures Summarise(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mft-scan-bench IMAGE PARTITION-START-BYTE [RUNS]\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const std::uint64_t start = std::strtoull(argv[2], nullptr, 0);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;

  std::vector<std::uint8_t> boot(512);
  if (!ReadAt(fd, start, boot)) {
    std::fprintf(stderr, "cannot read the boot sector\n");
    return 1;
  }
  const df::parts::BootDecode bd = df::parts::DecodeBootSector(boot, 0x07, false);
  const std::uint64_t cb = df::parts::ClusterBytes(bd.VBR);
  const std::uint32_t rb = df::parts::MftRecordBytes(bd.VBR);
  if (!bd.Ntfs || cb == 0 || rb == 0) {
    std::fprintf(stderr, "no NTFS boot sector at byte %llu\n", static_cast<unsigned long long>(start));
    return 1;
  }
  const std::uint64_t mftOff = bd.VBR.MFTCluster * cb;
  const std::uint64_t partBytes = bd.VBR.TotalSectors * (bd.VBR.SectorSize ? bd.VBR.SectorSize : 512);

  std::vector<std::uint8_t> r0(rb);
  if (!ReadAt(fd, start + mftOff, r0)) return 1;
  const df::parts::MftRecord m0 = df::parts::DecodeMftRecord(r0);
  if (!m0.ok || m0.dataRuns.empty()) {
    std::fprintf(stderr, "record 0 gives no MFT extent\n");
    return 1;
  }

  std::uint64_t files = 0, records = 0;
  auto rawRead = [&] {
    std::vector<std::uint8_t> buf(1u << 20);
    const std::uint64_t total = m0.dataRealSize;
    std::uint64_t got = 0;
    for (const auto& e : m0.dataRuns) {
      std::uint64_t pos = start + e.lcn * cb;
      std::uint64_t left = std::min(e.clusters * cb, total - got);
      while (left) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 20));
        if (!ReadAt(fd, pos, std::span(buf.data(), n))) return false;
        pos += n, got += n, left -= n;
      }
    }
    return true;
  };
  auto scanOnce = [&] {
    const auto res = df::parts::ScanMft(
        [fd, start](std::uint64_t off, std::span<std::uint8_t> out) { return ReadAt(fd, start + off, out); },
        mftOff, rb, cb, partBytes);
    files = res.files.size();
    records = res.recordsRead;
  };
  // Runs f in a child process and answers the time it took there (negative when the child failed).
  auto timed = [&](auto&& f) {
    int fds[2];
    if (::pipe(fds) != 0) return -1.0;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      const auto t0 = Clock::now();
      f();
      const double took = std::chrono::duration<double>(Clock::now() - t0).count();
      std::uint64_t counts[2] = {files, records};
      (void)!::write(fds[1], &took, sizeof took);
      (void)!::write(fds[1], counts, sizeof counts);
      ::_exit(0);
    }
    ::close(fds[1]);
    double took = -1;
    std::uint64_t counts[2] = {0, 0};
    if (pid < 0 || ::read(fds[0], &took, sizeof took) != sizeof took) took = -1;
    else if (::read(fds[0], counts, sizeof counts) == sizeof counts && counts[1]) files = counts[0], records = counts[1];
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return took;
  };
  // Clean pages of the image leave the page cache, so the next read goes to the disk.
  auto drop = [fd] { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); };
  for (const bool cold : {false, true}) {
    std::vector<double> raw, scan;
    for (int i = 0; i < runs; ++i) {
      if (cold) drop();
      raw.push_back(timed(rawRead));
      if (cold) drop();
      scan.push_back(timed(scanOnce));
    }
    if (std::getenv("MFT_BENCH_ALL")) {
      for (std::size_t k = 0; k < raw.size(); ++k) std::printf("  run %zu: raw %.4f s, scan %.4f s\n", k + 1, raw[k], scan[k]);
    }
    const Figures fr = Summarise(raw), fs = Summarise(scan);
    if (!cold)
      std::printf("MFT of %llu bytes, %llu records, %llu files, %d runs each\n",
                  static_cast<unsigned long long>(m0.dataRealSize), static_cast<unsigned long long>(records),
                  static_cast<unsigned long long>(files), runs);
    const char* cache = cold ? "cold" : "warm";
    std::printf("%s cache  raw read:  best %.4f s, median %.4f s\n", cache, fr.best, fr.median);
    std::printf("%s cache  scan:      best %.4f s, median %.4f s\n", cache, fs.best, fs.median);
    std::printf("%s cache  scan/raw:  best %.2f, median %.2f\n", cache, fs.best / fr.best, fs.median / fr.median);
  }
  ::close(fd);
  return 0;
}
