/*
 * Builds the Control page's three frames (ATA S.M.A.R.T. switches with self-tests, APM/AAM levels,
 * NVMe self-test) and sends every button, slider and timer action to the shared clsDiskFacts held
 * in drive_. The handlers act only when UiReady is true and a drive is set, so Reset, SetDrive,
 * Prepare and SetFromInfoPage can fill the controls for a new drive without sending commands. An
 * on/off pair changes its pressed state only after the drive accepts the command; a refusal is
 * written to lblResult_ by ReportFailure. Two timers poll ATA and NVMe self-test progress and stop
 * themselves once the drive reports that no test is running.
 */
#include "ui/ControlPanel.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <functional>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/clsDiskFacts.h"
#include "smart/SmartCapabilities.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"

namespace df::ui {

namespace {

// The poll interval in milliseconds for both self-test timers.
constexpr int kSelfTestPollMs = 10000;

// Uppercase hex without a prefix, e.g. 254 gives "FE"; callers prepend "0x".
QString Hex(int v) { return QString::number(v, 16).toUpper(); }

// Puts the caption in column 0 and the buttons in columns 1 and 2. The buttons are checkable so
// the pressed one shows; their clicks are connected later by wire.
OnOffPair MakePair(QWidget* parent, QGridLayout* grid, int row, const QString& caption) {
  OnOffPair p;
  grid->addWidget(new QLabel(caption, parent), row, 0);
  p.on = new QPushButton(QStringLiteral("on"), parent);
  p.off = new QPushButton(QStringLiteral("off"), parent);
  p.on->setCheckable(true);
  p.off->setCheckable(true);
  grid->addWidget(p.on, row, 1);
  grid->addWidget(p.off, row, 2);
  return p;
}

}  // namespace

// Keeps state and the pressed look in step: exactly one of the two buttons is checked.
void OnOffPair::Set(bool pressedOn) {
  state = pressedOn;
  on->setChecked(state);
  off->setChecked(!state);
}

void OnOffPair::SetEnabled(bool enabled) {
  on->setEnabled(enabled);
  off->setEnabled(enabled);
}

ControlPanel::ControlPanel(QWidget* parent) : QWidget(parent) {
  // The frames scroll when the page is too small for them, rather than being squeezed into each other.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrControl"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* inner = new QWidget(scroll);
  // Kept in frames_ so that ArrangeFrames can switch between side by side and stacked.
  auto* top = new QBoxLayout(QBoxLayout::LeftToRight, inner);
  frames_ = top;

  frameSmart_ = new QGroupBox(QStringLiteral("S.M.A.R.T."), inner);
  auto* smartBox = new QVBoxLayout(frameSmart_);
  auto* grid = new QGridLayout;
  smart_ = MakePair(frameSmart_, grid, 0, QStringLiteral("S.M.A.R.T.:"));
  autoOffline_ = MakePair(frameSmart_, grid, 1, QStringLiteral("Auto offline Data collection:"));
  autosave_ = MakePair(frameSmart_, grid, 2, QStringLiteral("Attribute Autosave:"));
  grid->setColumnStretch(3, 1);
  smartBox->addLayout(grid);

  frameSelfTests_ = new QGroupBox(QStringLiteral("Self-Tests"), frameSmart_);
  auto* st = new QVBoxLayout(frameSelfTests_);
  cmbSelftests_ = new QComboBox(frameSelfTests_);
  lblDuration_ = new QLabel(QStringLiteral("Self-Test Estimated Duration: 0 min"), frameSelfTests_);
  lblStatus_ = new QLabel(QStringLiteral("Status:"), frameSelfTests_);
  cmdSelfTest_ = new QPushButton(QStringLiteral("Start"), frameSelfTests_);
  cmdSelfTest_->setEnabled(false);
  st->addWidget(cmbSelftests_);
  st->addWidget(lblDuration_);
  st->addWidget(lblStatus_);
  st->addWidget(cmdSelfTest_);
  smartBox->addWidget(frameSelfTests_);
  lblResult_ = new QLabel(frameSmart_);
  lblResult_->setWordWrap(true);
  smartBox->addWidget(lblResult_);
  smartBox->addStretch();

  frameApm_ = new QGroupBox(QStringLiteral("AAM + APM"), inner);
  auto* ag = new QGridLayout(frameApm_);
  lblApmCaption_ = new QLabel(frameApm_);
  lblAamCaption_ = new QLabel(frameApm_);
  lblApmCaption_->setText(QStringLiteral("APM\n(Advanced Power Managment)"));
  lblAamCaption_->setText(QStringLiteral("AAM\n(Automatic Acoustic Managment)"));
  ag->addWidget(lblApmCaption_, 0, 0);
  ag->addWidget(lblAamCaption_, 1, 0);
  // Same as MakePair but without a caption, because the APM and AAM captions are the two-line
  // labels already placed in column 0.
  auto pairAt = [&](int row) {
    OnOffPair p;
    p.on = new QPushButton(QStringLiteral("on"), frameApm_);
    p.off = new QPushButton(QStringLiteral("off"), frameApm_);
    p.on->setCheckable(true);
    p.off->setCheckable(true);
    ag->addWidget(p.on, row, 1);
    ag->addWidget(p.off, row, 2);
    return p;
  };
  apm_ = pairAt(0);
  aam_ = pairAt(1);
  sldAPM_ = new QSlider(Qt::Horizontal, frameApm_);
  // APM levels run 1 to 254 and AAM levels 128 to 254; ApplyLevel sends the slider value as it
  // stands.
  sldAPM_->setRange(1, 254);
  sldAAM_ = new QSlider(Qt::Horizontal, frameApm_);
  sldAAM_->setRange(128, 254);
  sldAAM_->setValue(128);
  sldAPM_->setMinimumWidth(140);
  sldAAM_->setMinimumWidth(140);
  ag->addWidget(sldAPM_, 0, 3);
  ag->addWidget(sldAAM_, 1, 3);
  lblAPM_[0] = new QLabel(QStringLiteral("n/a"), frameApm_);
  lblAPM_[1] = new QLabel(QStringLiteral("n/a"), frameApm_);
  ag->addWidget(lblAPM_[0], 0, 4);
  ag->addWidget(lblAPM_[1], 1, 4);
  ag->setRowStretch(2, 1);
  ag->setColumnStretch(3, 1);

  top->addWidget(frameSmart_, 1);
  top->addWidget(frameApm_, 1);

  // NVMe drives have none of the ATA switches above; their Device Self-test has a frame of its own.
  frameNvme_ = new QGroupBox(QStringLiteral("NVMe Self-Test"), inner);
  auto* nv = new QVBoxLayout(frameNvme_);
  cmbNvme_ = new QComboBox(frameNvme_);
  // The item data, 1 or 2, is the code passed to NvmeSelfTestTime and NvmeSelfTest.
  cmbNvme_->addItem(QStringLiteral("Short Self-Test"), 1);
  cmbNvme_->addItem(QStringLiteral("Extended Self-Test"), 2);
  lblNvmeDuration_ = new QLabel(frameNvme_);
  lblNvmeStatus_ = new QLabel(QStringLiteral("Status:"), frameNvme_);
  lblNvmeStatus_->setWordWrap(true);
  cmdNvme_ = new QPushButton(QStringLiteral("Start"), frameNvme_);
  lblNvmeResult_ = new QLabel(frameNvme_);
  lblNvmeResult_->setWordWrap(true);
  for (QWidget* w : std::initializer_list<QWidget*>{cmbNvme_, lblNvmeDuration_, lblNvmeStatus_, cmdNvme_, lblNvmeResult_})
    nv->addWidget(w);
  nv->addStretch(1);
  top->addWidget(frameNvme_, 1);
  top->setAlignment(Qt::AlignTop);
  scroll->setWidget(inner);
  // Every frame starts hidden; Prepare shows only the frames the selected drive supports.
  frameNvme_->hide();
  frameSmart_->hide();
  frameApm_->hide();
  ApplyTheme();

  using Send = std::function<bool(clsDiskFacts&, bool)>;
  // Connects both buttons of a pair. send issues the drive command, what names it in a failure
  // message, and slider marks the APM/AAM pairs, whose sliders follow the switch.
  auto wire = [this](OnOffPair* p, Send send, QString what, bool slider) {
    for (const bool state : {true, false}) {
      QPushButton* b = state ? p->on : p->off;
      connect(b, &QPushButton::clicked, this, [this, p, send, what, state, slider] {
        p->Set(p->state);  // the click toggled the button; the drive's answer decides
        // A click while not ready, or on the button that is already pressed, sends nothing.
        if (!UiReady || !drive_ || p->state == state) return;
        if (!send(*drive_, state)) {
          // The pair keeps its previous state, and the message reads e.g. "APM off failed: "
          // followed by the reason.
          ReportFailure(what + (state ? QStringLiteral(" on") : QStringLiteral(" off")));
          return;
        }
        lblResult_->clear();
        p->Set(state);
        // A level slider is usable only while its feature is on, and the labels are re-read so
        // they show the level the drive now reports.
        if (slider) {
          (p == &apm_ ? sldAPM_ : sldAAM_)->setEnabled(state);
          RefreshLevelLabels();
        }
      });
    }
  };
  wire(&smart_, [](clsDiskFacts& d, bool on) { return d.Control_SMART(on); }, QStringLiteral("S.M.A.R.T."), false);
  wire(&autoOffline_, [](clsDiskFacts& d, bool on) { return d.Control_AutoOffline(on); },
       QStringLiteral("Automatic off-line data collection"), false);
  wire(&autosave_, [](clsDiskFacts& d, bool on) { return d.Control_Autosave(on); },
       QStringLiteral("Attribute autosave"), false);
  // The switch passes level 0; a real level is sent separately through ApplyLevel.
  wire(&apm_, [](clsDiskFacts& d, bool on) { return d.Control_APM(on, 0); }, QStringLiteral("APM"), true);
  wire(&aam_, [](clsDiskFacts& d, bool on) { return d.Control_AAM(on, 0); }, QStringLiteral("AAM"), true);

  for (QSlider* s : {sldAPM_, sldAAM_}) {
    const bool apm = s == sldAPM_;
    // During a drag only the release sends a level; valueChanged covers keyboard and page steps,
    // and skips values while the handle is held down.
    connect(s, &QSlider::sliderReleased, this, [this, apm] { ApplyLevel(apm); });
    connect(s, &QSlider::valueChanged, this, [this, s, apm] {
      if (!s->isSliderDown()) ApplyLevel(apm);
    });
  }
  connect(cmbSelftests_, &QComboBox::currentIndexChanged, this, [this] { SelfTestChosen(); });
  connect(cmdSelfTest_, &QPushButton::clicked, this, [this] { SelfTestClicked(); });
  // Both timers repeat until a poll stops them.
  selfTestTimer_.setInterval(kSelfTestPollMs);
  connect(&selfTestTimer_, &QTimer::timeout, this, [this] { Timer_SelfTest(); });
  connect(cmbNvme_, &QComboBox::currentIndexChanged, this, [this] { NvmeChosen(); });
  connect(cmdNvme_, &QPushButton::clicked, this, [this] { NvmeClicked(); });
  nvmeTimer_.setInterval(kSelfTestPollMs);
  connect(&nvmeTimer_, &QTimer::timeout, this, [this] { Timer_NvmeSelfTest(); });
  MakeLabelsPlain(this);  // durations, statuses and reasons come from the drive and the system
}

void ControlPanel::ApplyTheme() {
  const Theme theme = Theme::Of(palette());
  const QString style = QStringLiteral("QPushButton:checked { background-color: %1; border: 1px solid %2; }")
                            .arg(theme.Fill(QColor(150, 200, 255)).name(), theme.Ink(QColor(0, 0, 128)).name());
  // An unchanged sheet is not set again, since ApplyTheme runs on every palette change.
  if (styleSheet() != style) setStyleSheet(style);
  for (QLabel* l : {lblResult_, lblNvmeResult_}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, theme.Ink(QColor(160, 0, 0)));
    l->setPalette(p);
  }
}

void ControlPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ArrangeFrames();
}

void ControlPanel::ArrangeFrames() {
  // Side by side where they fit, else one below the other (the panel then scrolls down, not sideways).
  int needed = 0;
  int shown = 0;
  for (QWidget* f : {static_cast<QWidget*>(frameSmart_), static_cast<QWidget*>(frameApm_),
                     static_cast<QWidget*>(frameNvme_)})
    if (!f->isHidden()) {
      needed += f->minimumSizeHint().width();
      ++shown;
    }
  // Adds 12 pixels per gap, including both ends, e.g. two shown frames of 300 and 250 need 550 +
  // 36 = 586.
  needed += (shown + 1) * 12;
  const auto direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (frames_->direction() != direction) frames_->setDirection(direction);
}

void ControlPanel::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) ApplyTheme();
}

void ControlPanel::NvmeChosen() {
  if (!drive_) return;
  const auto code = static_cast<std::uint8_t>(cmbNvme_->currentData().toInt());
  lblNvmeDuration_->setText(QStringLiteral("Self-Test Estimated Duration: ") +
                            QString::fromStdString(drive_->NvmeSelfTestTime(code)));
}

void ControlPanel::NvmeClicked() {
  if (!UiReady || !drive_) return;
  lblNvmeResult_->clear();
  // The button caption holds the state: "Stop" means a test is running.
  const bool start = cmdNvme_->text() != QStringLiteral("Stop");
  const auto code = start ? static_cast<std::uint8_t>(cmbNvme_->currentData().toInt()) : nvme::kSelfTestAbort;
  if (!drive_->NvmeSelfTest(code)) {
    const std::string& why = drive_->LastError();
    lblNvmeResult_->setText((start ? QStringLiteral("Self-test failed: ") : QStringLiteral("Stop failed: ")) +
                            QString::fromStdString(why.empty() ? "the drive did not accept the command" : why));
    return;
  }
  cmdNvme_->setText(start ? QStringLiteral("Stop") : QStringLiteral("Start"));
  if (start) nvmeTimer_.start();
  // Polls at once so the status and button show the new state without waiting a full interval.
  Timer_NvmeSelfTest();
}

