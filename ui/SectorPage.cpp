/*
 * Shows one sector of the chosen drive as a hex dump on the shared page canvas and steers it from
 * a navigation strip. Show is the single entry point: the back and forward buttons, the sector box
 * and each Goto menu entry call it; it stores the sector, builds a sectorview::SectorDump, draws
 * it with Draw and emits Shown. SetDrive swaps the drive and rebuilds the Goto menu from that
 * drive's partition list. Saving reads the sector first and only then asks for a file through
 * askFile_; every failure and exception is passed to message_ rather than thrown. The strip is
 * created hidden.
 */
#include "ui/SectorPage.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <algorithm>
#include <QToolTip>

#include "app/clsDiskFacts.h"
#include "ui/PageCanvas.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"

namespace df::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The same text serves as the box's tooltip while refused and as the pop-up tip Refuse shows at
// once.
constexpr const char* kRefusal = "Not a sector number: type a whole number (0 is the first sector).";

}  // namespace

// The canvas is the QObject parent, so the page is deleted with it; the strip's widgets belong to
// stripParent instead.
SectorPage::SectorPage(PageCanvas* canvas, QWidget* stripParent, AskFile askFile, Message message)
    : QObject(canvas), canvas_(canvas), askFile_(std::move(askFile)), message_(std::move(message)) {
  strip_ = new QWidget(stripParent);
  strip_->setObjectName(QStringLiteral("picSB"));
  auto* row = new QHBoxLayout(strip_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  back_ = new QPushButton(QStringLiteral("<"), strip_);
  back_->setObjectName(QStringLiteral("cmdSB0"));
  txtSB_ = new QLineEdit(QStringLiteral("0"), strip_);
  txtSB_->setObjectName(QStringLiteral("txtSB"));
  txtSB_->setAlignment(Qt::AlignCenter);
  // Wide enough for 13 digits plus 12 pixels of padding, and never narrower than 110 pixels.
  txtSB_->setFixedWidth(std::max(110, txtSB_->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")) + 12));
  forward_ = new QPushButton(QStringLiteral(">"), strip_);
  forward_->setObjectName(QStringLiteral("cmdSB1"));
  for (auto* b : {back_, forward_}) b->setFixedWidth(std::max(28, b->fontMetrics().horizontalAdvance(QStringLiteral(">")) + 16));
  save_ = new QPushButton(QStringLiteral("Save"), strip_);
  save_->setObjectName(QStringLiteral("cmdSaveSector"));
  save_->setToolTip(QStringLiteral("Save this sector to a .bin file"));
  saveMbr_ = new QPushButton(QStringLiteral("Save MBR"), strip_);
  saveMbr_->setObjectName(QStringLiteral("cmdSaveMBR"));
  goto_ = new QToolButton(strip_);
  goto_->setText(QStringLiteral("Goto"));
  // InstantPopup opens the menu on any click, since the Goto button has no action of its own.
  goto_->setPopupMode(QToolButton::InstantPopup);
  menu_ = new QMenu(QStringLiteral("SectorBrowser"), strip_);
  menu_->setObjectName(QStringLiteral("SectorBrowser"));
  goto_->setMenu(menu_);
  for (QWidget* w : {static_cast<QWidget*>(back_), static_cast<QWidget*>(txtSB_), static_cast<QWidget*>(forward_),
                     static_cast<QWidget*>(save_), static_cast<QWidget*>(saveMbr_), static_cast<QWidget*>(goto_)})
    row->addWidget(w);
  strip_->hide();

  // sectorview::Back and Forward work out the neighbouring sector from sector_; Show then redraws
  // and updates the box.
  connect(back_, &QPushButton::clicked, this, [this] { Show(sectorview::Back(sector_)); });
  connect(forward_, &QPushButton::clicked, this, [this] { Show(sectorview::Forward(sector_)); });
  connect(txtSB_, &QLineEdit::returnPressed, this, [this] {
    // Text that is not a whole number changes nothing, and the box says so.
    if (auto s = sectorview::Typed(txtSB_->text().toStdString()))
      Show(*s);
    else
      Refuse();
  });
  // Any edit clears the red state at once; SetRefused returns early when the box was not refused.
  connect(txtSB_, &QLineEdit::textEdited, this, [this] { SetRefused(false); });
  connect(save_, &QPushButton::clicked, this, &SectorPage::SaveSector);
  connect(saveMbr_, &QPushButton::clicked, this, &SectorPage::SaveMbr);
  // Built once without a drive, so "Goto MBR" exists before SetDrive is ever called.
  RebuildMenu();
}

void SectorPage::SetRefused(bool refused) {
  // The early return keeps the style sheet and tooltip from being reapplied when nothing changes.
  if (refused_ == refused) return;
  refused_ = refused;
  if (refused) {
    const Theme theme = Theme::Of(txtSB_->palette());
    // The light red fill and the text colour pass through a Theme taken from the box's own
    // palette.
    txtSB_->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; }")
                              .arg(theme.Fill(QColor(255, 200, 200)).name(), theme.Text().name()));
    txtSB_->setToolTip(QString::fromLatin1(kRefusal));
  } else {
    txtSB_->setStyleSheet(QString());
    txtSB_->setToolTip(QString());
  }
}

void SectorPage::Refuse() {
  SetRefused(true);
  // The tip appears just under the box's lower-left corner.
  QToolTip::showText(txtSB_->mapToGlobal(QPoint(0, txtSB_->height())), QString::fromLatin1(kRefusal), txtSB_);
}

void SectorPage::SetDrive(std::shared_ptr<clsDiskFacts> drive) {
  drive_ = std::move(drive);
  RebuildMenu();
}

void SectorPage::RebuildMenu() {
  // Clearing drops the old actions together with the sector numbers their lambdas captured.
  menu_->clear();
  menu_->addAction(QString::fromLatin1(sectorview::kGotoMbr), this, [this] { Show(0); });
  QMenu* sub = menu_->addMenu(QString::fromLatin1(sectorview::kGotoPartition));
  // Without a drive this returns before the enabled state is set, leaving the empty submenu as it
  // was created.
  if (!drive_) return;
  for (const auto& e : sectorview::PartitionMenu(*drive_)) {
    if (e.kind == sectorview::MenuEntry::Kind::Separator) {
      sub->addSeparator();
      continue;
    }
    // The sector is copied into the lambda, so each entry keeps its own target after the loop
    // moves on.
    const std::uint64_t s = e.sector;
    sub->addAction(NoMnemonic(Q(e.caption)), this, [this, s] { Show(s); });
  }
  // The submenu is greyed when the drive yields no entries at all.
  sub->setEnabled(!sub->actions().isEmpty());
}

void SectorPage::Show(std::uint64_t sector) {
  SetRefused(false);
  sector_ = sector;
  // The box is rewritten even when the sector came from a button or the menu, so it always shows
  // the sector on display.
  txtSB_->setText(QString::number(sector_));
  try {
    dump_ = drive_ ? sectorview::Build(*drive_, sector_) : sectorview::SectorDump{};
    // With no drive the empty dump carries this message, which Draw prints under the header
    // instead of a dump.
    if (!drive_) dump_->message = "No drive is selected.";
    Draw();
  } catch (const std::exception& e) {
    // The page is closed so the canvas is not left in the middle of a page before the error text
    // is shown.
    canvas_->EndPage();
    message_(Q(fmt::format("Error 5 ({}) in procedure MBR_Click of Formular frmMain", e.what())));
  }
  // Shown is emitted even after an error, so the window still counts the sector view as its
  // current page.
  emit Shown();
}

void SectorPage::Draw() {
  canvas_->BeginPage(sectorview::kPageWidth);
  const int rh = canvas_->RowHeight();
  const QColor headerText(sectorview::kHeaderText.r, sectorview::kHeaderText.g, sectorview::kHeaderText.b);
  canvas_->FillRect(QRect(0, canvas_->PageY(), sectorview::kPageWidth, rh),
                    QColor(sectorview::kHeaderBackground.r, sectorview::kHeaderBackground.g,
                           sectorview::kHeaderBackground.b));
  const auto header = sectorview::HeaderCells();
  int x = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    // The first header cell takes the offset width, the last the character width, and all between
    // take the hex width; with 18 cells, cell 0 is offset, 1 to 16 hex and 17 characters.
    const int w = i == 0 ? sectorview::kOffsetWidth
                         : (i + 1 == header.size() ? sectorview::kCharsWidth : sectorview::kHexWidth);
    canvas_->DrawCell(x, w, Q(header[i]), true, false, headerText, false, true);
  }
  if (dump_ && dump_->read) {
    for (const auto& line : dump_->lines) {
      canvas_->NextRow();
      x = 0;
      canvas_->DrawCell(x, sectorview::kOffsetWidth, Q(line.offset), true, false);
      for (const auto& h : line.hex) canvas_->DrawCell(x, sectorview::kHexWidth, Q(h), true, false);
      canvas_->DrawCell(x, sectorview::kCharsWidth, QString::fromUtf8(line.chars.c_str()), true, false);
    }
  } else if (dump_) {
    // Only the header line; the reason below it instead of a dump.
    canvas_->NextRow();
    x = 0;
    canvas_->DrawCell(x, sectorview::kPageWidth, Q(dump_->message), false, false, QColor(160, 0, 0));
  }
  // One more row is advanced after the content before the page is closed.
  canvas_->NextRow();
  canvas_->EndPage();
}

