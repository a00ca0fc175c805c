// The pages drawn on the canvas (information, partition, S.M.A.R.T., logs), drawing them again at
// another width, and keeping what is shown while the drive list is built anew.
#include <fmt/format.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <algorithm>

#include "drives/DebugLog.h"
#include "settings/SettingsKeys.h"
#include "smart/AttributePage.h"
#include "smart/NvmeLogPages.h"
#include "ui/MainWindow.h"
#include "ui/NvmeHealthView.h"
#include "ui/PlainText.h"
#include "ui/WindowMonitor.h"

namespace df::ui {

namespace {

// The title of the label prompt and of the message shown when a label could not be changed.
constexpr const char* kTitle = "Orlo DiskFacts";
// The information and partition pages are as wide as the area, and no narrower than this.
constexpr int kLeastPageWidth = 600;

// Converts the models' std::string text for Qt; QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Two overloads, one for the colour type of the information models and one for the log page
// models.
QColor ToQ(const Rgb& c) { return QColor(c.r, c.g, c.b); }
QColor ToQ(const logpage::Rgb& c) { return QColor(c.r, c.g, c.b); }

}  // namespace

// Without a current drive nothing changes, not even the page kind.
void MainWindow::ShowInfo() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  // The page kind is set before the model is built, so even a failed build leaves the window on
  // the information page.
  SetPageKind(PageKind::Info);
  // Only one of the two width-dependent models is kept, so RedrawForWidth draws the information
  // page and not a stale partition page.
  partitionModel_.reset();
  try {
    infoModel_ = infopage::Build(*drive, trimOsSupport_, hideSerial_);
  } catch (const std::exception& e) {
    infoModel_.reset();
    // On failure an empty page at least 600 px wide replaces whatever the canvas showed, and the
    // control panel and drawing steps are skipped.
    area_->Canvas()->BeginPage(std::max(area_->ViewWidth(), kLeastPageWidth));
    area_->Canvas()->EndPage();
    Message(Q(fmt::format("Error 5 ({}) in procedure ShowInfo in line 2 of Formular frmMain", e.what())));
    return;
  }
  control_->SetFromInfoPage();
  DrawInfoPage();
}

// Draws from the stored model only, so RedrawForWidth can call it again at a new width without
// reading the drive.
void MainWindow::DrawInfoPage() {
  if (!infoModel_) return;
  PageCanvas* c = area_->Canvas();
  // Example: an area 450 px wide draws a 600 px page that scrolls sideways; an area 900 px wide
  // draws a 900 px page.
  const int width = std::max(area_->ViewWidth(), kLeastPageWidth);
  int line = 2;
  try {
    // Section titles are left out, so the caption column is as wide as the widest row caption and
    // not the widest section title.
    QStringList captions;
    for (const auto& row : infoModel_->rows)
      if (!row.section) captions << Q(row.caption);
    // Buttons of the previous page are removed before this page places its own.
    c->HideButtons();
    c->SetCaptionWidth(c->CaptionWidthFor(captions, width));
    c->BeginPage(width);
    // A gap goes only between sections, never above the first row.
    bool first = true;
    for (const auto& row : infoModel_->rows) {
      ++line;
      if (row.section) {
        if (!first) c->SectionGap();
        c->DrawSectionTitle(Q(row.caption));
      } else {
        // Web rows use button 2 with the caption "Web"; any other button uses its enum value as
        // index and the caption "search". The button is placed before its row is drawn.
        if (row.button == infopage::Button::Web)
          c->PlaceButton(2, QStringLiteral("Web"), true);
        else if (row.button != infopage::Button::None)
          c->PlaceButton(static_cast<int>(row.button), QStringLiteral("search"), true);
        // The y where the serial row begins, taken before the row is drawn; ChangeSerial redraws
        // only that row from it.
        if (row.serial) serialRowY_ = c->PageY();
        c->DrawInfoRow(Q(row.caption), Q(row.value), true, row.colour ? ToQ(*row.colour) : QColor(), row.italic);
      }
      first = false;
    }
    c->EndPage();
    // Set only when the page is drawn in full, so RedrawForWidth compares later widths against the
    // last page that was completed.
    drawnWidth_ = width;
  } catch (const std::exception& e) {
    // The page begun above is still ended, so the canvas is not left open after a failing row.
    c->EndPage();
    Message(Q(fmt::format("Error 5 ({}) in procedure ShowInfo in line {} of Formular frmMain", e.what(), line)));
  }
}

