// One row of the drive list: a drive's name, bus, size, temperature, health and activity lights.
#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// Where a tile's parts stand: the separators at 308, 572 and 700 as the tile is laid out; a wider tile
// gives the extra room to the name and size columns.
struct TileColumns {
  int nameEnd = 308;      // first separator: name, temperature, health, bus
  int sizeEnd = 572;      // second separator: size and fill bar
  int activityEnd = 700;  // third separator: the activity lights
};
TileColumns TileColumnsFor(int width);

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
  // The keyboard's place in the drive list (a dotted frame while the list has the focus).
  void SetFocusMark(bool on);
  bool FocusMark() const { return focusMark_; }
  // The whole text of a text the tile shows cut, under `at`; nothing where the text is whole.
  std::optional<QString> CutTextAt(QPoint at) const;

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
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  int tileIndex_;
  int diskIndex_ = -1;
  int partitionIndex_ = 0;
  bool selected_ = false;
  bool focusMark_ = false;
  // One text of the tile as it is painted.
  struct Piece {
    QRect rect;
    QFont font;
    QColor colour;  // a meaning colour of a white tile; invalid: the normal text
    int align = 0;
    QString text;   // the whole text
    QString shown;  // as painted (cut with an ellipsis when it does not fit)
  };
  std::vector<Piece> Pieces() const;
  QColor readBox_ = Qt::white;
  QColor writeBox_ = Qt::white;
  TileData data_;
};

}  // namespace df::ui
