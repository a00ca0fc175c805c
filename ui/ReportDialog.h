// The report dialog (frmReport): the optional sections, the selected drive or all drives, then the
// save dialog, the report file and "Show Report?".
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "app/clsDiskFacts.h"
#include "online/UrlOpener.h"
#include "reports/Report.h"
#include "settings/ISettings.h"

namespace df::ui {

struct ReportDialogOptions {
  // Asks for the file (title, start folder, filter); empty: cancelled. Default: a save dialog.
  std::function<QString(const QString&, const QString&, const QString&)> askFile;
  // Shows an error text (no title of its own). Default: a message box.
  std::function<void(const QString&)> error;
  // Asks "Show Report?" (Yes, No, Cancel). Default: a message box.
  std::function<QMessageBox::StandardButton(const QString&, const QString&)> ask;
  // Opens the written file. Null: not opened.
  online::IUrlOpener* opener = nullptr;
  // The time written into the head; now when 0.
  std::time_t now = 0;
  // The clock the temperature history's times are counted back from (now when negative).
  double secondsSinceMidnight = -1;
};

class ReportDialog : public QDialog {
  Q_OBJECT
 public:
  // `current`: the drive "Selected Drive" reports; `all`: the catalogue in its order.
  ReportDialog(std::shared_ptr<clsDiskFacts> current, std::vector<std::shared_ptr<clsDiskFacts>> all,
               const ISettings& settings, ReportDialogOptions options = {}, QWidget* parent = nullptr);

  QCheckBox* Check(int index) const { return chkReport_[static_cast<std::size_t>(index)]; }
  QRadioButton* Option(int index) const { return index == 0 ? optSelected_ : optAll_; }
  QLabel* Count() const { return lblCount_; }
  QPushButton* OkButton() const { return cmdOk_; }
  QPushButton* CancelButton() const { return cmdCancel_; }
  report::Sections Sections() const;
  // What the last "OK" wrote ("" when nothing was written).
  const QString& WrittenFile() const { return written_; }

 public slots:
  void Ok();

 private:
  void CheckClicked();
  bool SaveReport(const QString& file);

  std::shared_ptr<clsDiskFacts> current_;
  std::vector<std::shared_ptr<clsDiskFacts>> all_;
  const ISettings& settings_;
  ReportDialogOptions options_;
  std::array<QCheckBox*, report::kSectionCount> chkReport_{};
  QRadioButton* optSelected_;
  QRadioButton* optAll_;
  QLabel* lblCount_;
  QPushButton* cmdOk_;
  QPushButton* cmdCancel_;
  QString written_;
};

}  // namespace df::ui