void ControlPanel::Timer_NvmeSelfTest() {
  if (!drive_) return;
  std::string why;
  const auto log = drive_->NvmeSelfTestLog(&why);
  // With the log unreadable the state is unknown, so polling ends and the button returns to
  // "Start".
  if (!log) {
    lblNvmeStatus_->setText(QStringLiteral("Status: could not be read (") + QString::fromStdString(why) + ")");
    nvmeTimer_.stop();
    cmdNvme_->setText(QStringLiteral("Start"));
    return;
  }
  QString text = QStringLiteral("Status: ") + QString::fromStdString(nvme::SelfTestStatusText(*log));
  // A current operation of 0 means no test is running; only then is the first entry of the results
  // shown as the last test.
  if (log->currentOperation == 0 && !log->results.empty()) {
    const auto& r = log->results.front();
    text += QStringLiteral("\nLast: ") + QString::fromLatin1(nvme::SelfTestCodeText(r.code)) + QStringLiteral(", ") +
            QString::fromLatin1(nvme::SelfTestResultText(r.result)) +
            QStringLiteral(" (at %1 power-on hours)").arg(static_cast<qulonglong>(r.powerOnHours));
  }
  lblNvmeStatus_->setText(text);
  const bool running = log->currentOperation != 0;
  cmdNvme_->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
  // Also starts polling when a test is found running that this panel did not start, e.g. on the
  // poll Prepare makes.
  if (!running) nvmeTimer_.stop();
  else if (!nvmeTimer_.isActive()) nvmeTimer_.start();
}