// The same steps as ShowInfo for the selected partition: the page kind first, then the information
// model is dropped, then the build.
void MainWindow::ShowPartitionInfo() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  SetPageKind(PageKind::Partition);
  infoModel_.reset();
  try {
    partitionModel_ = BuildPartitionPage(*drive, selectedPartition_, hideSerial_);
  } catch (const std::exception& e) {
    partitionModel_.reset();
    area_->Canvas()->BeginPage(std::max(area_->ViewWidth(), kLeastPageWidth));
    area_->Canvas()->EndPage();
    Message(Q(fmt::format("Error 5 ({}) in procedure ShowPartitionInfo in line 2 of Formular frmMain", e.what())));
    return;
  }
  // A non-empty caption from the model renames and shows the MFT tool button. An empty one leaves
  // that button as it was.
  if (!partitionModel_->sixCaption.empty()) {
    cmdTool_[kToolMft]->setText(Q(partitionModel_->sixCaption));
    cmdTool_[kToolMft]->show();
  }
  DrawPartitionPage();
}

void MainWindow::DrawPartitionPage() {
  if (!partitionModel_) return;
  PageCanvas* c = area_->Canvas();
  const int width = std::max(area_->ViewWidth(), kLeastPageWidth);
  int line = 2;
  try {
    QStringList captions;
    for (const auto& row : partitionModel_->rows)
      if (row.kind == PageRow::Kind::Row) captions << Q(row.caption);
    c->HideButtons();
    c->SetCaptionWidth(c->CaptionWidthFor(captions, width));
    c->BeginPage(width);
    for (const auto& row : partitionModel_->rows) {
      ++line;
      // Unlike the information page, gaps come as their own rows in the model rather than before
      // each section.
      if (row.kind == PageRow::Kind::Section) {
        c->DrawSectionTitle(Q(row.caption));
      } else if (row.kind == PageRow::Kind::Gap) {
        c->SectionGap();
      } else {
        // The "change" button sits at the right end of the label row.
        if (row.caption == "Partition Label" && partitionModel_->changeButton)
          c->PlaceButton(0, QStringLiteral("change"), true);
        c->DrawInfoRow(Q(row.caption), Q(row.value), row.framed);
      }
    }
    c->EndPage();
    drawnWidth_ = width;
  } catch (const std::exception& e) {
    c->EndPage();
    Message(Q(fmt::format("Error 5 ({}) in procedure ShowPartitionInfo in line {} of Formular frmMain", e.what(),
                          line)));
  }
}

// Only the information and partition pages depend on the area's width; every other page keeps its
// own width.
void MainWindow::RedrawForWidth() {
  if (page_ != PageKind::Info && page_ != PageKind::Partition) return;
  // A hidden area is skipped, except when nothing was drawn yet (drawnWidth_ 0).
  if (!area_->isVisible() && drawnWidth_ != 0) return;
  const int width = std::max(area_->ViewWidth(), kLeastPageWidth);
  // Both widths are at least 600, so an area that grows from 450 to 550 px draws nothing again;
  // one that grows from 700 to 800 px does.
  if (width == drawnWidth_) return;
  // The scroll positions are read before the redraw and put back after it, so the reader stays at
  // the same place on the page.
  const int v = area_->VBar()->value();
  const int h = area_->HBar()->value();
  if (page_ == PageKind::Info)
    DrawInfoPage();
  else
    DrawPartitionPage();
  area_->Restore(v, h);
}

