#include "ui/DriveTile.h"

#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/clsDiskFacts.h"

namespace df::ui {

namespace {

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
  t.picture = d.Drive_Bus() == 7 ? 2 : (d.Drive_Bus() == 9 ? 3 : 0);
  if (d.SMART_Available()) {
    t.healthRed = d.Drive_HealthStatus_Only() < 50;
    if (d.Temperature_OK()) {
      t.temperatureShown = true;
      t.temperature = QString::fromStdString(d.Temperature_Only());
      t.temperatureRed = std::lround(d.Temperature_Only3()) > alertTemperature;
    }
    t.health = QString::fromStdString(d.Drive_HealthStatus());
    // Left asleep by the periodic reads: the values shown are the last ones read.
    if (d.Drive_Sleeping()) t.health = t.health.isEmpty() ? QStringLiteral("sleeping") : t.health + QStringLiteral(" - sleeping");
    // The drive stopped answering: no value of it is current (the temperature is gone with the read).
    else if (d.SmartReadFailed()) t.health = QStringLiteral("read failed");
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
  t.size = QString::fromStdString("Total: " + d.Partition_Size(p) + (free.empty() ? "" : "\nFree: " + free));
  t.os = QString::fromStdString(d.Partition_InstalledOS(p));
  t.freePercent = std::clamp(d.Partition_FreePercent(p), 0, 100);
  return t;
}

QColor FreeBarColour(int freePercent) { return freePercent >= 71 ? QColor(0, 255, 0) : QColor(255, 0, 0); }

DriveTile::DriveTile(int tileIndex, QWidget* parent) : QWidget(parent), tileIndex_(tileIndex) {
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void DriveTile::ShowData(int diskIndex, clsDiskFacts* drive, int alertTemperature, int partitionIndex) {
  diskIndex_ = diskIndex;
  partitionIndex_ = partitionIndex;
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

void DriveTile::UpdateActivity(bool available, bool reads, bool writes) {
  readBox_ = available && reads ? QColor(255, 0, 0) : QColor(Qt::white);
  writeBox_ = available && writes ? QColor(0, 0, 255) : QColor(Qt::white);
  update();
}

void DriveTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  DrawPicture(p, data_.picture, QPoint(data_.partition ? 35 : 4, 0));
  const QColor normal(0, 0, 0);
  const QColor red(255, 0, 0);

  p.setFont(Verdana(14.25, false, true));
  p.setPen(normal);
  const int nameLeft = data_.partition ? 75 : 72;
  const int nameWidth = data_.partition ? 230 : 308 - 72 - 4;
  p.drawText(QRect(nameLeft, 4, nameWidth, 28), Qt::AlignLeft | Qt::AlignTop,
             p.fontMetrics().elidedText(data_.name, Qt::ElideRight, nameWidth));
  if (data_.partition) {
    p.setFont(Verdana(11.25, true));
    p.drawText(QRect(68, 32, 236, 20), Qt::AlignLeft | Qt::AlignTop,
               p.fontMetrics().elidedText(data_.os, Qt::ElideRight, 236));
  }
  if (data_.temperatureShown) {
    p.setFont(Verdana(14.25, true));
    p.setPen(data_.temperatureRed ? red : normal);
    p.drawText(QRect(8, 32, 190, 24), Qt::AlignLeft | Qt::AlignTop, data_.temperature);
  }
  // The bus text is right-aligned at the separator and the health text starts at the left; when both do
  // not fit, the bus text gives way.
  p.setFont(Verdana(9.75, true));
  const int healthWidth = std::min(p.fontMetrics().horizontalAdvance(data_.health), 296);
  p.setPen(data_.healthRed ? red : normal);
  p.drawText(QRect(8, 56, healthWidth + 2, 22), Qt::AlignLeft | Qt::AlignTop,
             p.fontMetrics().elidedText(data_.health, Qt::ElideRight, healthWidth + 2));
  p.setFont(Verdana(12.75));
  p.setPen(QColor(0, 0, 128));
  const int typeWidth = std::max(std::min(p.fontMetrics().horizontalAdvance(data_.type) + 2, 296 - healthWidth - 8), 40);
  p.drawText(QRect(304 - typeWidth, 52, typeWidth, 24), Qt::AlignRight | Qt::AlignTop,
             p.fontMetrics().elidedText(data_.type, Qt::ElideRight, typeWidth));
  p.setFont(Verdana(12));
  p.setPen(normal);
  p.drawText(QRect(312, 4, 256, 60), Qt::AlignLeft | Qt::AlignTop, data_.size);
  if (data_.partition) {
    // The fill bar: a gradient from white to green or red over the free share of the bar.
    const QRect bar(312, 68, 257, 9);
    const int filled = static_cast<int>(std::lround(bar.width() * data_.freePercent / 100.0));
    if (filled > 0) {
      QLinearGradient g(bar.left(), 0, bar.left() + filled, 0);
      g.setColorAt(0, Qt::white);
      g.setColorAt(1, FreeBarColour(data_.freePercent));
      p.fillRect(QRect(bar.left(), bar.top(), filled, bar.height()), g);
    }
  }

  p.setFont(Verdana(8));
  p.drawText(QRect(576, 4, 124, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Activity / Access:"));
  p.drawText(QRect(576, 26, 50, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Read:"));
  p.drawText(QRect(576, 48, 50, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Write:"));
  p.setPen(QColor(128, 128, 128));
  p.setBrush(readBox_);
  p.drawRect(QRect(630, 28, 17, 9));
  p.setBrush(writeBox_);
  p.drawRect(QRect(630, 50, 17, 9));

  p.setPen(QColor(160, 160, 160));
  for (int x : {308, 572, 700}) p.drawLine(x, 0, x, 79);
  p.drawLine(0, 80, width(), 80);
  if (selected_) p.fillRect(QRect(4, 0, 5, kHeight), QColor(0, 255, 0));
}

void DriveTile::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit Clicked(tileIndex_, diskIndex_, partitionIndex_);
}

}  // namespace df::ui
