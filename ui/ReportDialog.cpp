/*
 * Builds the fixed-layout report dialog and, on OK, writes a report file for either the selected
 * drive or the whole catalogue. The constructor places one check box per section, the two drive
 * choices and the buttons at computed pixel positions. CheckClicked lets the Volume Boot Record
 * box be used only while Partitions is ticked, and Sections reads the boxes back. Ok asks for a
 * file name and passes it to SaveReport, which writes through report::WriteFileAtomically and
 * shows each collected error; Ok then offers to open the file. The file dialog, the message boxes,
 * the opener and the clock can all be replaced through ReportDialogOptions.
 */
#include "ui/ReportDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QUrl>

#include "reports/ReportFile.h"
#include "reports/ReportHead.h"
#include "ui/PlainText.h"

namespace df::ui {

namespace {

// Layout in pixels: kLeft is the left margin, kColumn the width of each of the two check-box
// columns and kRow the step between rows, so the dialog is 2*12 + 2*210 = 444 pixels wide.
constexpr int kLeft = 12;
constexpr int kColumn = 210;
constexpr int kRow = 24;

}  // namespace

// The drive and the catalogue are held as shared pointers, but settings_ is only a reference and
// must outlive the dialog.
ReportDialog::ReportDialog(std::shared_ptr<clsDiskFacts> current, std::vector<std::shared_ptr<clsDiskFacts>> all,
                           const ISettings& settings, ReportDialogOptions options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      current_(std::move(current)),
      all_(std::move(all)),
      settings_(settings),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("frmReport"));
  setWindowTitle(QStringLiteral("Report"));
  auto* label = new QLabel(QStringLiteral("Create report with Standard Info AND:"), this);
  label->setGeometry(kLeft, 10, 2 * kColumn, 20);

  static constexpr const char* kCaptions[report::kSectionCount] = {
      "Controller Info", "Adapter Info", "Master Boot Record", "Device Identify Structure",
      "Partitions",      "Volume Boot Record", "S.M.A.R.T.  Data", "S.M.A.R.T.  Logs"};
  // The boxes start from a default-constructed report::Sections, so which ones are ticked at first
  // follows that type's own defaults.
  const report::Sections initial;
  for (int i = 0; i < report::kSectionCount; ++i) {
    auto* c = new QCheckBox(QString::fromLatin1(kCaptions[i]), this);
    // The object name's number equals the section index, so chkReport4 is "Partitions" and
    // chkReport5 is "Volume Boot Record".
    c->setObjectName(QStringLiteral("chkReport%1").arg(i));
    c->setChecked(initial.on[static_cast<std::size_t>(i)]);
    connect(c, &QCheckBox::clicked, this, &ReportDialog::CheckClicked);
    chkReport_[static_cast<std::size_t>(i)] = c;
  }
  // Left column 0-3; right column 6, 7, 4 and, indented under "Partitions", 5.
  const int top = 38;
  for (int i = 0; i < 4; ++i) chkReport_[static_cast<std::size_t>(i)]->setGeometry(kLeft, top + i * kRow, kColumn - 10, 22);
  const int right[4] = {6, 7, 4, 5};
  // For k == 3 (box 5) the box moves 20 pixels right and loses 20 pixels of width, so its right
  // edge still ends at kLeft + 2 * kColumn.
  for (int k = 0; k < 4; ++k)
    chkReport_[static_cast<std::size_t>(right[k])]->setGeometry(kLeft + kColumn + (k == 3 ? 20 : 0), top + k * kRow,
                                                                kColumn - (k == 3 ? 20 : 0), 22);
  // Greyed out whatever the initial ticks are; it only changes when CheckClicked runs after a
  // click on any box.
  chkReport_[report::kVolumeBootRecord]->setEnabled(false);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // With top 38 and kRow 24 the separator sits at 38 + 96 + 6 = 140, the buttons at 140 + 10 + 48
  // + 12 = 210, and the fixed height becomes 210 + 26 + 12 = 248.
  const int sepY = top + 4 * kRow + 6;
  line->setGeometry(kLeft, sepY, 2 * kColumn, 4);
  optAll_ = new QRadioButton(QStringLiteral("All Drives"), this);
  optAll_->setObjectName(QStringLiteral("optReport1"));
  optAll_->setGeometry(kLeft, sepY + 10, 2 * kColumn, 22);
  optSelected_ = new QRadioButton(
      QStringLiteral("Selected Drive (") +
          NoMnemonic(QString::fromStdString(current_ ? current_->Drives_Caption() : "")) + ")",
      this);
  optSelected_->setObjectName(QStringLiteral("optReport0"));
  optSelected_->setGeometry(kLeft, sepY + 10 + kRow, 2 * kColumn, 22);
  optSelected_->setChecked(true);
  lblCount_ = new QLabel(this);
  lblCount_->setObjectName(QStringLiteral("lblCount"));
  const int buttonsY = sepY + 10 + 2 * kRow + 12;
  lblCount_->setGeometry(kLeft, buttonsY, 180, 24);
  cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cmdOk_ = new QPushButton(QStringLiteral("OK"), this);
  // Cancel starts at x = 262 and OK at 352; both are 80 wide, which leaves a 10-pixel gap and ends
  // OK at 432, one margin from the right edge.
  cmdCancel_->setGeometry(kLeft + 2 * kColumn - 170, buttonsY, 80, 26);
  cmdOk_->setGeometry(kLeft + 2 * kColumn - 80, buttonsY, 80, 26);
  cmdOk_->setDefault(true);
  connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdOk_, &QPushButton::clicked, this, &ReportDialog::Ok);
  setFixedSize(2 * kLeft + 2 * kColumn, buttonsY + 26 + 12);
}

