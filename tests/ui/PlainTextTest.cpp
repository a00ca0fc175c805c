// Text from drives, the system and servers in the window: labels, message boxes, dialogs, captions and
// tips show it as it stands — no rich text, no links, no "&" mnemonics — and a hostile update server
// gets nothing but its parsed version into the message box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <memory>

#include "monitoring/TrayFace.h"
#include "online/LoopbackServer.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/AlertDialog.h"
#include "ui/BenchmarkPage.h"
#include "ui/ControlPanel.h"
#include "ui/MainWindow.h"
#include "ui/PartitionTasks.h"
#include "ui/PlainText.h"
#include "ui/ReportDialog.h"
#include "ui/TrayIcons.h"

using namespace df;
using namespace df::ui;

namespace {

const QString kHostile = QStringLiteral("<a href=\"http://evil.example\">E&vil</a> <b>disk</b>");

// Every label below `root` that would render its text as rich text; empty when none would.
QStringList RichLabels(QWidget* root) {
  QStringList rich;
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->textFormat() != Qt::PlainText) rich << l->objectName() + ": " + l->text();
  return rich;
}

// The text a tip shows: what the tool tip or notification renders.
QString ShownTip(const QString& tip) {
  QTextDocument doc;
  if (Qt::mightBeRichText(tip))
    doc.setHtml(tip);
  else
    doc.setPlainText(tip);
  return doc.toPlainText();
}

// Runs `inspect` on the modal dialog of type T once it is open (inside the dialog's own event loop),
// then closes it.
template <typename T>
void WhenModalOpens(std::function<void(T*)> inspect, bool* seen) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect, seen] {
    auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!box) return;
    *seen = true;
    inspect(box);
    box->reject();
    poll->deleteLater();
  });
  poll->start(20);
}

TEST(PlainText, HostileUpdateAnswerGivesAPlainMessageWithTheVersionOnly) {
  // A 1 MiB answer that begins with a version and goes on with links and styled text.
  QByteArray body = "999.1.2<a href=\"http://evil.example\">Download here</a>";
  while (body.size() < 1024 * 1024 - 4096) body += "<h1 style=\"color:red\">x</h1>";
  online::test::LoopbackServer server(
      [&](QTcpSocket* s, const QByteArray&, int) { online::test::Answer(s, "HTTP/1.0 200 OK\r\n\r\n" + body); });
  qunsetenv("http_proxy");
  MemorySettings settings;
  settings.Save("WebServer", server.Base().toStdString());
  std::string error;
  auto platform = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &error);
  ASSERT_TRUE(platform) << error;
  WindowOptions o;
  o.simulated = true;  // no message hook: the window's own message box
  MainWindow w(platform, settings, o);
  w.show();
  w.Start();

  bool seen = false;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  WhenModalOpens<QMessageBox>(
      [&](QMessageBox* box) {
        text = box->text();
        format = box->textFormat();
        icon = box->icon();
      },
      &seen);
  QAction* update = w.findChild<QAction*>(QStringLiteral("mnuUpdate"));
  ASSERT_TRUE(update && update->isEnabled());
  update->trigger();
  ASSERT_TRUE(online::test::RunUntil([&] { return seen; }));
  EXPECT_EQ(text, QStringLiteral("New Version (999.1.2) available"));
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(icon, QMessageBox::Information);
}

TEST(PlainText, LabelsOfPanelsAndDialogsShowTextAsItStands) {
  frmAlert alert(nullptr);
  alert.SetAlert(1, 61, kHostile.toStdString());
  EXPECT_TRUE(RichLabels(&alert).isEmpty()) << RichLabels(&alert).join("; ").toStdString();
  EXPECT_TRUE(alert.MessageText().contains(kHostile));

  ControlPanel control;
  EXPECT_TRUE(RichLabels(&control).isEmpty()) << RichLabels(&control).join("; ").toStdString();
  PartitionTasks tasks;
  EXPECT_TRUE(RichLabels(&tasks).isEmpty()) << RichLabels(&tasks).join("; ").toStdString();
  BenchmarkPage bench(nullptr);
  EXPECT_TRUE(RichLabels(&bench).isEmpty()) << RichLabels(&bench).join("; ").toStdString();

  const auto box = PlainMessageBox(nullptr, QMessageBox::Warning, QStringLiteral("Orlo DiskFacts"), kHostile);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), kHostile);

  // The prompt of the label dialog names a mount point, which may hold anything.
  bool seen = false;
  QStringList rich;
  WhenModalOpens<QInputDialog>([&](QInputDialog* d) { rich = RichLabels(d); }, &seen);
  AskPlainText(nullptr, QStringLiteral("Orlo DiskFacts"), QStringLiteral("Set Label for Partition ") + kHostile,
               QString());
  EXPECT_TRUE(seen);
  EXPECT_TRUE(rich.isEmpty()) << rich.join("; ").toStdString();
}

TEST(PlainText, CaptionsAndTipsKeepAmpersandsAndMarkup) {
  // "Selected Drive (...)" names the drive: its "&" is no mnemonic.
  auto drive = std::make_shared<clsDiskFacts>();
  drive->MutableRecord().Drive_ProductID = "R&D <b>Disk</b>";
  MemorySettings settings;
  ReportDialog dialog(drive, {drive}, settings);
  const QString caption = dialog.Option(0)->text();
  EXPECT_TRUE(QKeySequence::mnemonic(caption).isEmpty()) << caption.toStdString();
  EXPECT_TRUE(caption.contains(QStringLiteral("R&&D <b>Disk</b>"))) << caption.toStdString();

  EXPECT_EQ(NoMnemonic(QStringLiteral("C: (&Data & more)")), QStringLiteral("C: (&&Data && more)"));

  // The tray tip names the drive: shown as it is, whether or not it looks like markup.
  for (const QString& name : {QStringLiteral("WDC WD10EZEX: 36 \u00b0C"), kHostile + QStringLiteral(": 36 \u00b0C")})
    EXPECT_EQ(ShownTip(PlainToolTip(name)), name) << name.toStdString();
  TrayIcons tray{QIcon()};
  tray.SetCount(1);
  ASSERT_TRUE(tray.Update(1, monitoring::TrayFaceFor(36, 50), kHostile));
  EXPECT_EQ(ShownTip(tray.Icon(1)->toolTip()), kHostile);
}

}  // namespace
