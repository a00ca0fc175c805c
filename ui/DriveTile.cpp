/*
 * Turns a drive's or partition's facts into a TileData once, when ShowData binds the tile. It
 * paints that data as one 81-pixel row split into name, size and activity columns, whose
 * separators TileColumnsFor moves as the tile widens. Pieces lays out each text as a rectangle,
 * font, colour and the text elided to fit. paintEvent draws those pieces, and the tooltip handler
 * reuses them to show the whole text of any piece that was cut. Selection, the keyboard mark and
 * the read and write lights are separate states set from outside, each triggering a repaint, while
 * presses and wheel turns go on to the parent list.
 */
#include "ui/DriveTile.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/clsDiskFacts.h"
#include "ui/Theme.h"

namespace df::ui {

namespace {

// Verdana at a fractional point size, with a sans-serif style hint as the fallback where Verdana
// is missing.
QFont Verdana(double points, bool bold = false, bool italic = false) {
  QFont f(QStringLiteral("Verdana"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

// The tile pictures: a small drive drawn with the painter, marked for USB and iSCSI.
void DrawPicture(QPainter& p, int picture, QPoint at) {
  // The drive body sits 2 pixels right and 6 down from at and is 28 by 20 pixels, with a dark slot
  // near its bottom and a green lamp at its top right.
  const QRect r(at.x() + 2, at.y() + 6, 28, 20);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(170, 175, 185));
  p.drawRoundedRect(r, 3, 3);
  p.setBrush(QColor(90, 95, 105));
  p.drawRect(QRect(r.left() + 3, r.bottom() - 6, r.width() - 6, 3));
  p.setBrush(QColor(0, 200, 0));
  p.drawEllipse(QPoint(r.right() - 4, r.top() + 4), 2, 2);
  // Pictures 2 and 3 add a small USB or iSCSI label on the body; any other value draws the plain
  // drive.
  if (picture == 2 || picture == 3) {
    p.setPen(QColor(0, 0, 128));
    p.setFont(Verdana(6, true));
    p.drawText(r.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, picture == 2 ? "USB" : "iSCSI");
  }
  p.restore();
}

}  // namespace

TileData TileDataFor(clsDiskFacts& d, int alertTemperature) {
  TileData t;
  t.name = QString::fromStdString(d.Drives_Caption());
  t.type = QString::fromStdString(d.Drive_BusType(0));
  t.size = QString::fromStdString(d.Drive_Size(false));
  // Bus 7 selects picture 2 and bus 9 picture 3; any other bus keeps picture 0.
  t.picture = d.Drive_Bus() == 7 ? 2 : (d.Drive_Bus() == 9 ? 3 : 0);
  if (d.SMART_Available()) {
    // A health value below 50 paints the health text red.
    t.healthRed = d.Drive_HealthStatus_Only() < 50;
    if (d.Temperature_OK()) {
      t.temperatureShown = true;
      t.temperature = QString::fromStdString(d.Temperature_Only());
      // The rounded temperature must exceed the alert value: with an alert of 50, 50.4 rounds to
      // 50 and stays normal, while 50.6 rounds to 51 and turns red.
      t.temperatureRed = std::lround(d.Temperature_Only3()) > alertTemperature;
    }
    t.health = QString::fromStdString(d.Drive_HealthStatus());
    // Left asleep by the periodic reads: the values shown are the last ones read.
    if (d.Drive_Sleeping()) t.health = t.health.isEmpty() ? QStringLiteral("sleeping") : t.health + QStringLiteral(" - sleeping");
    // The drive stopped answering: no value of it is current (the temperature is gone with the read).
    else if (d.SmartReadFailed()) t.health = QStringLiteral("read failed");
  } else if (d.IdentityUnanswered()) {
    // Not a drive without S.M.A.R.T.: it could not be asked (see the S.M.A.R.T. page for why).
    t.health = QStringLiteral("read failed");
  }
  return t;
}

TileData PartitionTileDataFor(const clsDiskFacts& d, int p) {
  TileData t;
  t.partition = true;
  t.picture = 1;
  t.name = QString::fromStdString(d.Partition_DriveChar(p) + " - " + d.Partition_Label(p));
  t.type = QString::fromStdString(d.Partition_Filesystem(p));
  const std::string free = d.Partition_FreeBytes(p);
  // The free amount goes on a second line only when it is known, and Pieces elides each line on
  // its own.
  t.size = QString::fromStdString("Total: " + d.Partition_Size(p) + (free.empty() ? "" : "\nFree: " + free));
  t.os = QString::fromStdString(d.Partition_InstalledOS(p));
  // Clamped to 0..100 so the fill bar never runs past its end.
  t.freePercent = std::clamp(d.Partition_FreePercent(p), 0, 100);
  return t;
}

// 71 and above is green; 70 and below is red.
QColor FreeBarColour(int freePercent) { return freePercent >= 71 ? QColor(0, 255, 0) : QColor(255, 0, 0); }

TileColumns TileColumnsFor(int width) {
  TileColumns c;
  // Width beyond 1100 pixels is shared out: half to the name column (at most 340) and a quarter to
  // the size column (at most 160). At 1300 wide, extra is 200, so nameEnd is 408, sizeEnd 722 and
  // activityEnd 850.
  const int extra = std::max(width - 1100, 0);
  c.nameEnd = 308 + std::min(extra / 2, 340);
  c.sizeEnd = c.nameEnd + 264 + std::min(extra / 4, 160);
  c.activityEnd = c.sizeEnd + 128;
  return c;
}

DriveTile::DriveTile(int tileIndex, QWidget* parent) : QWidget(parent), tileIndex_(tileIndex) {
  setFixedHeight(kHeight);
  // paintEvent fills the whole rectangle itself, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void DriveTile::ShowData(int diskIndex, clsDiskFacts* drive, int alertTemperature, int partitionIndex) {
  diskIndex_ = diskIndex;
  partitionIndex_ = partitionIndex;
  // A null drive gives an empty TileData, and a positive partitionIndex shows that partition
  // instead of the whole drive.
  if (!drive)
    data_ = TileData{};
  else if (partitionIndex > 0)
    data_ = PartitionTileDataFor(*drive, partitionIndex);
  else
    data_ = TileDataFor(*drive, alertTemperature);
  update();
}

void DriveTile::SelectMe() {
  selected_ = true;
  update();
}

void DriveTile::UnSelectMe() {
  selected_ = false;
  update();
}

void DriveTile::SetFocusMark(bool on) {
  focusMark_ = on;
  update();
}

void DriveTile::UpdateActivity(bool available, bool reads, bool writes) {
  // Without activity data both lights stay white whatever reads and writes say, and paintEvent
  // draws white in the theme's base colour.
  readBox_ = available && reads ? QColor(255, 0, 0) : QColor(Qt::white);
  writeBox_ = available && writes ? QColor(0, 0, 255) : QColor(Qt::white);
  update();
}

std::vector<DriveTile::Piece> DriveTile::Pieces() const {
  std::vector<Piece> out;
  const TileColumns col = TileColumnsFor(width());
  auto add = [&out](QRect r, QFont f, QColor colour, int align, const QString& text) {
    // text and shown start out equal; only the elision below makes them differ, which is how
    // CutTextAt finds cut texts.
    Piece p{r, f, colour, align, text, text};
    const QFontMetrics fm(f);
    // Texts with several lines are elided line by line, so each line can use the full width.
    if (!text.contains(QLatin1Char('\n'))) {
      p.shown = fm.elidedText(text, Qt::ElideRight, r.width());
    } else {
      QStringList lines = text.split(QLatin1Char('\n'));
      for (QString& l : lines) l = fm.elidedText(l, Qt::ElideRight, r.width());
      p.shown = lines.join(QLatin1Char('\n'));
    }
    out.push_back(std::move(p));
  };
  const QColor red(255, 0, 0);
  const int nameLeft = data_.partition ? 75 : 72;
  add(QRect(nameLeft, 4, col.nameEnd - nameLeft - 4, 28), Verdana(14.25, false, true), QColor(), Qt::AlignLeft,
      data_.name);
  if (data_.partition) add(QRect(68, 32, col.nameEnd - 72, 20), Verdana(11.25, true), QColor(), Qt::AlignLeft, data_.os);
  if (data_.temperatureShown)
    add(QRect(8, 32, 190, 24), Verdana(14.25, true), data_.temperatureRed ? red : QColor(), Qt::AlignLeft,
        data_.temperature);
  // The bus text is right-aligned at the separator and the health text starts at the left; when both do
  // not fit, the bus text gives way.
  const int room = col.nameEnd - 12;
  const QFont healthFont = Verdana(9.75, true);
  // The health text takes its natural width plus 2, capped at the name column's room.
  const int healthWidth = std::min(QFontMetrics(healthFont).horizontalAdvance(data_.health) + 2, room);
  if (!data_.health.isEmpty())
    add(QRect(8, 56, healthWidth, 22), healthFont, data_.healthRed ? red : QColor(), Qt::AlignLeft, data_.health);
  const QFont typeFont = Verdana(12.75);
  // The bus text gets what the health text leaves, less a 6-pixel gap, but never less than 40. At
  // the default width, room is 296, so a 200-pixel health text leaves 90 for the bus text.
  const int typeWidth = std::max(std::min(QFontMetrics(typeFont).horizontalAdvance(data_.type) + 2,
                                          room - (data_.health.isEmpty() ? 0 : healthWidth + 6)),
                                 40);
  // Right-aligned so that its right edge stands 4 pixels left of the first separator.
  add(QRect(col.nameEnd - 4 - typeWidth, 52, typeWidth, 24), typeFont, QColor(0, 0, 128), Qt::AlignRight,
      data_.type);
  add(QRect(col.nameEnd + 4, 4, col.sizeEnd - col.nameEnd - 8, 60), Verdana(12), QColor(), Qt::AlignLeft, data_.size);
  return out;
}

std::optional<QString> DriveTile::CutTextAt(QPoint at) const {
  for (const auto& p : Pieces())
    if (p.shown != p.text && p.rect.contains(at)) return p.text;
  return std::nullopt;
}

bool DriveTile::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (auto text = CutTextAt(help->pos()))
      QToolTip::showText(help->globalPos(), *text, this);
    else
      QToolTip::hideText();
    // Tooltip events are always consumed here, so the base class shows no tooltip of its own.
    return true;
  }
  return QWidget::event(e);
}

void DriveTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme theme = Theme::Of(palette());
  const TileColumns col = TileColumnsFor(width());
  p.fillRect(rect(), theme.Base());
  // Pieces is rebuilt on every paint, so the texts are elided again to the current width.
  DrawPicture(p, data_.picture, QPoint(data_.partition ? 35 : 4, 0));
  for (const auto& piece : Pieces()) {
    p.setFont(piece.font);
    p.setPen(theme.Ink(piece.colour));
    p.drawText(piece.rect, piece.align | Qt::AlignTop, piece.shown);
  }
  if (data_.partition) {
    // The fill bar: a gradient from the tile's background to green or red over the free share of the bar.
    const QRect bar(col.nameEnd + 4, 68, col.sizeEnd - col.nameEnd - 7, 9);
    // The filled width is the free share of the bar: at the default width the bar is 257 pixels,
    // and 40 % free fills lround(102.8) = 103 pixels.
    const int filled = static_cast<int>(std::lround(bar.width() * data_.freePercent / 100.0));
    if (filled > 0) {
      QLinearGradient g(bar.left(), 0, bar.left() + filled, 0);
      g.setColorAt(0, theme.Base());
      g.setColorAt(1, FreeBarColour(data_.freePercent));
      p.fillRect(QRect(bar.left(), bar.top(), filled, bar.height()), g);
    }
  }