void MainWindow::ChangePartitionLabel() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  // A selected partition that the drive has is needed; a whole disk has no label to change.
  if (!drive || selectedIsDisk_ || !drive->PartitionAt(selectedPartition_)) return;
  // Only a mounted volume can be renamed; its page offers the button only then.
  if (partitionModel_ && !partitionModel_->changeButton) return;
  const QString prompt = Q("Set Label for Partition " + drive->Partition_DriveChar(selectedPartition_));
  const QString title = QString::fromLatin1(kTitle);
  // The box starts with the label the volume has, empty when it has none.
  const QString preset = partitionModel_ ? Q(partitionModel_->labelPreset) : QString();
  // The injected askText is used when set, else the plain dialog. An empty answer counts as
  // cancelled, so a label cannot be set to empty here.
  const QString name = options_.askText ? options_.askText(prompt, title, preset)
                                        : AskPlainText(this, title, prompt, preset);
  if (name.isEmpty()) return;
  // The new label shows once the drive's facts are gathered again.
  const std::string why = drive->Partition_SetName(selectedPartition_, name.toStdString());
  // Partition_SetName returns an empty string on success, else the reason, which is shown under
  // the window's title.
  if (!why.empty()) Message(QStringLiteral("The label was not changed: ") + Q(why), title);
}

void MainWindow::ChangeSerial() {
  // The partition page is built again as a whole, since its model takes hideSerial_ when it is
  // built.
  if (page_ == PageKind::Partition) {
    ShowPartitionInfo();
    return;
  }
  // On the information page only the serial row is redrawn, and only once the page has recorded
  // that row's y.
  if (page_ != PageKind::Info || serialRowY_ < 0 || !app_ || !app_->CurrentDrive) return;
  try {
    const std::string serial = app_->CurrentDrive->Drive_Serial();
    // MaskSerial gives the hidden form while the serial is hidden; otherwise the drive's serial is
    // shown unchanged.
    const std::string shown = hideSerial_ ? infopage::MaskSerial(serial) : serial;
    // The model follows, so the page drawn again at another width shows the same.
    if (infoModel_)
      for (auto& row : infoModel_->rows)
        if (row.serial) row.value = shown;
    area_->Canvas()->RedrawInfoRow(serialRowY_, QStringLiteral("Serial"), Q(shown));
  } catch (const std::exception& e) {
    Message(Q(fmt::format("Error 5 ({}) in procedure ChangeSerial of Formular frmMain", e.what())));
  }
}