void ControlPanel::ReportFailure(const QString& what) {
  // The system's error text is preferred, then the drive object's own error, then a fixed
  // sentence.
  QString reason = drive_ ? QString::fromStdString(drive_->LastSystemError()) : QString();
  if (reason.isEmpty() && drive_) reason = QString::fromStdString(drive_->LastError());
  if (reason.isEmpty()) reason = QStringLiteral("the drive did not accept the command");
  lblResult_->setText(what + QStringLiteral(" failed: ") + reason);
}

void ControlPanel::Reset() {
  // A self-test poll belongs to the drive that was selected; the new drive starts with a fresh frame.
  selfTestTimer_.stop();
  cmdSelfTest_->setText(QStringLiteral("Start"));
  lblStatus_->setText(QStringLiteral("Status:"));
  frameSmart_->hide();
  frameApm_->hide();
  cmbSelftests_->clear();
  lblResult_->clear();
  nvmeTimer_.stop();
  cmdNvme_->setText(QStringLiteral("Start"));
  lblNvmeStatus_->setText(QStringLiteral("Status:"));
  lblNvmeResult_->clear();
  frameNvme_->hide();
}

bool ControlPanel::Prepare() {
  if (!drive_) return false;
  auto& d = *drive_;
  // The answer is the drive's S.M.A.R.T. availability, even for an NVMe drive whose frame stays
  // hidden.
  const bool smartOk = d.SMART_Available();
  // The switches and self-tests here are ATA commands: an NVMe drive has none of them.
  if (smartOk && !d.IsNvme()) {
    smart_.Set(d.SMART_Enabled());
    frameSmart_->show();
  }
  // Each pair is usable only when its feature exists, and each slider only while its feature is
  // on.
  apm_.SetEnabled(d.APM_Available());
  sldAPM_->setEnabled(d.APM_Enabled());
  apm_.Set(d.APM_Enabled());
  aam_.SetEnabled(d.AAM_Available());
  sldAAM_->setEnabled(d.AAM_Enabled());
  aam_.Set(d.AAM_Enabled());
  RefreshLevelLabels();
  frameApm_->setVisible(d.APM_Available() || d.AAM_Available());
  // The NVMe frame appears only when the drive gives no refusal text for a short self-test.
  const bool nvmeTests = d.IsNvme() && d.NvmeSelfTestRefusal(nvme::kSelfTestShort).empty();
  frameNvme_->setVisible(nvmeTests);
  // Runs after the visibility changes, because hidden frames add nothing to the width needed.
  ArrangeFrames();
  if (nvmeTests) {
    NvmeChosen();
    Timer_NvmeSelfTest();  // the state the drive is in now: a test found running can be stopped here
  }
  return smartOk;
}

