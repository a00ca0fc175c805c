/*
 * Builds the benchmark page and runs one write-then-read test at a time on a QThread created for
 * each run. SetDrive fills the volume list, and StartTest locks the controls and hands the chosen
 * root and size to bench::Run on the worker thread. The worker reports only through the Progressed
 * and Finished signals, and OnFinished joins and deletes the thread, which is what makes Running()
 * false again. The only state shared with the worker is stop_, which the progress callback reads
 * on every block.
 */
#include "ui/BenchmarkPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/clsDiskFacts.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"

namespace df::ui {

namespace {

QFont LargeFont() {
  QFont f(QStringLiteral("Verdana"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(20);
  f.setBold(true);
  return f;
}

}  // namespace

BenchmarkPage::BenchmarkPage(std::shared_ptr<platform::IFileBench> io, QWidget* parent)
    : QWidget(parent), io_(std::move(io)) {
  // Result crosses the queued Finished connection, and Qt can only copy queued arguments of
  // registered meta types.
  qRegisterMetaType<df::bench::Result>();
  setObjectName(QStringLiteral("picBenchmark"));
  // The controls scroll when the page is too small for them.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* inner = new QWidget(scroll);
  auto* grid = new QGridLayout(inner);
  grid->addWidget(new QLabel(QStringLiteral("Partition:"), inner), 0, 0);
  cmbSpeedpartition_ = new QComboBox(inner);
  cmbSpeedpartition_->setObjectName(QStringLiteral("cmbSpeedpartition"));
  cmbSpeedpartition_->setMinimumWidth(220);
  grid->addWidget(cmbSpeedpartition_, 1, 0);
  auto* sizeBox = new QGroupBox(QStringLiteral("Test Size:"), inner);
  auto* sizeRow = new QVBoxLayout(sizeBox);
  sizes_ = new QButtonGroup(inner);
  for (int i = 0; i < 5; ++i) {
    auto* o = new QRadioButton(QString::fromLatin1(bench::kSizeCaptions[static_cast<std::size_t>(i)]), sizeBox);
    o->setObjectName(QStringLiteral("optSpeedTestSize%1").arg(i));
    sizes_->addButton(o, i);
    sizeRow->addWidget(o);
    optSpeedTestSize_[static_cast<std::size_t>(i)] = o;
  }
  // A checked first option makes sizes_->checkedId() a valid option id on the very first start.
  optSpeedTestSize_[0]->setChecked(true);
  grid->addWidget(sizeBox, 2, 0);
  start_ = new QPushButton(QStringLiteral("Start Test"), inner);
  start_->setObjectName(QStringLiteral("cmdStartTest"));
  grid->addWidget(start_, 3, 0);
  lblSpeedWrite_ = new QLabel(QString::fromLatin1(bench::kWriteCaption), inner);
  lblSpeedRead_ = new QLabel(QString::fromLatin1(bench::kReadCaption), inner);
  lblSpeedWrite_->setObjectName(QStringLiteral("lblSpeedWrite"));
  lblSpeedRead_->setObjectName(QStringLiteral("lblSpeedRead"));
  for (QLabel* l : {lblSpeedWrite_, lblSpeedRead_}) {
    l->setFont(LargeFont());
    l->setMinimumWidth(360);
  }
  // The write result spans rows 0 and 1, beside the partition caption and list; the read result
  // sits beside the size box.
  grid->addWidget(lblSpeedWrite_, 0, 1, 2, 1);
  grid->addWidget(lblSpeedRead_, 2, 1);
  progress_ = new QProgressBar(inner);
  progress_->setVisible(false);
  grid->addWidget(progress_, 4, 0, 1, 2);
  status_ = new QLabel(inner);
  status_->setWordWrap(true);
  {
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, Theme::Of(palette()).Ink(QColor(160, 0, 0)));
    status_->setPalette(p);
  }
  grid->addWidget(status_, 5, 0, 1, 2);
  // The empty column 2 and row 6 take the spare space, so the controls stay packed at the top
  // left.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(6, 1);
  scroll->setWidget(inner);

  connect(start_, &QPushButton::clicked, this, &BenchmarkPage::StartTest);
  // Progressed and Finished are emitted on the worker thread; queued delivery runs the handlers on
  // the page's thread, where widgets may be touched.
  connect(this, &BenchmarkPage::Progressed, this, &BenchmarkPage::OnProgress, Qt::QueuedConnection);
  connect(this, &BenchmarkPage::Finished, this, &BenchmarkPage::OnFinished, Qt::QueuedConnection);
  MakeLabelsPlain(this);  // results and errors name paths of the file system
}

BenchmarkPage::~BenchmarkPage() {
  if (thread_) {
    // The running test stops at its next block and still removes its file.
    stop_ = true;
    // The worker's function uses this, so destruction must block until it has returned.
    thread_->wait();
  }
}

void BenchmarkPage::SetDrive(const clsDiskFacts* drive) {
  cmbSpeedpartition_->clear();
  if (drive)
    for (const auto& root : bench::Roots(*drive)) cmbSpeedpartition_->addItem(QString::fromStdString(root));
  if (cmbSpeedpartition_->count() > 0) cmbSpeedpartition_->setCurrentIndex(0);
  // While a test runs, the status and the Start button belong to that test; only the list is
  // refilled, and OnFinished re-enables Start from the new count.
  if (!Running()) {
    status_->setText(cmbSpeedpartition_->count() == 0
                         ? QStringLiteral("This drive has no mounted partition to test.")
                         : QString());
    start_->setEnabled(io_ != nullptr && cmbSpeedpartition_->count() > 0);
  }
}

void BenchmarkPage::StartTest() {
  if (Running() || !io_) return;
  const std::string root = cmbSpeedpartition_->currentText().toStdString();
  const int sizeMB = bench::SizeOfOption(sizes_->checkedId());
  lblSpeedWrite_->setText(QString::fromLatin1(bench::kWriteCaption));
  lblSpeedRead_->setText(QString::fromLatin1(bench::kReadCaption));
  status_->clear();
  // The bar spans both phases, e.g. a size of 64 gives a range of 0 to 128.
  progress_->setRange(0, 2 * sizeMB);
  progress_->setValue(0);
  progress_->setVisible(true);
  start_->setEnabled(false);
  cmbSpeedpartition_->setEnabled(false);
  // Cleared before the thread starts, so a stop request left from an earlier run cannot end this
  // one.
  stop_ = false;
  // The worker holds its own copy of the shared pointer, so the bench object stays alive for the
  // whole run.
  auto io = io_;
  thread_ = QThread::create([this, io, root, sizeMB] {
    const auto result = bench::Run(*io, root, sizeMB, [this](const bench::Progress& p) {
      emit Progressed(p.phase == bench::Progress::Phase::Write ? 0 : 1, static_cast<int>(p.blocksDone),
                      static_cast<int>(p.blocks));
      // The callback returns false once stop_ is set, which is how the destructor ends a running
      // test.
      return !stop_.load();
    });
    emit Finished(result);
  });
  thread_->start();
}

void BenchmarkPage::OnProgress(int phase, int blocksDone, int blocks) {
  // Write blocks fill the first half and read blocks the second, e.g. phase 1 with 64 blocks and
  // 10 done gives 74.
  progress_->setValue(phase * blocks + blocksDone);
}

void BenchmarkPage::OnFinished(const df::bench::Result& result) {
  // Finished is emitted as the thread function's last step, so waiting before delete only covers
  // its return.
  if (thread_) {
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
  }
  progress_->setVisible(false);
  lblSpeedWrite_->setText(QString::fromStdString(result.writeText));
  lblSpeedRead_->setText(QString::fromStdString(result.readText));
  status_->setText(result.ok ? QString() : QString::fromStdString(result.error));
  start_->setEnabled(cmbSpeedpartition_->count() > 0);
  cmbSpeedpartition_->setEnabled(true);
}

}  // namespace df::ui