void MainWindow::ShowSmartPage() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  PageCanvas* c = area_->Canvas();
  SetPageKind(PageKind::Smart);
  // NVMe drives get their own health view and skip the attribute table entirely.
  if (drive->IsNvme()) return DrawNvmeHealthPage(c, *drive);
  auto page = attrpage::BuildPage(*drive);
  // Column widths stored in the settings by ColumnResized are applied before the page width is
  // summed from the columns.
  attrpage::ApplyWidths(page, settings_);
  const int width = attrpage::PageWidth(page);
  c->BeginPage(width);
  const int rh = c->RowHeight();
  // Without an attribute page the page says why, as the command line does; a drive without
  // S.M.A.R.T. shows nothing else.
  if (const std::string reason = drive->HealthUnavailableReason(); !reason.empty()) {
    int rx = attrpage::kSymbolColumnWidth;
    c->DrawCell(rx, width - rx, Q(reason), false, false, QColor(160, 0, 0), true);
    c->NextRow();
    if (!drive->SMART_Available()) {
      c->EndPage();
      c->SetColumns({});
      return;
    }
    c->NextRow();
  }
  // header
  c->FillRect(QRect(0, c->PageY(), width, rh), ToQ(attrpage::kHeaderBackground));
  int x = attrpage::kSymbolColumnWidth;
  for (const auto& col : page.columns)
    c->DrawCell(x, col.width, Q(col.caption), false, false, ToQ(attrpage::kHeaderText), false, true);
  c->NextRow();
  for (const auto& row : page.rows) {
    const int y = c->PageY();
    if (auto bg = attrpage::WarningBackground(row.warning)) c->FillRect(QRect(0, y, width, rh), ToQ(*bg));
    int sx = 0;
    c->DrawCell(sx, attrpage::kSymbolColumnWidth, QString::fromLatin1(attrpage::StatusSymbol(row.statusIndex)),
                false, true, ToQ(attrpage::StatusColour(row.statusIndex)), true);
    // x is set back to the first data column before each row, after the status symbol is drawn in
    // the column left of it.
    x = attrpage::kSymbolColumnWidth;
    // Stops at the shorter of columns and cells, so a row with fewer cells leaves the last columns
    // empty.
    for (std::size_t i = 0; i < page.columns.size() && i < row.cells.size(); ++i) {
      const auto& col = page.columns[i];
      const bool status = col.key == 0;
      if (status && row.bar) {
        // The bar is as long as the value but no longer than the column, inset 4 px from top and
        // bottom: with rh 17 it is 9 px high, and never under 1.
        const int g = *row.bar;
        c->GradientRect(QRect(x, y + 4, std::min(g, col.width), std::max(rh - 8, 1)),
                        ToQ(attrpage::HealthBarColour(g)));
        c->DrawCell(x, col.width, Q(row.cells[i]), true, true);
      } else if (status && row.deltaSign != 0) {
        c->DrawCell(x, col.width, Q(row.cells[i]), true, false, ToQ(attrpage::DeltaColour(row.deltaSign)));
      } else {
        c->DrawCell(x, col.width, Q(row.cells[i]), true, false);
      }
    }
    c->NextRow();
  }
  if (page.legend) {
    int lx = attrpage::kSymbolColumnWidth;
    c->DrawCell(lx, width - lx, QString::fromLatin1(attrpage::kLegend), false, false);
    c->NextRow();
  }
  // Each column's key and width go to the canvas after the page is ended; the path without
  // S.M.A.R.T. gives it an empty list.
  std::vector<std::pair<int, int>> cols;
  for (const auto& col : page.columns) cols.emplace_back(col.key, col.width);
  c->EndPage();
  c->SetColumns(std::move(cols));
}

void MainWindow::ColumnResized(int id, int width) {
  // The Status column keeps its fixed width.
  if (id != 0) settings_.Save(ColumnWidthKey(id), NumberText(width));
  if (page_ == PageKind::Smart) ShowSmartPage();
}

void MainWindow::ShowLogList() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  SetPageKind(PageKind::Logs);
  // Any open log view is closed, so choosing the page shows the list alone.
  logView_.reset();
  try {
    // The directory is read anew each time the page is chosen.
    logList_ = drive->IsNvme() ? nvmelog::BuildList(*drive) : logpage::BuildLogList(*drive);
  } catch (const std::exception& e) {
    // A failed read is only written to the debug log; the page is still drawn, without a list.
    logList_.reset();
    DebugLog(fmt::format("ShowLogList: {}", e.what()));
  }
  DrawLogPage();
}

void MainWindow::SetPageKind(PageKind kind) {
  page_ = kind;
  // The log pager belongs only to the log page, so it is hidden when any other page is chosen.
  if (kind != PageKind::Logs && logPager_) logPager_->setVisible(false);
}

void MainWindow::StepLogPage(int delta) { SetLogPage(logPageCounter_ + delta); }

// The page counter goes out as one byte: it stays within 1 to 255.
void MainWindow::SetLogPage(int page) {
  // Without an open view there is nothing to page through.
  if (!logView_) return;
  ShowLogView(logView_->address, std::clamp(page, 1, 255));
}

void MainWindow::ShowLogView(int address, int page) {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  // Without a list the list is read first. That clears logView_ and draws once; the view below
  // then replaces it.
  if (!logList_) ShowLogList();
  SetPageKind(PageKind::Logs);
  // Example: 0 becomes 1 and 300 becomes 255. NVMe views are built without the page.
  logPageCounter_ = std::clamp(page, 1, 255);
  try {
    logView_ = drive->IsNvme() ? nvmelog::BuildView(*drive, address)
                               : logpage::BuildLogView(*drive, address, logPageCounter_);
  } catch (const std::exception& e) {
    // A read that failed in an unexpected way shows as a log that could not be read.
    logpage::LogView v;
    v.address = address;
    v.page = logPageCounter_;
    v.readOk = false;
    logpage::Row title, line;
    title.kind = logpage::RowKind::Title;
    title.cells = {{SmartLogFacts::SMART_LOG_Name(address), 0}};
    line.cells = {{"Error retrieving log", 0}};
    v.rows.push_back(std::move(title));
    v.rows.push_back(std::move(line));
    logView_ = std::move(v);
    DebugLog(fmt::format("ShowLogView: {}", e.what()));
  }
  DrawLogPage();
}

