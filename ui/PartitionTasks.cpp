/*
 * Shows the files found by an MFT scan of one NTFS partition and runs that scan off the GUI
 * thread. StartScan prepares a job on the GUI thread and hands it, with a shared ScanState, to the
 * global thread pool, then starts a 100 ms timer. Poll copies the atomic record count into the
 * label and progress bar; once the worker sets done, Poll takes the result under the mutex and
 * passes it to ShowResult, which fills FileTableModel. SetPartition and the destructor only raise
 * the stop flag and drop the panel's reference, so the worker never touches widgets.
 * FileTableModel keeps entries in scan order and maps rows through a separate index vector.
 */
#include "ui/PartitionTasks.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <mutex>

#include "app/clsDiskFacts.h"
#include "partitions/FileList.h"
#include "ui/PlainText.h"

namespace df::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Maps a header section to its column id by position in Columns(); callers range-check the section
// first or pass sortColumn_, which sort() stores only after its own check.
filelist::Column ColumnAt(int section) {
  return filelist::Columns()[static_cast<std::size_t>(section)].column;
}

}  // namespace

// ---------------------------------------------------------------- the list

void FileTableModel::SetFiles(std::vector<parts::FileEntry> files) {
  // A full reset rather than row inserts, because the entries and the row order change at once.
  beginResetModel();
  files_ = std::move(files);
  // order_ holds indices into files_, ordered by the column and direction last stored by sort(),
  // so a fresh scan appears sorted the way the header shows.
  order_ = filelist::Order(files_, ColumnAt(sortColumn_), sortOrder_ == Qt::AscendingOrder);
  endResetModel();
}

int FileTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so only the invisible root has rows; the count is clamped to INT_MAX
  // because Qt counts rows in int.
  return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(order_.size(), INT_MAX));
}

int FileTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(filelist::Columns().size());
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const {
  // Out-of-range indices give an empty QVariant, so FileAt below is never asked for a row past
  // order_.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const auto& col = filelist::Columns()[static_cast<std::size_t>(index.column())];
  // order_ maps the visible row to an entry: if order_ were {2, 0, 1}, row 0 would show files_[2].
  if (role == Qt::DisplayRole) return Q(filelist::Cell(FileAt(index.row()), col.column));
  if (role == Qt::TextAlignmentRole) {
    // Left is the fallback for any alignment other than Right and Centre; vertical centring is
    // added in each case.
    const Qt::Alignment h = col.align == filelist::Align::Right    ? Qt::AlignRight
                            : col.align == filelist::Align::Centre ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft;
    return QVariant::fromValue(h | Qt::AlignVCenter);
  }
  return {};
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and out-of-range sections get nothing, so only the captions of Columns()
  // appear.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(filelist::Columns()[static_cast<std::size_t>(section)].caption);
  return {};
}

void FileTableModel::sort(int column, Qt::SortOrder order) {
  // An invalid column leaves the current order untouched.
  if (column < 0 || column >= columnCount()) return;
  // Stored so that SetFiles orders each later list the same way.
  sortColumn_ = column;
  sortOrder_ = order;
  beginResetModel();
  order_ = filelist::Order(files_, ColumnAt(column), order == Qt::AscendingOrder);
  endResetModel();
}

// ---------------------------------------------------------------- the panel

// What the worker and the panel share: the worker only writes here, the panel only reads, so a panel
// that is gone (or has moved on to another partition) leaves the worker nothing to touch.
struct PartitionTasks::ScanState {
  // Records read so far, written by the job's progress callback and read by Poll.
  std::atomic<std::uint64_t> count{0};
  // Set only after result has been written under the mutex, so Poll never takes a half-written
  // result.
  std::atomic<bool> done{false};
  std::atomic<bool> stop{false};  // set by the panel when it no longer wants the result
  // Guards result, the one non-atomic field that crosses threads.
  std::mutex m;
  parts::MftScanResult result;
};

