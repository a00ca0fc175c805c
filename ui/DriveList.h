// The drive list `picDriveList`: the tiles one below the other and the scroll bar `scrDriveList` at
// its right edge. The wheel scrolls it by tiles; the arrow, page, Home and End keys move the keyboard's
// mark through the tiles and Enter or Space chooses the marked one.
#pragma once
#include <QScrollBar>
#include <QWidget>
#include <vector>

#include "ui/DriveTile.h"

namespace df::ui {

class DriveList : public QWidget {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);

  QScrollBar* ScrollBar() const { return bar_; }
  // Removes every tile (they are deleted once the events under way are done).
  void Clear();
  // Appends a tile below the others; the list owns it.
  void Add(DriveTile* tile);
  int Count() const { return static_cast<int>(tiles_.size()); }
  // 1-based; nullptr outside 1..Count().
  DriveTile* Tile(int index) const;
  const std::vector<DriveTile*>& Tiles() const { return tiles_; }
  // How many whole tiles the list shows at once.
  int VisibleTiles() const;
  // Scrolls the least so that tile `index` is wholly in view.
  void EnsureVisible(int index);
  // The tile the keyboard marks (1-based, 0: none) and moving that mark (it is kept in view).
  int MarkedTile() const { return marked_; }
  void MarkTile(int index);
  // Refits the scroll range and the tiles' width to the list's size.
  void Fit();
  // The height the splitter asks for; the window's layout gives less when the page needs the room.
  void SetWantedHeight(int h);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // Enter or Space on the marked tile.
  void Chosen(int tileIndex);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void Place(int value);

  QScrollBar* bar_;
  std::vector<DriveTile*> tiles_;
  int marked_ = 0;
  int wanted_ = 300;
};

}  // namespace df::ui