void MainWindow::DrawLogPage() {
  PageCanvas* c = area_->Canvas();
  c->BeginPage(logpage::kListWidth);
  int bottom = 0;
  // The list starts at the top left and its rows can be clicked; the view starts at kViewLeft, 5
  // px down, and cannot.
  if (logList_) bottom = DrawLogRows(logList_->rows, 0, 0, true);
  if (logView_) {
    c->BeginTextBlock();
    // The view lies on white right of the list (the fresh page is white already).
    c->FillRect(QRect(logpage::kViewLeft, 0, logpage::kListWidth - logpage::kViewLeft, 1),
                ToQ(logpage::kViewBack));
    bottom = std::max(bottom, DrawLogRows(logView_->rows, logpage::kViewLeft, 5, false));
  }
  // The page ends below whichever column is longer.
  c->SetPageY(bottom);
  c->EndPage();
  // The page box first: hiding it while it has the focus finishes its editing with the text it holds.
  txtPage_->setText(QString::number(logPageCounter_));
  // Back is off at page 1 and forward at 255, the limits that SetLogPage keeps.
  cmdPage_[0]->setEnabled(logPageCounter_ > 1);
  cmdPage_[1]->setEnabled(logPageCounter_ < 255);
  // The pager shows only for a view that is paged; a list alone or an unpaged view hides it.
  logPager_->setVisible(logView_.has_value() && logView_->paged);
}

int MainWindow::DrawLogRows(const std::vector<logpage::Row>& rows, int left, int top, bool clickable) {
  PageCanvas* c = area_->Canvas();
  const int rh = c->RowHeight();
  const QFont base = c->InfoFont();
  int y = top;
  for (const auto& row : rows) {
    const QColor colour = row.colour ? ToQ(*row.colour) : QColor();
    QFont f = base;
    // A row is italic when the canvas font already is, or when the row asks for it.
    f.setItalic(base.italic() || row.italic);
    switch (row.kind) {
      case logpage::RowKind::Title: {
        f.setBold(true);
        f.setUnderline(true);
        const QString text = row.cells.empty() ? QString() : Q(row.cells[0].text);
        c->DrawTextIn(QRect(left + 2, y + 2, logpage::kListWidth - left - 4, rh), text, f, colour);
        // Title rows take 4 px more than a normal row for the underline and margin.
        y += rh + 4;
        break;
      }
      case logpage::RowKind::Line: {
        // The point size is reduced to three quarters only when the font has one (a 10 pt font
        // becomes 7.5 pt); the row height follows the smaller font.
        if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.75);
        const QString text = row.cells.empty() ? QString() : Q(row.cells[0].text);
        const int h = std::max(QFontMetrics(f).height() + 2, 1);
        c->DrawTextIn(QRect(left + 2, y + 1, logpage::kListWidth - left - 4, h), text, f, colour);
        y += h;
        break;
      }
      case logpage::RowKind::Header: {
        // The header background reaches from the left edge to the row's own right end, not to the
        // page width.
        c->FillRect(QRect(left, y, row.right - left, rh), ToQ(logpage::kHeaderBack));
        int x = left;
        for (const auto& cell : row.cells) {
          c->DrawTextIn(QRect(x + 2, y + 2, cell.width - 2, rh), Q(cell.text), f, colour);
          x += cell.width;
        }
        y += rh;
        break;
      }
      case logpage::RowKind::Cells: {
        // A cell may hold several lines; the row is as high as its tallest cell.
        std::size_t lines = 1;
        std::vector<QStringList> parts;
        for (const auto& cell : row.cells) {
          // Carriage returns are dropped before splitting, so the cell "a\r\nb" gives two lines
          // and a row 2 × rh high.
          parts.push_back(Q(cell.text).remove(QLatin1Char('\r')).split(QLatin1Char('\n')));
          lines = std::max<std::size_t>(lines, static_cast<std::size_t>(parts.back().size()));
        }
        const int h = rh * static_cast<int>(lines);
        int x = left;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
          const int w = row.cells[i].width;
          for (int k = 0; k < parts[i].size(); ++k)
            c->DrawTextIn(QRect(x + 2, y + 2 + k * rh, w - 2, rh), parts[i][k], f, colour);
          c->FrameRect(QRect(x, y, w, h));
          x += w;
        }
        // The click area covers all cells of the row and carries the log address. Rows with a
        // negative address are not clickable.
        if (clickable && row.address >= 0) c->AddClickRow(QRect(left, y, x - left, h), row.address);
        y += h;
        break;
      }
    }
  }
  return y;
}

