// The "Control" panel: S.M.A.R.T. switches, self-tests with their progress poll, and the APM / AAM
// levels of the selected drive. Every command goes through the drive object's members.
#pragma once
#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <memory>

class clsDiskFacts;

namespace df::ui {

// An "on" / "off" pair of which one is pressed.
struct OnOffPair {
  QPushButton* on = nullptr;
  QPushButton* off = nullptr;
  bool state = false;  // "on" pressed
  void Set(bool pressedOn);
  void SetEnabled(bool enabled);
};

class ControlPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ControlPanel(QWidget* parent = nullptr);

  // While false (the controls are being set for a newly selected drive) every handler does nothing.
  bool UiReady = false;

  // The drive the commands go to; nullptr detaches the panel.
  void SetDrive(std::shared_ptr<clsDiskFacts> drive) { drive_ = std::move(drive); }
  // Hides both frames and empties the self-test list (a new drive is being selected).
  void Reset();
  // Prepares the frames for the selected drive; answers whether S.M.A.R.T. is available.
  bool Prepare();
  // The parts the information page sets: auto off-line and autosave states, the self-test list,
  // and whether the "Self-Tests" frame is shown.
  void SetFromInfoPage();
  // One tick of the self-test poll.
  void Timer_SelfTest();

  QGroupBox* SmartFrame() const { return frameSmart_; }
  QGroupBox* SelfTestFrame() const { return frameSelfTests_; }
  QGroupBox* ApmAamFrame() const { return frameApm_; }
  OnOffPair& SmartPair() { return smart_; }
  OnOffPair& AutoOfflinePair() { return autoOffline_; }
  OnOffPair& AutosavePair() { return autosave_; }
  OnOffPair& ApmPair() { return apm_; }
  OnOffPair& AamPair() { return aam_; }
  QComboBox* SelfTests() const { return cmbSelftests_; }
  QPushButton* SelfTestButton() const { return cmdSelfTest_; }
  QLabel* DurationLabel() const { return lblDuration_; }
  QLabel* StatusLabel() const { return lblStatus_; }
  QLabel* ResultLabel() const { return lblResult_; }
  QSlider* ApmSlider() const { return sldAPM_; }
  QSlider* AamSlider() const { return sldAAM_; }
  QLabel* ApmLabel() const { return lblAPM_[0]; }
  QLabel* AamLabel() const { return lblAPM_[1]; }
  QTimer* SelfTestTimer() { return &selfTestTimer_; }
  // NVMe drives: the Device Self-test frame (short or extended, stop), polled like the ATA one.
  QGroupBox* NvmeFrame() const { return frameNvme_; }
  QPushButton* NvmeButton() const { return cmdNvme_; }
  QLabel* NvmeStatusLabel() const { return lblNvmeStatus_; }
  void Timer_NvmeSelfTest();

 protected:
  void changeEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void ApplyTheme();
  void ArrangeFrames();
  void ApplyLevel(bool apm);
  void RefreshLevelLabels();
  void SelfTestChosen();
  void SelfTestClicked();
  void ReportFailure(const QString& what);
  void NvmeChosen();
  void NvmeClicked();

  std::shared_ptr<clsDiskFacts> drive_;
  QBoxLayout* frames_ = nullptr;
  QGroupBox* frameSmart_;
  QGroupBox* frameSelfTests_;
  QGroupBox* frameApm_;
  OnOffPair smart_, autoOffline_, autosave_, apm_, aam_;
  QComboBox* cmbSelftests_;
  QLabel* lblDuration_;
  QLabel* lblStatus_;
  QPushButton* cmdSelfTest_;
  QLabel* lblResult_;
  QLabel* lblApmCaption_;
  QLabel* lblAamCaption_;
  QSlider* sldAPM_;
  QSlider* sldAAM_;
  QLabel* lblAPM_[2];
  QTimer selfTestTimer_;
  QGroupBox* frameNvme_;
  QComboBox* cmbNvme_;
  QLabel* lblNvmeDuration_;
  QLabel* lblNvmeStatus_;
  QLabel* lblNvmeResult_;
  QPushButton* cmdNvme_;
  QTimer nvmeTimer_;
};

}  // namespace df::ui
