// One row of the drive list: a drive's name, bus, size, temperature, health and activity lights.
#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>

class clsDiskFacts;

namespace df::ui {

// What a drive tile shows, worked out from the drive object once when the tile is bound.
struct TileData {
  QString name, type, size, temperature, health;
  bool temperatureShown = false;
  bool temperatureRed = false;
  bool healthRed = false;
  int picture = 0;  // 0 drive, 1 partition, 2 USB drive, 3 iSCSI drive
  // Partition tiles: the installed system and the free share that fills the bar (-1: no bar).
  bool partition = false;
  QString os;
  int freePercent = -1;
};

TileData TileDataFor(clsDiskFacts& drive, int alertTemperature);
// A partition tile's texts; `partition` is 1-based.
TileData PartitionTileDataFor(const clsDiskFacts& drive, int partition);
// The fill bar's colour: green from 71 % free on, red below.
QColor FreeBarColour(int freePercent);

class DriveTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 81;

  DriveTile(int tileIndex, QWidget* parent = nullptr);

  void ShowData(int diskIndex, clsDiskFacts* drive, int alertTemperature, int partitionIndex = 0);
  void SelectMe();
  void UnSelectMe();
  // Refreshes the two activity boxes; without activity data both stay white.
  void UpdateActivity(bool available, bool reads, bool writes);

  int DiskIndex() const { return diskIndex_; }
  // The colours of the read and write lights as last set.
  QColor ReadLight() const { return readBox_; }
  QColor WriteLight() const { return writeBox_; }
  int PartitionIndex() const { return partitionIndex_; }
  int TileIndex() const { return tileIndex_; }
  bool Selected() const { return selected_; }
  const TileData& Data() const { return data_; }

 signals:
  void Clicked(int tileIndex, int diskIndex, int partitionIndex);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  int tileIndex_;
  int diskIndex_ = -1;
  int partitionIndex_ = 0;
  bool selected_ = false;
  QColor readBox_ = Qt::white;
  QColor writeBox_ = Qt::white;
  TileData data_;
};

}  // namespace df::ui
