#include "ui/PageCanvas.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace df::ui {

namespace {
constexpr int kInitialHeight = 2000;
constexpr int kTableLeft = 15;
}  // namespace

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAutoFillBackground(false);
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(this);
    b->hide();
    connect(b, &QPushButton::clicked, this, [this, i] { emit CanvasButtonClicked(i); });
    buttons_[static_cast<std::size_t>(i)] = b;
  }
  image_ = QImage(1056, 1, QImage::Format_RGB32);
  image_.fill(Qt::white);
}

PageCanvas::~PageCanvas() {
  if (painter_) painter_->end();
}

void PageCanvas::SetInfoFont(const QFont& font, int rowHeight) {
  font_ = font;
  rowHeight_ = rowHeight;
}

int PageCanvas::FontPixels() const { return QFontMetrics(font_).height(); }

void PageCanvas::BeginPage(int width) {
  if (painter_) painter_->end();
  painter_.reset();
  image_ = QImage(std::max(width, 1), kInitialHeight, QImage::Format_RGB32);
  image_.fill(Qt::white);
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setFont(font_);
  painter_->setPen(kButtonText);
  pageY_ = 0;
  onBorder_ = dragging_ = false;
  dragX_ = -1;
  columns_.clear();
  clickRows_.clear();
  resize(image_.size());
  move(0, 0);
}

void PageCanvas::EnsureHeight(int bottom) {
  if (!painter_ || bottom < image_.height()) return;
  const QFont f = painter_->font();
  const QPen p = painter_->pen();
  painter_->end();
  QImage bigger(image_.width(), std::max(bottom + 1, image_.height() * 2), QImage::Format_RGB32);
  bigger.fill(Qt::white);
  {
    QPainter copy(&bigger);
    copy.drawImage(0, 0, image_);
  }
  image_ = std::move(bigger);
  painter_->begin(&image_);
  painter_->setFont(f);
  painter_->setPen(p);
}

void PageCanvas::DrawText(const QRect& r, const QString& text, Qt::Alignment align, const QColor& colour) {
  if (!painter_) return;
  EnsureHeight(r.bottom());
  const QPen old = painter_->pen();
  painter_->setPen(colour.isValid() ? colour : kButtonText);
  const QString shown = QFontMetrics(painter_->font()).elidedText(text, Qt::ElideRight, std::max(r.width(), 0));
  painter_->save();
  painter_->setClipRect(r);
  painter_->drawText(r, static_cast<int>(align | Qt::AlignTop) | Qt::TextSingleLine, shown);
  painter_->restore();
  painter_->setPen(old);
}

void PageCanvas::DrawSectionTitle(const QString& text) {
  if (!painter_) return;
  const int y = pageY_;
  QFont big = font_;
  big.setPointSizeF(font_.pointSizeF() + 2);
  big.setItalic(true);
  painter_->setFont(big);
  DrawText(QRect(QPoint(5, y), QPoint(255, y + rowHeight_)), text, Qt::AlignLeft, {});
  painter_->setFont(font_);
  EnsureHeight(y + rowHeight_ + 2);
  painter_->fillRect(QRect(QPoint(0, y + rowHeight_), QPoint(255, y + rowHeight_ + 2)), QColor(255, 0, 0));
  pageY_ = y + rowHeight_ + 6;
}

void PageCanvas::DrawInfoRow(const QString& caption, const QString& value, bool framed, const QColor& valueColour,
                             bool italic) {
  if (!painter_) return;
  const int y = pageY_;
  QFont f = font_;
  f.setItalic(font_.italic() || italic);
  painter_->setFont(f);
  DrawText(QRect(QPoint(5, y + 2), QPoint(255, y + rowHeight_ + 2)), caption, Qt::AlignLeft, {});
  DrawText(QRect(QPoint(260, y + 2), QPoint(1055, y + rowHeight_ + 2)), value, Qt::AlignLeft, valueColour);
  painter_->setFont(font_);
  if (framed) {
    painter_->setPen(kFrameColour);
    painter_->drawRect(QRect(QPoint(0, y), QPoint(255, y + rowHeight_)).adjusted(0, 0, -1, -1));
    painter_->drawRect(QRect(QPoint(255, y), QPoint(1055, y + rowHeight_)).adjusted(0, 0, -1, -1));
    painter_->setPen(kButtonText);
  }
  pageY_ = y + rowHeight_;
}

void PageCanvas::DrawCell(int& x, int width, const QString& text, bool framed, bool centred, const QColor& colour,
                          bool bold, bool italic) {
  if (!painter_) return;
  const int y = pageY_;
  QFont f = font_;
  if (bold) f.setBold(true);
  if (italic) f.setItalic(true);
  painter_->setFont(f);
  DrawText(QRect(QPoint(x + 2, y + 2), QPoint(x + width, y + rowHeight_ + 2)), text,
           centred ? Qt::AlignHCenter : Qt::AlignLeft, colour);
  painter_->setFont(font_);
  if (framed) {
    painter_->setPen(kFrameColour);
    painter_->drawRect(QRect(x, y, width, rowHeight_));
    painter_->setPen(kButtonText);
  }
  x += width;
}

void PageCanvas::FillRect(const QRect& r, const QColor& c) {
  if (!painter_) return;
  EnsureHeight(r.bottom());
  painter_->fillRect(r, c);
}

void PageCanvas::GradientRect(const QRect& r, const QColor& to) {
  if (!painter_ || r.width() <= 0) return;
  EnsureHeight(r.bottom());
  QLinearGradient g(r.topLeft(), r.topRight());
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, to);
  painter_->fillRect(r, g);
}