// The procedure name only goes into the error text if an exception is thrown.
void SectorPage::SaveSector() { Save(sector_, "cmdSaveSector_Click"); }

void SectorPage::SaveMbr() { Save(0, "cmdSaveMBR_Click"); }

void SectorPage::Save(std::uint64_t sector, const char* procedure) {
  // Without a drive nothing happens and no message is shown.
  if (!drive_) return;
  try {
    // The sector is read first: a sector that cannot be read is not offered for saving.
    std::vector<std::uint8_t> bytes;
    if (!drive_->Drive_ReadSector(sector, bytes)) {
      message_(QStringLiteral("Sector %1 could not be read; nothing was saved.").arg(sector));
      return;
    }
    const QString chosen = askFile_(QStringLiteral("Enter Filename ..."), QStringLiteral("*.bin"));
    if (chosen.isEmpty()) return;
    const std::string path = sectorview::BinFileName(chosen.toStdString());
    // WriteFile answers an empty string on success and otherwise the reason, which is shown after
    // a fixed prefix.
    const std::string why = sectorview::WriteFile(path, bytes);
    if (!why.empty()) message_(QStringLiteral("The sector was not saved: ") + Q(why));
  } catch (const std::exception& e) {
    message_(Q(fmt::format("Error 5 ({}) in procedure {} of Formular frmMain", e.what(), procedure)));
  }
}

}  // namespace df::ui
