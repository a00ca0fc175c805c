// The partition tasks panel `picPartitionTasks`: "Scan for Files" walks the MFT of the selected NTFS
// partition on a worker thread; the first label shows the records read so far, the second the MFT's
// entry count, and the list shows what the scan found. The texts come from the file list model.
#pragma once
#include <QAbstractTableModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <vector>

#include "partitions/Mft.h"

class clsDiskFacts;

namespace df::ui {

// The scan result as rows of a list, in the order of the chosen column.
class FileTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit FileTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void SetFiles(std::vector<parts::FileEntry> files);
  void Clear() { SetFiles({}); }
  const parts::FileEntry& FileAt(int row) const { return files_[order_[static_cast<std::size_t>(row)]]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  std::vector<parts::FileEntry> files_;
  std::vector<std::size_t> order_;
  int sortColumn_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

class PartitionTasks : public QWidget {
  Q_OBJECT
 public:
  explicit PartitionTasks(QWidget* parent = nullptr);
  ~PartitionTasks() override;

  // The partition the panel works on (1-based; 0 or no drive: none). A different partition empties the
  // panel; a scan still running for the old one goes on unseen and its result is dropped.
  void SetPartition(std::shared_ptr<clsDiskFacts> drive, int partition);
  // "Scan for Files".
  void StartScan();
  bool Running() const { return scan_ != nullptr; }

  QPushButton* ScanButton() const { return cmdScan_; }
  QLabel* CountLabel() const { return lblCount_; }
  QLabel* EntriesLabel() const { return lblEntries_; }
  QLabel* ProblemLabel() const { return lblProblem_; }
  QTreeView* List() const { return list_; }
  FileTableModel* Files() const { return files_; }

 signals:
  // The scan has ended: the first label reads "Populate List, please wait ..." and the list is not filled yet.
  void Finished();
  // The list holds the scan's files and the first label the summary.
  void Listed();

 private:
  struct ScanState;
  void Poll();
  void ShowResult(parts::MftScanResult result);

  std::shared_ptr<clsDiskFacts> drive_;
  int partition_ = 0;
  QPushButton* cmdScan_;
  QLabel* lblCount_;
  QLabel* lblEntriesCaption_;
  QLabel* lblEntries_;
  QProgressBar* progress_;
  QLabel* lblProblem_;
  QTreeView* list_;
  FileTableModel* files_;
  QTimer poll_;
  std::shared_ptr<ScanState> scan_;
  std::uint64_t shownCount_ = 0;
};

}  // namespace df::ui