  const int ax = col.sizeEnd + 4;
  p.setFont(Verdana(8));
  p.setPen(theme.Text());
  p.drawText(QRect(ax, 4, 124, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Activity / Access:"));
  p.drawText(QRect(ax, 26, 50, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Read:"));
  p.drawText(QRect(ax, 48, 50, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Write:"));
  p.setPen(QColor(128, 128, 128));
  // A white light is drawn in the theme's base colour, so an idle light blends into the tile in
  // any theme.
  p.setBrush(readBox_ == QColor(Qt::white) ? theme.Base() : theme.Ink(readBox_));
  p.drawRect(QRect(ax + 54, 28, 17, 9));
  p.setBrush(writeBox_ == QColor(Qt::white) ? theme.Base() : theme.Ink(writeBox_));
  p.drawRect(QRect(ax + 54, 50, 17, 9));

  p.setPen(QColor(160, 160, 160));
  // The separators stop at y 79, and the line at y 80 is the last pixel row of the 81-pixel tile.
  for (int x : {col.nameEnd, col.sizeEnd, col.activityEnd}) p.drawLine(x, 0, x, 79);
  p.drawLine(0, 80, width(), 80);
  // Selection is a green stripe at the left edge, drawn over the picture.
  if (selected_) p.fillRect(QRect(4, 0, 5, kHeight), QColor(0, 255, 0));
  if (focusMark_) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
    // Inset so that the 1-pixel dashed frame lies wholly inside the tile.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
  }
}

void DriveTile::wheelEvent(QWheelEvent* e) {
  // The list scrolls; an event made up by a program does not travel to it by itself.
  if (parentWidget()) QApplication::sendEvent(parentWidget(), e);
}

void DriveTile::mousePressEvent(QMouseEvent* e) {
  if (parentWidget()) parentWidget()->setFocus(Qt::MouseFocusReason);
  // A press with any button moves the focus to the list so the keys work after a click; only the
  // left button emits Clicked with the tile's three indices.
  if (e->button() == Qt::LeftButton) emit Clicked(tileIndex_, diskIndex_, partitionIndex_);
}

}  // namespace df::ui