// ---------------------------------------------------------------- keeping the view

MainWindow::ViewState MainWindow::SaveView() const {
  // Tile returns null when nothing is selected, and disk then stays -1, which RestoreView treats
  // as nothing to restore.
  ViewState v;
  if (const DriveTile* t = Tile(selectedTile_)) {
    v.disk = t->DiskIndex();
    v.partition = t->PartitionIndex();
  }
  v.page = page_;
  // The log address and page are kept only while a view is open; a list alone is restored as the
  // log page without a view.
  if (logView_) {
    v.logAddress = logView_->address;
    v.logPage = logPageCounter_;
  }
  v.sector = sectorPage_->BrowserSector();
  v.vScroll = area_->VBar()->value();
  v.hScroll = area_->HBar()->value();
  v.listScroll = driveList_->ScrollBar()->value();
  return v;
}

bool MainWindow::RestoreView(const ViewState& view) {
  if (!app_ || view.disk < 0) return false;
  // Tiles are matched by catalogue key, not by raw index. Tile indices start at 1, so index 0
  // means no tile matched.
  const std::string key = DriveCatalogue::KeyOf(view.disk);
  int index = 0;
  for (auto* t : driveList_->Tiles())
    if (DriveCatalogue::KeyOf(t->DiskIndex()) == key && t->PartitionIndex() == view.partition) index = t->TileIndex();
  if (index == 0) return false;
  // false: a drive that sleeps is not woken by restoring the view.
  ChooseTile(index, false);
  switch (view.page) {
    case PageKind::Smart: ShowPageByName("smart"); break;
    case PageKind::Control: ShowPageByName("control"); break;
    case PageKind::PartitionTasks: ShowPageByName("files"); break;
    case PageKind::Benchmark: ShowPageByName("benchmark"); break;
    case PageKind::History: ShowPageByName("history"); break;
    case PageKind::Logs:
      if (ShowPageByName("logs") && view.logAddress >= 0) ShowLogView(view.logAddress, view.logPage);
      break;
    case PageKind::Sector:
      // Partition tiles reach the sector view through the VBR button, disk tiles through the
      // sector button.
      if (ShowPageByName(view.partition > 0 ? "vbr" : "sector")) ShowSector(view.sector);
      break;
    default: break;
  }
  // The scroll positions are set after the page is shown, so drawing it cannot undo them.
  driveList_->ScrollBar()->setValue(view.listScroll);
  area_->Restore(view.vScroll, view.hScroll);
  return true;
}

