/*
 * Lays out its items left to right and wraps to a new row when the next item would cross the right
 * edge. It reports the height this needs for a given width, so the parent's height can follow its
 * width. DoLayout does both jobs with one loop, measuring for heightForWidth and placing for
 * setGeometry, so the reported height matches the placement.
 */
#include "ui/FlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace df::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and deletes each of them when destroyed.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return DoLayout(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  int w = 0, h = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    w += item->sizeHint().width() + spacing_;
    h = std::max(h, item->sizeHint().height());
  }
  // The hint is every visible item in one row: their widths plus the spacing between them, and the
  // height of the tallest.
  return QSize(std::max(w - spacing_, 0), h);
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, true);
}

int FlowLayout::DoLayout(const QRect& rect, bool apply) const {
  const QRect r = rect.marginsRemoved(contentsMargins());
  std::vector<const QLayoutItem*> shown;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) shown.push_back(item);
  int x = r.x(), y = r.y(), rowHeight = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const QLayoutItem* item = shown[i];
    // An item wider than the layout is shrunk to the layout's width, so it fills a row instead of
    // sticking out.
    const QSize hint = item->sizeHint().boundedTo(QSize(std::max(r.width(), 1), QWIDGETSIZE_MAX));
    // Wraps only when the row already holds an item, so the first item of a row is always placed
    // there.
    if (x > r.x() && x + hint.width() > r.right() + 1) {
      x = r.x();
      y += rowHeight + spacing_;
      rowHeight = 0;
    }
    int left = x;
    // A keep-right widget moves to the row's right edge, but never left of where it would stand
    // anyway.
    if (keepRight_.contains(item->widget())) left = std::max(x, r.right() + 1 - hint.width());
    if (apply) const_cast<QLayoutItem*>(item)->setGeometry(QRect(QPoint(left, y), hint));
    x = left + hint.width() + spacing_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // The height used plus the margins: two rows of 20 with spacing 4 give 44.
  return y + rowHeight - r.y() + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace df::ui