void PageCanvas::DrawTextIn(const QRect& r, const QString& text, const QFont& font, const QColor& colour) {
  if (!painter_) return;
  painter_->setFont(font);
  DrawText(r, text, Qt::AlignLeft, colour);
  painter_->setFont(font_);
}

void PageCanvas::FrameRect(const QRect& r) {
  if (!painter_) return;
  EnsureHeight(r.bottom());
  painter_->setPen(kFrameColour);
  painter_->drawRect(r);
  painter_->setPen(kButtonText);
}

void PageCanvas::SectionGap() { pageY_ += FontPixels() + 5; }

void PageCanvas::EndPage() {
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
  const int h = std::clamp(pageY_ + rowHeight_, 1, image_.height());
  image_ = image_.copy(0, 0, image_.width(), h);
  resize(image_.size());
  move(0, 0);
  update();
  emit PageEnded();
}

void PageCanvas::RedrawInfoRow(int y, const QString& caption, const QString& value) {
  QPainter p(&image_);
  p.fillRect(QRect(QPoint(0, y), QPoint(1055, y + rowHeight_)), Qt::white);
  p.end();
  // Draw the framed row again at y with the page painter of a short-lived page.
  const int savedY = pageY_;
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setFont(font_);
  painter_->setPen(kButtonText);
  pageY_ = y;
  DrawInfoRow(caption, value, true);
  painter_->end();
  painter_.reset();
  pageY_ = savedY;
  update();
}

void PageCanvas::PlaceButton(int i, const QString& caption, bool enabled) {
  if (i < 0 || i > 2) return;
  auto* b = buttons_[static_cast<std::size_t>(i)];
  b->setText(caption);
  b->setGeometry(990, pageY_ + 2, 60, std::max(FontPixels(), 12));
  b->setEnabled(enabled);
  b->show();
}

void PageCanvas::HideButtons() {
  for (auto* b : buttons_) b->hide();
}

void PageCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, image_);
  if (dragging_ && dragX_ >= 0) {
    p.setPen(Qt::black);
    p.drawLine(dragX_, 0, dragX_, height());
  }
}

bool PageCanvas::IsFrame(int x, int y) const {
  if (x < 0 || y < 1 || x >= image_.width() || y + 1 >= image_.height()) return false;
  const QRgb f = kFrameColour.rgb();
  return image_.pixel(x, y) == f && image_.pixel(x, y - 1) == f && image_.pixel(x, y + 1) == f;
}

void PageCanvas::mouseMoveEvent(QMouseEvent* e) {
  const int x = qRound(e->position().x());
  if (dragging_) {
    dragX_ = x;
    dragWidth_ = x - dragLeft_ - kTableLeft;
    update();
    return;
  }
  if (columns_.empty()) {
    onBorder_ = false;
    unsetCursor();
    return;
  }
  onBorder_ = IsFrame(x, qRound(e->position().y()));
  if (onBorder_)
    setCursor(Qt::SizeHorCursor);
  else
    unsetCursor();
}

void PageCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int x = qRound(e->position().x());
  if (!onBorder_ || columns_.empty()) {
    const QPoint at(x, qRound(e->position().y()));
    for (const auto& [r, id] : clickRows_) {
      if (r.contains(at)) {
        const int clicked = id;  // the slot may begin a new page and clear the rows
        emit RowClicked(clicked);
        return;
      }
    }
    return;
  }
  int s = 0;
  dragColumn_ = 0;
  dragLeft_ = 0;
  dragWidth_ = columns_.front().second;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (x > s + columns_[i].second) {
      dragColumn_ = static_cast<int>(i);
      dragWidth_ = x - s;
      dragLeft_ = s;
    }
    s += columns_[i].second;
  }
  dragging_ = true;
  dragX_ = x;
}

void PageCanvas::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  onBorder_ = false;
  dragX_ = -1;
  update();
  const int id = columns_[static_cast<std::size_t>(dragColumn_)].first;
  emit ColumnResized(id, std::max(dragWidth_, 1));
}

// ---------------------------------------------------------------------------------------------

PageArea::PageArea(QWidget* parent) : QWidget(parent) {
  canvas_ = new PageCanvas(this);
  v_ = new QScrollBar(Qt::Vertical, this);
  h_ = new QScrollBar(Qt::Horizontal, this);
  connect(v_, &QScrollBar::valueChanged, this, [this](int v) { canvas_->move(canvas_->x(), -v); });
  connect(h_, &QScrollBar::valueChanged, this, [this](int v) { canvas_->move(-v, canvas_->y()); });
  connect(canvas_, &PageCanvas::PageEnded, this, &PageArea::FitScrollBars);
}

void PageArea::FitScrollBars() {
  const int vw = v_->sizeHint().width();
  const int hh = h_->sizeHint().height();
  v_->setGeometry(width() - vw, 0, vw, height());
  v_->setValue(0);
  const int vmax = canvas_->height() - height();
  v_->setRange(0, std::max(vmax, 0));
  v_->setPageStep(std::max(vmax / 10, 1));
  v_->setSingleStep(std::max(vmax / 100, 1));
  const int hwidth = width() - vw;
  h_->setGeometry(0, height() - hh, hwidth, hh);
  if (canvas_->width() > hwidth) {
    const int hmax = canvas_->width() - hwidth;
    h_->setValue(0);
    h_->setRange(0, hmax);
    h_->setPageStep(std::max(hmax / 10, 1));
    h_->setSingleStep(std::max(hmax / 100, 1));
    h_->show();
    h_->raise();
  } else {
    h_->setValue(0);
    h_->hide();
  }
  v_->raise();
  canvas_->move(0, 0);
}

void PageArea::resizeEvent(QResizeEvent*) { FitScrollBars(); }

}  // namespace df::ui