void MainWindow::RebuildCatalogue() {
  if (!app_) return;
  // A call during a rebuild only asks for one more pass, which runs as a device-change rebuild
  // once this one ends.
  if (rebuilding_) {
    rebuildAgain_ = true;
    return;
  }
  rebuilding_ = true;
  {
    // While the scope lives, a quit leaves app_ in place. The scope's end releases it, so app_ may
    // be null after the block.
    BusyScope busy(*this);
    const ViewState view = SaveView();
    // Snapshots the user opened are not on the machine's list: they stay.
    std::vector<DriveCatalogue::Entry> snapshots;
    for (const auto& e : app_->Catalogue())
      if (e.drive->Drive_Type() == kDriveTypeSnapshot) snapshots.push_back(e);
    app_->GetList();
    if (!quitting_) {
      for (const auto& e : snapshots)
        if (!app_->Catalogue().Contains(e.key)) app_->Catalogue().Add(e.drive, e.key);
    }
    std::vector<std::shared_ptr<clsDiskFacts>> drives;
    for (const auto& e : app_->Catalogue())
      if (e.drive->Drive_Type() != kDriveTypeSnapshot) drives.push_back(e.drive);
    for (const auto& d : drives) {
      if (quitting_) break;
      d->SetSettings(&settings_);
      // Events run after each drive so the window keeps responding. quitting_ is checked on every
      // pass, since those events may start a quit.
      d->GetDiskFacts();
      QCoreApplication::processEvents();
    }
    if (!quitting_) {
      // The tiles held the old drive objects: the list is filled from the new catalogue.
      ListeFuellen();
      RestoreView(view);
    }
  }
  rebuilding_ = false;
  if (rebuildAgain_ && !quitting_) {
    rebuildAgain_ = false;
    // Deferred with a zero timer so the next pass starts only after this call has fully returned.
    QTimer::singleShot(0, this, &MainWindow::RebuildAfterDeviceChange);
  }
}

void MainWindow::RebuildAfterDeviceChange() {
  if (!app_ || quitting_) return;
  if (rebuilding_) {
    // A change while the list is being built: looked at again once that is done.
    rebuildAgain_ = true;
    return;
  }
  rebuilding_ = true;
  BusyScope busy(*this);
  std::vector<std::string> changed;
  const ViewState view = SaveView();
  const auto shown = app_->CurrentDrive;
  // RelistIfChanged fills `changed` with the keys that arrived, left or changed; only those drives
  // are read again below.
  const bool relisted = app_->RelistIfChanged(&changed);
  if (!relisted) {
    DebugLog("Device change: no disk of the list changed; the list stays as it is");
  } else {
    DebugLog(fmt::format("Device change: the list is built anew ({} disk(s) arrived, left or changed)", changed.size()));
    std::vector<std::shared_ptr<clsDiskFacts>> drives;
    for (const auto& key : changed)
      if (auto d = app_->Catalogue().ByKey(key)) drives.push_back(d);
    for (const auto& d : drives) {
      if (quitting_) break;
      d->SetSettings(&settings_);
      d->GetDiskFacts();
      QCoreApplication::processEvents();
    }
  }
  if (relisted && !quitting_) {
    // The drive shown counts as kept only when the current drive is the same object before and
    // after the relist.
    const bool keptDrive = shown && app_->CurrentDrive == shown;
    FillTiles();
    if (keptDrive) {
      // The drive shown did not change: its page, log, sector and scroll positions stay as they are;
      // only its tile is marked again.
      for (auto* t : driveList_->Tiles())
        if (t->DiskIndex() == view.disk && t->PartitionIndex() == view.partition) {
          selectedTile_ = t->TileIndex();
          t->SelectMe();
        }
      driveList_->Fit();
      // The list position is set before and after the tile is marked, so the position the user had
      // is the one that stays.
      driveList_->ScrollBar()->setValue(view.listScroll);
      if (selectedTile_ > 0) driveList_->MarkTile(selectedTile_);
      driveList_->ScrollBar()->setValue(view.listScroll);
    } else if (!RestoreView(view)) {
      // The drive shown is gone: the first one is shown, as when the list is filled.
      ListeFuellen();
    }
    // Called only when the list was built anew.
    if (monitor_) monitor_->ListFilled();
  }
  // Cleared before the check below, so the deferred pass is not taken for a rebuild that is still
  // running.
  rebuilding_ = false;
  if (rebuildAgain_ && !quitting_) {
    rebuildAgain_ = false;
    QTimer::singleShot(0, this, &MainWindow::RebuildAfterDeviceChange);
  }
}

}  // namespace df::ui
