// The benchmark panel `picBenchmark`: the volume to test, the test size, "Start Test" and the two
// results. The test runs on a thread of its own; progress and the result come back as signals, so
// the window stays responsive.
#pragma once
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QWidget>
#include <array>
#include <atomic>
#include <memory>

#include "system/Benchmark.h"

class clsDiskFacts;

namespace df::ui {

class BenchmarkPage : public QWidget {
  Q_OBJECT
 public:
  BenchmarkPage(std::shared_ptr<platform::IFileBench> io, QWidget* parent = nullptr);
  ~BenchmarkPage() override;

  // Refills the partition list from the drive's mounted partitions; the first is selected.
  void SetDrive(const clsDiskFacts* drive);
  // Starts the test with the chosen volume and size (the "Start Test" button).
  void StartTest();
  bool Running() const { return thread_ != nullptr; }

  QComboBox* Partitions() const { return cmbSpeedpartition_; }
  QRadioButton* SizeOption(int i) const { return optSpeedTestSize_[static_cast<std::size_t>(i)]; }
  QPushButton* StartButton() const { return start_; }
  QLabel* WriteLabel() const { return lblSpeedWrite_; }
  QLabel* ReadLabel() const { return lblSpeedRead_; }
  QLabel* StatusLabel() const { return status_; }
  QProgressBar* ProgressBar() const { return progress_; }

 signals:
  void Progressed(int phase, int blocksDone, int blocks);
  void Finished(const df::bench::Result& result);

 private:
  void OnProgress(int phase, int blocksDone, int blocks);
  void OnFinished(const df::bench::Result& result);

  std::shared_ptr<platform::IFileBench> io_;
  QComboBox* cmbSpeedpartition_;
  std::array<QRadioButton*, 5> optSpeedTestSize_{};
  QButtonGroup* sizes_;
  QPushButton* start_;
  QLabel* lblSpeedWrite_;
  QLabel* lblSpeedRead_;
  QLabel* status_;
  QProgressBar* progress_;
  QThread* thread_ = nullptr;
  std::atomic<bool> stop_{false};
};

}  // namespace df::ui

Q_DECLARE_METATYPE(df::bench::Result)