PartitionTasks::PartitionTasks(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picPartitionTasks"));
  cmdScan_ = new QPushButton(QStringLiteral("Scan for Files"), this);
  cmdScan_->setObjectName(QStringLiteral("cmdScanFiles"));
  // The button stays disabled until SetPartition picks a partition the drive reports as NTFS.
  cmdScan_->setEnabled(false);
  lblCount_ = new QLabel(this);
  lblCount_->setObjectName(QStringLiteral("lblFileCount"));
  lblCount_->setMinimumWidth(120);
  lblEntriesCaption_ = new QLabel(QStringLiteral("MFT entries:"), this);
  lblEntriesCaption_->setVisible(false);
  lblEntries_ = new QLabel(this);
  lblEntries_->setObjectName(QStringLiteral("lblMftEntries"));
  progress_ = new QProgressBar(this);
  progress_->setVisible(false);
  progress_->setTextVisible(false);
  progress_->setMaximumWidth(240);
  lblProblem_ = new QLabel(this);
  lblProblem_->setObjectName(QStringLiteral("lblScanProblem"));
  lblProblem_->setWordWrap(true);
  lblProblem_->setStyleSheet(QStringLiteral("color: rgb(160, 0, 0);"));
  lblProblem_->setVisible(false);
  files_ = new FileTableModel(this);
  list_ = new QTreeView(this);
  list_->setObjectName(QStringLiteral("lstFiles"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAlternatingRowColors(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setModel(files_);
  list_->setSortingEnabled(true);
  // Sorting by column 0 ascending calls the model's sort(), matching its default sortColumn_ and
  // sortOrder_.
  list_->sortByColumn(0, Qt::AscendingOrder);
  // Initial widths of the first five sections, in column order.
  const int widths[] = {80, 110, 60, 110, 360};
  for (int i = 0; i < 5; ++i) list_->header()->resizeSection(i, widths[i]);

  auto* row = new QHBoxLayout;
  row->addWidget(cmdScan_);
  row->addSpacing(12);
  row->addWidget(lblCount_);
  row->addSpacing(12);
  row->addWidget(lblEntriesCaption_);
  row->addWidget(lblEntries_);
  row->addSpacing(12);
  row->addWidget(progress_);
  row->addStretch(1);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->addLayout(row);
  col->addWidget(lblProblem_);
  col->addWidget(list_, 1);

  connect(cmdScan_, &QPushButton::clicked, this, &PartitionTasks::StartScan);
  // The timer runs only while a scan is under way: StartScan starts it, and Poll stops it once the
  // worker is done.
  poll_.setInterval(100);
  connect(&poll_, &QTimer::timeout, this, &PartitionTasks::Poll);
  // Comes last so that every label created above, including the problem label that shows the
  // scan's error text, is made plain.
  MakeLabelsPlain(this);  // the scan's problems name what the file system holds
}

PartitionTasks::~PartitionTasks() {
  // A running scan is told to stop; it ends on its own thread into its own state.
  poll_.stop();
  if (scan_) scan_->stop.store(true);
  // The worker's lambda holds its own shared_ptr, so the state lives until the job returns even
  // after the panel is gone.
  scan_.reset();
}

void PartitionTasks::SetPartition(std::shared_ptr<clsDiskFacts> drive, int partition) {
  // With the same drive and partition nothing changes: a running scan keeps running and its result
  // is still shown.
  if (drive == drive_ && partition == partition_) return;
  // Same order as the destructor: stop the timer so Poll does not run on a dropped scan, flag
  // stop, then drop the state.
  poll_.stop();
  if (scan_) scan_->stop.store(true);
  scan_.reset();
  drive_ = std::move(drive);
  // Without a drive the partition is forced to 0, which keeps both StartScan and the scan button
  // off.
  partition_ = drive_ ? partition : 0;
  files_->Clear();
  lblCount_->clear();
  lblEntries_->clear();
  lblEntriesCaption_->setVisible(false);
  lblProblem_->clear();
  lblProblem_->setVisible(false);
  progress_->setVisible(false);
  cmdScan_->setEnabled(drive_ && partition_ > 0 && drive_->Partition_Is_NTFS(partition_));
}

void PartitionTasks::StartScan() {
  // One scan at a time; also ignored without a drive or a partition, for example when called
  // directly rather than through the button.
  if (Running() || !drive_ || partition_ < 1) return;
  files_->Clear();
  lblProblem_->clear();
  lblProblem_->setVisible(false);
  // The MFT entry count from the partition's VBR is shown before the scan starts and sizes the
  // progress bar.
  const std::uint64_t entries = drive_->Partition_VBR_MFT_MaxEntries(partition_);
  lblEntries_->setText(QString::number(entries));
  lblEntriesCaption_->setVisible(true);
  lblCount_->setText(QStringLiteral("0"));
  auto state = std::make_shared<ScanState>();
  PartitionFacts::FileScanJob job;
  // If preparing throws, the message goes to ShowResult as the result's problem and no scan
  // starts, so Running() stays false.
  try {
    job = drive_->PrepareFileScan(partition_, &state->stop);  // the job runs in a task that keeps `state`
  } catch (const std::exception& e) {
    parts::MftScanResult r;
    r.problem = e.what();
    ShowResult(std::move(r));
    return;
  }
  // From here Running() is true until Poll or SetPartition resets scan_.
  scan_ = state;
  shownCount_ = 0;
  cmdScan_->setEnabled(false);
  // A count that fits in int sets the range; zero or a larger count gives the range 0..0, which
  // QProgressBar shows as a busy indicator.
  if (entries > 0 && entries <= static_cast<std::uint64_t>(INT_MAX))
    progress_->setRange(0, static_cast<int>(entries));
  else
    progress_->setRange(0, 0);
  progress_->setValue(0);
  progress_->setVisible(true);
  // The lambda captures state by value, so the worker keeps it alive whatever happens to the
  // panel; the job was given the stop flag above.
  QThreadPool::globalInstance()->start([state, job = std::move(job)] {
    parts::MftScanResult r;
    try {
      // Each progress report overwrites count, so Poll sees only the latest value.
      r = job([&state](std::uint64_t n) { state->count.store(n); });
    } catch (const std::exception& e) {
      // A job that throws a std::exception still ends with its message as the problem and with
      // done set.
      r.problem = e.what();
    }
    {
      std::lock_guard<std::mutex> lock(state->m);
      state->result = std::move(r);
    }
    // done is stored after the lock is released, so when Poll sees it the result has already been
    // moved in.
    state->done.store(true);
  });
  poll_.start();
}

void PartitionTasks::Poll() {
  // Guards against a timeout that arrives after scan_ was dropped.
  if (!scan_) {
    poll_.stop();
    return;
  }
  const std::uint64_t n = scan_->count.load();
  // The label and bar change only when the count has moved since the last tick.
  if (n != shownCount_) {
    shownCount_ = n;
    lblCount_->setText(QString::number(n));
    // Skipped for the busy indicator (maximum 0); otherwise clamped, so n = 5000 with a maximum of
    // 4096 shows 4096.
    if (progress_->maximum() > 0) progress_->setValue(static_cast<int>(std::min<std::uint64_t>(n, progress_->maximum())));
  }
  if (!scan_->done.load()) return;
  poll_.stop();
  parts::MftScanResult r;
  {
    std::lock_guard<std::mutex> lock(scan_->m);
    r = std::move(scan_->result);
  }
  // Dropping scan_ before ShowResult makes Running() false while the result is listed.
  scan_.reset();
  ShowResult(std::move(r));
}

void PartitionTasks::ShowResult(parts::MftScanResult result) {
  progress_->setVisible(false);
  // repaint() paints the label at once, because filling a large list below blocks the event loop
  // before a normal update could run.
  lblCount_->setText(QStringLiteral("Populate List, please wait ..."));
  lblCount_->repaint();
  emit Finished();
  if (!result.problem.empty()) {
    // A problem with no records read means the scan never got going; otherwise the list still
    // shows what was read before it stopped.
    lblProblem_->setText((result.recordsRead == 0 ? QStringLiteral("The scan could not start: ")
                                                  : QStringLiteral("The scan stopped early: ")) +
                         Q(result.problem));
    lblProblem_->setVisible(true);
  }
  // The summary is taken before the files are moved out of result.
  const QString summary = Q(filelist::Summary(result));
  files_->SetFiles(std::move(result.files));
  lblCount_->setText(summary);
  cmdScan_->setEnabled(drive_ && partition_ > 0);
  emit Listed();
}

}  // namespace df::ui