void ControlPanel::RefreshLevelLabels() {
  if (!drive_) return;
  auto& d = *drive_;
  if (d.APM_Available()) {
    lblAPM_[0]->setText(QStringLiteral("Current: 0x") + Hex(d.APM_Value()) + QStringLiteral("\nRecommended: 0x") +
                        Hex(d.APM_RecommendedValue()));
    // Blocks valueChanged, which would otherwise run ApplyLevel and send the value straight back
    // to the drive. A reported value outside the slider's range is clamped on the slider, while
    // the label shows the real value.
    const QSignalBlocker block(sldAPM_);
    sldAPM_->setValue(d.APM_Value());
  } else {
    lblAPM_[0]->setText(QStringLiteral("n/a"));
  }
  if (d.AAM_Available()) {
    lblAPM_[1]->setText(QStringLiteral("Current: 0x") + Hex(d.AAM_Value()) + QStringLiteral("\nRecommended: 0x") +
                        Hex(d.AAM_RecommendedValue()));
    const QSignalBlocker block(sldAAM_);
    sldAAM_->setValue(d.AAM_Value());
  } else {
    lblAPM_[1]->setText(QStringLiteral("n/a"));
  }
}

void ControlPanel::SetFromInfoPage() {
  if (!drive_) return;
  auto& d = *drive_;
  // These states come from IDENTIFY and S.M.A.R.T. data, so they are set only when both are
  // available.
  if (d.IDENTIFY_IS_OK() && d.SMART_Available()) {
    autoOffline_.Set(d.SMART_SC_AutoOfflineStatus());
    autosave_.SetEnabled(d.SMART_SC_AutoSaveTimer());
    autosave_.Set(d.SMART_SC_SaveData());
    // The list is filled only when test 16 is available; otherwise it keeps its contents, which
    // Reset empties.
    if (d.SMART_TESTS_Available(16)) {
      // Blocking stops SelfTestChosen firing for each added item; it runs once below.
      const QSignalBlocker block(cmbSelftests_);
      cmbSelftests_->clear();
      cmbSelftests_->addItem(QStringLiteral("Self-Test"), 16);
      cmbSelftests_->addItem(QStringLiteral("Extended Self-Test"), 17);
      cmbSelftests_->setCurrentIndex(0);
    }
    SelfTestChosen();
  }
  // The frame is hidden for an SSD, whatever list was built.
  frameSelfTests_->setVisible(!d.Drive_IsSSD());
}