// Connected to every check box, so a click on any box re-evaluates whether Volume Boot Record can
// be used.
void ReportDialog::CheckClicked() {
  chkReport_[report::kVolumeBootRecord]->setEnabled(chkReport_[report::kPartitions]->isChecked());
}

report::Sections ReportDialog::Sections() const {
  report::Sections s;
  for (int i = 0; i < report::kSectionCount; ++i)
    s.on[static_cast<std::size_t>(i)] = chkReport_[static_cast<std::size_t>(i)]->isChecked();
  // A box that cannot be changed (greyed out) does not count.
  if (!chkReport_[report::kVolumeBootRecord]->isEnabled()) s[report::kVolumeBootRecord] = false;
  return s;
}

// written_ is cleared first, so after a cancelled or failed attempt WrittenFile answers an empty
// string.
void ReportDialog::Ok() {
  written_.clear();
  const QString title = QStringLiteral("Enter Filename ...");
  const QString filter = QStringLiteral("*.html (*.html)");
  // The save dialog starts in the user's home folder (the program's own folder is a system folder here).
  const QString start = QDir::homePath();
  const QString chosen = options_.askFile ? options_.askFile(title, start, filter)
                                          : QFileDialog::getSaveFileName(this, title, start, filter);
  // Cancelling the file choice still closes the dialog as accepted, and nothing is written.
  if (chosen.isEmpty()) {
    accept();
    return;
  }
  const QString file = QString::fromStdString(report::ReportFileName(chosen.toStdString()));
  // On a failed save the dialog stays open, so the user can pick another file or press Cancel.
  if (!SaveReport(file)) {
    lblCount_->clear();
    return;  // the dialog stays open
  }
  written_ = file;
  const auto answer = options_.ask ? options_.ask(QString::fromLatin1(report::kShowReportQuestion),
                                                  QString::fromLatin1(report::kMessageTitle))
                                   : ShowPlainMessage(this, QMessageBox::Information,
                                                      QString::fromLatin1(report::kMessageTitle),
                                                      QString::fromLatin1(report::kShowReportQuestion),
                                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Only Yes with an opener set opens the file, as a file URL built from the local path; No and
  // Cancel both just close the dialog.
  if (answer == QMessageBox::Yes && options_.opener)
    options_.opener->Open(QUrl::fromLocalFile(file).toString().toStdString());
  lblCount_->clear();
  accept();
}

bool ReportDialog::SaveReport(const QString& file) {
  std::vector<clsDiskFacts*> drives;
  const bool all = optAll_->isChecked();
  // The same flag also goes to WriteReport, so the report knows whether it covers all drives.
  if (all) {
    for (const auto& d : all_) drives.push_back(d.get());
  } else {
    drives.push_back(current_.get());
  }
  report::Options o;
  o.sections = Sections();
  o.secondsSinceMidnight = options_.secondsSinceMidnight;
  std::vector<std::string> errors;
  // A zero in options_.now means the current time is taken here.
  const std::time_t now = options_.now ? options_.now : std::time(nullptr);
  const auto failed = report::WriteFileAtomically(file.toStdString(), [&](std::ostream& out) {
    report::WriteReport(out, report::HeadForNow(settings_, now), drives, all, o,
                        [&](const std::string& e) { errors.push_back(e); });
  });
  auto show = [this](const std::string& text) {
    if (options_.error)
      options_.error(QString::fromStdString(text));
    else
      ShowPlainMessage(this, QMessageBox::Critical, QString(), QString::fromStdString(text));
  };
  // Errors gathered while writing are shown one by one, before any save failure, and do not on
  // their own make the save fail.
  for (const auto& e : errors) show(e);
  if (failed) {
    show(report::SaveReportErrorText(*failed));
    return false;
  }
  return true;
}

}  // namespace df::ui
