/*
 * Stacks DriveTile children one below another, with a vertical scroll bar at the right edge whose
 * value is the index of the tile shown at the top. Add appends and places a tile. Fit runs on
 * every resize: it sets the bar's range and page step from the list's height, then calls Place.
 * Place is also connected to the bar's valueChanged, so every scroll moves each tile to (i -
 * value) * kHeight. A 1-based keyboard mark in marked_ is moved by the keys through MarkTile,
 * which keeps it in view with EnsureVisible, and the focus events show or hide the mark's frame on
 * the tile.
 */
#include "ui/DriveList.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "ui/Theme.h"

namespace df::ui {

DriveList::DriveList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picDriveList"));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setObjectName(QStringLiteral("scrDriveList"));
  bar_->setFocusPolicy(Qt::NoFocus);
  // Every change of the bar's value, whether by dragging, the wheel or EnsureVisible, repositions
  // the tiles through Place.
  connect(bar_, &QScrollBar::valueChanged, this, &DriveList::Place);
}

void DriveList::Clear() {
  bar_->setValue(0);
  bar_->setMinimum(0);
  for (auto* t : tiles_) {
    t->hide();
    // deleteLater defers the deletion until control returns to the event loop, while hide takes
    // the tile out of view at once.
    t->deleteLater();
  }
  tiles_.clear();
  // The mark goes back to none (0), since the index it held referred to the removed tiles.
  marked_ = 0;
}

void DriveList::Add(DriveTile* tile) {
  tile->setParent(this);
  tiles_.push_back(tile);
  // The new tile is placed relative to the current scroll: with value 2 and the tile now third, it
  // goes to (3 - 1 - 2) * 81 = 0, the top row.
  tile->move(0, (Count() - 1 - bar_->value()) * DriveTile::kHeight);
  // The width leaves room for the scroll bar and one pixel, and is never below 10; Fit redoes this
  // on resize.
  tile->resize(std::max(width() - bar_->sizeHint().width() - 1, 10), DriveTile::kHeight);
  // Keeps the scroll bar stacked above the newly added child.
  bar_->raise();
}

DriveTile* DriveList::Tile(int index) const {
  if (index < 1 || index > Count()) return nullptr;
  return tiles_[static_cast<std::size_t>(index - 1)];
}

void DriveList::SetWantedHeight(int h) {
  if (h == wanted_) return;
  wanted_ = h;
  updateGeometry();
}

QSize DriveList::sizeHint() const { return QSize(400, wanted_); }

QSize DriveList::minimumSizeHint() const { return QSize(100, std::min(wanted_, DriveTile::kHeight / 2)); }

int DriveList::VisibleTiles() const { return std::max(height() / DriveTile::kHeight, 1); }

void DriveList::Fit() {
  const int sw = bar_->sizeHint().width();
  bar_->setGeometry(width() - sw, 0, sw, height());
  for (auto* t : tiles_) t->resize(std::max(width() - sw - 1, 10), DriveTile::kHeight);
  // The maximum lets the last tile end at the bottom edge: 10 tiles in a 250-pixel list (3 whole
  // tiles of 81) give a range of 0..7.
  bar_->setMaximum(std::max(Count() - height() / DriveTile::kHeight, 0));
  bar_->setPageStep(VisibleTiles());
  bar_->setSingleStep(1);
  Place(bar_->value());
}

void DriveList::Place(int value) {
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    tiles_[i]->move(0, (static_cast<int>(i) - value) * DriveTile::kHeight);
}

void DriveList::EnsureVisible(int index) {
  if (index < 1 || index > Count()) return;
  const int first = bar_->value() + 1;
  // last is the lowest tile fully shown at the current scroll, and is at least one tile even when
  // the list is shorter than a tile.
  const int last = bar_->value() + std::max(height() / DriveTile::kHeight, 1);
  if (index < first)
    bar_->setValue(std::clamp(index - 1, bar_->minimum(), bar_->maximum()));
  else if (index > last)
    bar_->setValue(std::clamp(index - std::max(height() / DriveTile::kHeight, 1), bar_->minimum(), bar_->maximum()));
}

void DriveList::MarkTile(int index) {
  if (Count() == 0) return;
  // Out-of-range indices are clamped, so Up on the first tile or PageDown near the end stays on
  // the first or last tile.
  index = std::clamp(index, 1, Count());
  if (auto* old = Tile(marked_)) old->SetFocusMark(false);
  marked_ = index;
  if (auto* t = Tile(marked_)) t->SetFocusMark(hasFocus());
  EnsureVisible(marked_);
}

void DriveList::resizeEvent(QResizeEvent*) { Fit(); }

void DriveList::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (delta == 0) {
    e->ignore();
    return;
  }
  // One tile per notch: a tile is tall, three would skip past what the user looks for.
  const int steps = -delta / 120 != 0 ? -delta / 120 : (delta > 0 ? -1 : 1);
  // One notch is an angleDelta of 120, and smaller high-resolution deltas still move one tile
  // against the delta's sign; a delta of -240 gives steps 2 and scrolls down two tiles.
  bar_->setValue(std::clamp(bar_->value() + steps, bar_->minimum(), bar_->maximum()));
  e->accept();
}

void DriveList::keyPressEvent(QKeyEvent* e) {
  // Ctrl and Alt combinations go to the base class so shortcuts keep working, and an empty list
  // has nothing to move through.
  if (Count() == 0 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QWidget::keyPressEvent(e);
    return;
  }
  const int page = VisibleTiles();
  // With no mark, movement starts from tile 1, so the first Down marks tile 2.
  const int from = marked_ > 0 ? marked_ : 1;
  switch (e->key()) {
    case Qt::Key_Down: MarkTile(from + 1); break;
    case Qt::Key_Up: MarkTile(from - 1); break;
    case Qt::Key_PageDown: MarkTile(from + page); break;
    case Qt::Key_PageUp: MarkTile(from - page); break;
    case Qt::Key_Home: MarkTile(1); break;
    case Qt::Key_End: MarkTile(Count()); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Chosen carries the 1-based index of the marked tile.
      if (marked_ > 0) emit Chosen(marked_);
      break;
    default: QWidget::keyPressEvent(e); return;
  }
}

void DriveList::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  if (marked_ == 0) {
    // On focus with no mark, the mark takes the TileIndex of a selected tile (the last one if
    // several are selected), otherwise tile 1.
    for (auto* t : tiles_)
      if (t->Selected()) marked_ = t->TileIndex();
    if (marked_ == 0 && Count() > 0) marked_ = 1;
  }
  if (auto* t = Tile(marked_)) t->SetFocusMark(true);
}

void DriveList::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  if (auto* t = Tile(marked_)) t->SetFocusMark(false);
}

void DriveList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Fills the area behind and below the tiles with the theme's base colour.
  p.fillRect(rect(), Theme::Of(palette()).Base());
}

}  // namespace df::ui