void ControlPanel::ApplyLevel(bool apm) {
  if (!UiReady || !drive_) return;
  QSlider* s = apm ? sldAPM_ : sldAAM_;
  // Sending a level also switches the feature on.
  const bool ok = apm ? drive_->Control_APM(true, s->value()) : drive_->Control_AAM(true, s->value());
  if (!ok) ReportFailure(apm ? QStringLiteral("APM level") : QStringLiteral("AAM level"));
  else lblResult_->clear();
  RefreshLevelLabels();
}

void ControlPanel::SelfTestChosen() {
  if (!drive_) return;
  const int code = cmbSelftests_->currentData().toInt();
  lblDuration_->setText(QString::fromStdString(drive_->SMART_TESTS_Time(code)));
  // Only codes 16 and 17 can be started; an empty list gives no data, hence 0, and a disabled
  // button.
  cmdSelfTest_->setEnabled(code == 16 || code == 17);
}

void ControlPanel::SelfTestClicked() {
  if (!UiReady || !drive_) return;
  const int code = cmbSelftests_->currentData().toInt();
  if (cmdSelfTest_->text() != QStringLiteral("Stop")) {
    lblDuration_->setText(QString::fromStdString(drive_->SMART_TESTS_Time(code)));
    if (code != 16 && code != 17) {
      cmdSelfTest_->setEnabled(false);
      return;
    }
    if (drive_->SMART_TESTS_DoTest(code)) {
      lblResult_->clear();
      cmdSelfTest_->setText(QStringLiteral("Stop"));
      lblStatus_->setText(QStringLiteral("Status: 0%, Self-test routine in progress"));
      // A running timer is not restarted, so its interval is not reset.
      if (!selfTestTimer_.isActive()) selfTestTimer_.start();
    } else {
      ReportFailure(QStringLiteral("Starting the self-test"));
    }
  } else {
    // Code 127 aborts the test. The timer keeps running until a poll shows no test in progress.
    if (drive_->SMART_TESTS_DoTest(127)) {
      lblResult_->clear();
      cmdSelfTest_->setText(QStringLiteral("Start"));
    } else {
      ReportFailure(QStringLiteral("Aborting the self-test"));
    }
  }
}

void ControlPanel::Timer_SelfTest() {
  if (!drive_) {
    selfTestTimer_.stop();
    return;
  }
  const int s = drive_->SMART_TESTS_Percent();
  // The low nibble counts remaining tenths, e.g. 0xF3 gives r 3 and 70%; 0 reads as 100%.
  const int r = s & 0x0F;
  const int percent = r != 0 ? 100 - 10 * r : 100;
  lblStatus_->setText(QStringLiteral("Status: ") + QString::number(percent) + QStringLiteral("%, ") +
                      QString::fromStdString(smartcaps::SelfTestStatusText(static_cast<std::uint8_t>(s))));
  // A high nibble of 15 is taken as a test still running; any other value ends the poll and resets
  // the button.
  if ((s >> 4) != 15) {
    selfTestTimer_.stop();
    cmdSelfTest_->setText(QStringLiteral("Start"));
  }
}

}  // namespace df::ui
