/*
 * Implements the page canvas and its scrolling area. A page is drawn between BeginPage and
 * EndPage. BeginPage opens a QPainter on a fresh image. The drawing calls paint at pageY_ and
 * record each non-empty text in textRows_, with its rectangle, block and row top. EndPage closes
 * the painter, trims the image, sorts the recorded rows and emits PageEnded. Outside that span the
 * drawing calls return at once; RedrawInfoRow is the exception, since it opens a painter of its
 * own. The recorded texts feed the tool tips, the row mark and the copy commands. Pixels in the
 * frame colour mark column borders that can be dragged. PageArea moves the canvas by its scroll
 * bars and refits them on PageEnded and on resize.
 */
#include "ui/PageCanvas.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace df::ui {

namespace {
// The starting height of a page image. EnsureHeight at least doubles it when drawing goes past the
// bottom.
constexpr int kInitialHeight = 2000;
// Subtracted from the mouse x while a column border is dragged, so the reported width is measured
// from the table's left edge.
constexpr int kTableLeft = 15;
constexpr int kButtonWidth = 60;
// The canvas buttons stand this far left of the page's right edge (x = 990 on a page 1056 wide).
constexpr int kButtonFromRight = 66;
// Rows scrolled per wheel notch of 120 angle units.
constexpr int kWheelRows = 3;

// An invalid colour is not white. QColor::rgb() leaves out alpha, so any opaque or translucent
// white matches.
bool IsWhite(const QColor& c) { return c.isValid() && c.rgb() == QColor(Qt::white).rgb(); }

}  // namespace

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) {
  // Mouse tracking delivers moves with no button held, which the border cursor needs.
  setMouseTracking(true);
  setAutoFillBackground(false);
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(this);
    b->setObjectName(QStringLiteral("cmdPicInfo%1").arg(i));
    b->hide();
    connect(b, &QPushButton::clicked, this, [this, i] { emit CanvasButtonClicked(i); });
    buttons_[static_cast<std::size_t>(i)] = b;
  }
  theme_ = Theme::Of(palette());
  // A one-pixel-high placeholder until the first page begins.
  image_ = QImage(1056, 1, QImage::Format_RGB32);
  image_.fill(theme_.Base());
}

PageCanvas::~PageCanvas() {
  if (painter_) painter_->end();
}

void PageCanvas::SetInfoFont(const QFont& font, int rowHeight) {
  font_ = font;
  rowHeight_ = rowHeight;
}

int PageCanvas::FontPixels() const { return QFontMetrics(font_).height(); }

// Example at 15 points: scaled = lround(255 * 15 / 12) = 319. A widest caption of 400 gives
// min(412, 319) = 319, which stays within [255, 528] on a page 1056 wide. A widest caption of 200
// gives 212, which is raised to 255.
int PageCanvas::CaptionWidthFor(const QStringList& captions, int pageWidth) const {
  const QFontMetrics fm(font_);
  int widest = 0;
  for (const QString& c : captions) widest = std::max(widest, fm.horizontalAdvance(c));
  // The column grows with the font (255 pixels are laid out for 12 points), never past half the
  // page; a caption longer than that is cut and shows whole in its tool tip.
  const double points = font_.pointSizeF() > 0 ? font_.pointSizeF() : 12.0;
  const int scaled = static_cast<int>(std::lround(kCaptionWidth * std::max(points, 12.0) / 12.0));
  const int wanted = std::min(widest + 12, scaled);
  // When half the page is narrower than kCaptionWidth, both bounds are kCaptionWidth, so the
  // result is 255.
  return std::clamp(wanted, kCaptionWidth, std::max(kCaptionWidth, pageWidth / 2));
}

// Resets all per-page state, including the mark, the click rows, the text blocks and the column
// list. Callers must set columns again after this call. The theme is reread from the palette, so a
// palette change shows on the next page.
void PageCanvas::BeginPage(int width) {
  if (painter_) painter_->end();
  painter_.reset();
  theme_ = Theme::Of(palette());
  image_ = QImage(std::max(width, 1), kInitialHeight, QImage::Format_RGB32);
  image_.fill(theme_.Base());
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setFont(font_);
  painter_->setPen(theme_.Text());
  pageY_ = 0;
  onBorder_ = dragging_ = false;
  dragX_ = -1;
  columns_.clear();
  clickRows_.clear();
  textRows_.clear();
  block_ = 0;
  marked_.reset();
  resize(image_.size());
  move(0, 0);
}

// The height grows to max(bottom + 1, twice the height). For example, a 2000-row image and a
// bottom of 2000 become 4000 rows. Font and pen are saved because QPainter::begin resets the
// painter's settings.
void PageCanvas::EnsureHeight(int bottom) {
  if (!painter_ || bottom < image_.height()) return;
  const QFont f = painter_->font();
  const QPen p = painter_->pen();
  painter_->end();
  QImage bigger(image_.width(), std::max(bottom + 1, image_.height() * 2), QImage::Format_RGB32);
  bigger.fill(theme_.Base());
  {
    // This painter must finish before image_ is replaced, so it lives in its own scope.
    QPainter copy(&bigger);
    copy.drawImage(0, 0, image_);
  }
  image_ = std::move(bigger);
  painter_->begin(&image_);
  painter_->setFont(f);
  painter_->setPen(p);
}

// Draws one line of text, elided at the right and clipped to r, then records it. An empty text is
// drawn but not recorded. Texts given the same rowTop in the same block join one recorded row.
void PageCanvas::DrawText(const QRect& r, const QString& text, Qt::Alignment align, const QColor& colour,
                          int rowTop) {
  if (!painter_) return;
  EnsureHeight(r.bottom());
  const QPen old = painter_->pen();
  painter_->setPen(theme_.Ink(colour));
  const QString shown = QFontMetrics(painter_->font()).elidedText(text, Qt::ElideRight, std::max(r.width(), 0));
  painter_->save();
  painter_->setClipRect(r);
  painter_->drawText(r, static_cast<int>(align | Qt::AlignTop) | Qt::TextSingleLine, shown);
  painter_->restore();
  painter_->setPen(old);
  if (text.isEmpty()) return;
  // Rows are drawn top down: the row of this text is among the last ones, or a new one.
  TextRow* row = nullptr;
  // Rows come in top down, so the search walks back from the newest. It stops at an earlier block
  // or at the first row that is not below rowTop, and reuses a row only when its top equals
  // rowTop.
  for (auto it = textRows_.rbegin(); it != textRows_.rend(); ++it) {
    if (it->block < block_) break;  // the blocks come one after the other
    if (it->block != block_) continue;
    if (it->top == rowTop) row = &*it;
    if (it->top <= rowTop) break;
  }
  if (!row) {
    // The row spans at least one row height, so hit tests cover the whole row even for a shorter
    // rectangle.
    textRows_.push_back({block_, rowTop, rowTop + std::max(r.height(), rowHeight_), {}});
    row = &textRows_.back();
  }
  // A cell is marked cut when elision changed its text; only cut cells show a tool tip.
  row->cells.push_back({r, text, shown != text});
}

// The title uses the page font two points larger and in italics. It is clipped to the caption
// column, underlined in red, and moves pageY_ on by a row plus 6 pixels.
void PageCanvas::DrawSectionTitle(const QString& text) {
  if (!painter_) return;
  const int y = pageY_;
  QFont big = font_;
  big.setPointSizeF(font_.pointSizeF() + 2);
  big.setItalic(true);
  painter_->setFont(big);
  DrawText(QRect(QPoint(5, y), QPoint(captionWidth_, y + rowHeight_)), text, Qt::AlignLeft, {}, y);
  painter_->setFont(font_);
  // Grows the image before the raw fillRect, which does not grow it by itself.
  EnsureHeight(y + rowHeight_ + 2);
  painter_->fillRect(QRect(QPoint(0, y + rowHeight_), QPoint(captionWidth_, y + rowHeight_ + 2)), QColor(255, 0, 0));
  pageY_ = y + rowHeight_ + 6;
}

// Caption and value both pass the row's own top y, so they are recorded as one row. Their text
// starts 2 pixels lower and 5 pixels in from each column's left edge.
void PageCanvas::DrawInfoRow(const QString& caption, const QString& value, bool framed, const QColor& valueColour,
                             bool italic) {
  if (!painter_) return;
  const int y = pageY_;
  const int right = image_.width() - 1;
  QFont f = font_;
  f.setItalic(font_.italic() || italic);
  painter_->setFont(f);
  DrawText(QRect(QPoint(5, y + 2), QPoint(captionWidth_, y + rowHeight_ + 2)), caption, Qt::AlignLeft, {}, y);
  DrawText(QRect(QPoint(captionWidth_ + 5, y + 2), QPoint(right, y + rowHeight_ + 2)), value, Qt::AlignLeft,
           valueColour, y);
  painter_->setFont(font_);
  if (framed) {
    EnsureHeight(y + rowHeight_);
    painter_->setPen(theme_.Frame());
    // adjusted(-1) makes each outline end on the inclusive point, so both frames share the pixel
    // column at captionWidth_ as a single vertical border line.
    painter_->drawRect(QRect(QPoint(0, y), QPoint(captionWidth_, y + rowHeight_)).adjusted(0, 0, -1, -1));
    painter_->drawRect(QRect(QPoint(captionWidth_, y), QPoint(right, y + rowHeight_)).adjusted(0, 0, -1, -1));
    painter_->setPen(theme_.Text());
  }
  pageY_ = y + rowHeight_;
}

// A framed cell's outline reaches x + width inclusive. Side-by-side cells therefore share one
// border column, which IsFrame recognises as a draggable border.
void PageCanvas::DrawCell(int& x, int width, const QString& text, bool framed, bool centred, const QColor& colour,
                          bool bold, bool italic) {
  if (!painter_) return;
  const int y = pageY_;
  QFont f = font_;
  if (bold) f.setBold(true);
  if (italic) f.setItalic(true);
  painter_->setFont(f);
  DrawText(QRect(QPoint(x + 2, y + 2), QPoint(x + width, y + rowHeight_ + 2)), text,
           centred ? Qt::AlignHCenter : Qt::AlignLeft, colour, y);
  painter_->setFont(font_);
  if (framed) {
    // drawRect with a one-pixel pen paints down to y + rowHeight_ inclusive.
    EnsureHeight(y + rowHeight_);
    painter_->setPen(theme_.Frame());
    painter_->drawRect(QRect(x, y, width, rowHeight_));
    painter_->setPen(theme_.Text());
  }
  x += width;
}

void PageCanvas::FillRect(const QRect& r, const QColor& c) {
  if (!painter_) return;
  EnsureHeight(r.bottom());
  // White follows the theme's base colour, so white backgrounds match the page in a dark theme.
  // Other colours pass through theme_.Fill.
  painter_->fillRect(r, IsWhite(c) ? theme_.Base() : theme_.Fill(c));
}

void PageCanvas::GradientRect(const QRect& r, const QColor& to) {
  if (!painter_ || r.width() <= 0) return;
  EnsureHeight(r.bottom());
  QLinearGradient g(r.topLeft(), r.topRight());
  g.setColorAt(0, theme_.Base());
  // In a dark theme the far colour is passed through Ink, as text colours are.
  g.setColorAt(1, theme_.Dark() ? theme_.Ink(to) : to);
  painter_->fillRect(r, g);
}

void PageCanvas::DrawTextIn(const QRect& r, const QString& text, const QFont& font, const QColor& colour) {
  if (!painter_) return;
  painter_->setFont(font);
  // The rectangle's own top is the row key, so a text here joins only a row that starts at exactly
  // that y.
  DrawText(r, text, Qt::AlignLeft, colour, r.top());
  painter_->setFont(font_);
}

void PageCanvas::FrameRect(const QRect& r) {
  if (!painter_) return;
  EnsureHeight(r.bottom());
  painter_->setPen(theme_.Frame());
  painter_->drawRect(r);
  painter_->setPen(theme_.Text());
}

// The gap follows the font height plus 5, not the row height.
void PageCanvas::SectionGap() { pageY_ += FontPixels() + 5; }

void PageCanvas::EndPage() {
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
  // Keeps one row height below the last row, within the drawn image. For example, pageY_ 500 and
  // row height 17 keep 517 rows.
  const int h = std::clamp(pageY_ + rowHeight_, 1, image_.height());
  image_ = image_.copy(0, 0, image_.width(), h);
  // Rows are stored in drawing order. Sorting by block, then top, and sorting cells by left edge
  // gives the order that RowUnder, RowAt and PageText rely on.
  std::stable_sort(textRows_.begin(), textRows_.end(), [](const TextRow& a, const TextRow& b) {
    return a.block != b.block ? a.block < b.block : a.top < b.top;
  });
  for (auto& row : textRows_)
    std::stable_sort(row.cells.begin(), row.cells.end(),
                     [](const TextCell& a, const TextCell& b) { return a.rect.left() < b.rect.left(); });
  resize(image_.size());
  move(0, 0);
  update();
  // PageArea refits its scroll bars on this signal.
  emit PageEnded();
}

// Works on the frozen page: blanks the row across the full width and drops every recorded row
// whose top is y, in any block. It then draws the framed row again with a temporary painter and
// restores pageY_.
void PageCanvas::RedrawInfoRow(int y, const QString& caption, const QString& value) {
  {
    QPainter p(&image_);
    p.fillRect(QRect(QPoint(0, y), QPoint(image_.width() - 1, y + rowHeight_)), theme_.Base());
  }
  textRows_.erase(std::remove_if(textRows_.begin(), textRows_.end(), [y](const TextRow& r) { return r.top == y; }),
                  textRows_.end());
  // Draw the framed row again at y with the page painter of a short-lived page.
  const int savedY = pageY_;
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setFont(font_);
  painter_->setPen(theme_.Text());
  pageY_ = y;
  DrawInfoRow(caption, value, true);
  painter_->end();
  painter_.reset();
  pageY_ = savedY;
  // The redrawn row was appended at the end, so the order must be restored.
  std::stable_sort(textRows_.begin(), textRows_.end(), [](const TextRow& a, const TextRow& b) {
    return a.block != b.block ? a.block < b.block : a.top < b.top;
  });
  update();
}

// An index outside 0 to 2 is ignored. The button goes on the current row, so it must be placed
// before NextRow.
void PageCanvas::PlaceButton(int i, const QString& caption, bool enabled) {
  if (i < 0 || i > 2) return;
  auto* b = buttons_[static_cast<std::size_t>(i)];
  b->setText(caption);
  // Example: a 16-pixel font with 17-pixel rows gives min(16, 14) = 14.
  const int h = std::min(std::max(FontPixels(), 12), std::max(rowHeight_ - 3, 12));
  const int w = std::max(kButtonWidth, b->fontMetrics().horizontalAdvance(caption) + 12);
  // 60 wide at x = 990 on a page 1056 wide: its right edge 6 pixels left of the page's.
  const int x = std::max(image_.width() - (kButtonFromRight - kButtonWidth) - w, captionWidth_ + 10);
  b->setGeometry(x, pageY_ + 2, w, h);
  b->setEnabled(enabled);
  b->show();
}

void PageCanvas::HideButtons() {
  for (auto* b : buttons_) b->hide();
}

// ---------------------------------------------------------------- texts

const PageCanvas::TextRow* PageCanvas::RowUnder(QPoint at) const {
  // Each row's hit area is its [top, bottom) span. Horizontally it runs from its first cell minus
  // 8 to its rightmost edge plus 8. front() is taken as the leftmost cell, which holds once
  // EndPage has sorted the cells.
  const TextRow* best = nullptr;
  for (const auto& row : textRows_) {
    if (at.y() < row.top || at.y() >= row.bottom || row.cells.empty()) continue;
    const int left = row.cells.front().rect.left() - 8;
    int right = 0;
    for (const auto& c : row.cells) right = std::max(right, c.rect.right());
    if (at.x() < left || at.x() > right + 8) continue;
    // Of two rows at that height (a list and a table beside it) the one that starts nearer wins.
    if (!best || row.cells.front().rect.left() > best->cells.front().rect.left()) best = &row;
  }
  return best;
}

std::optional<QString> PageCanvas::ValueAt(QPoint at) const {
  const TextRow* row = RowUnder(at);
  if (!row) return std::nullopt;
  for (const auto& c : row->cells)
    if (at.x() >= c.rect.left() - 4 && at.x() <= c.rect.right() + 2) return c.text;
  return std::nullopt;
}

std::optional<QString> PageCanvas::RowAt(QPoint at) const {
  const TextRow* row = RowUnder(at);
  if (!row) return std::nullopt;
  QStringList cells;
  // Empty texts are never recorded, so a row with a blank cell yields fewer tab-separated fields.
  for (const auto& c : row->cells) cells << c.text;
  return cells.join(QLatin1Char('\t'));
}

QString PageCanvas::PageText() const {
  QStringList lines;
  // Example: block 0 with rows "a", "b" and block 1 with row "c" gives "a\nb\n\nc\n": one blank
  // line between blocks, and a trailing newline when the page has text.
  int block = textRows_.empty() ? 0 : textRows_.front().block;
  for (const auto& row : textRows_) {
    if (row.block != block) {
      lines << QString();
      block = row.block;
    }
    QStringList cells;
    for (const auto& c : row.cells) cells << c.text;
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? QString() : QStringLiteral("\n"));
}

std::optional<QString> PageCanvas::CutTextAt(QPoint at) const {
  for (const auto& row : textRows_)
    for (const auto& c : row.cells)
      if (c.cut && c.rect.contains(at)) return c.text;
  return std::nullopt;
}

void PageCanvas::ClearMark() {
  marked_.reset();
  update();
}

void PageCanvas::CopyToClipboard() const {
  std::optional<QString> text;
  // If the marked point no longer lies on a row, RowAt gives nothing and the whole page is copied.
  if (marked_) text = RowAt(*marked_);
  QApplication::clipboard()->setText(text ? *text : PageText());
}

std::unique_ptr<QMenu> PageCanvas::MakeContextMenu(QPoint at) {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("mnuPageCopy"));
  // The value and the row are taken when the menu is built. Their actions copy what was under the
  // point then, while Copy Page reads the page text when triggered.
  const auto value = ValueAt(at);
  const auto row = RowAt(at);
  QAction* copyValue = menu->addAction(QStringLiteral("Copy Value"));
  copyValue->setObjectName(QStringLiteral("mnuCopyValue"));
  copyValue->setEnabled(value.has_value());
  connect(copyValue, &QAction::triggered, this, [value] { QApplication::clipboard()->setText(value.value_or(QString())); });
  QAction* copyRow = menu->addAction(QStringLiteral("Copy Row"));
  copyRow->setObjectName(QStringLiteral("mnuCopyRow"));
  copyRow->setEnabled(row.has_value());
  connect(copyRow, &QAction::triggered, this, [row] { QApplication::clipboard()->setText(row.value_or(QString())); });
  QAction* copyPage = menu->addAction(QStringLiteral("Copy Page"));
  copyPage->setObjectName(QStringLiteral("mnuCopyPage"));
  copyPage->setEnabled(!textRows_.empty());
  connect(copyPage, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(PageText()); });
  return menu;
}

void PageCanvas::wheelEvent(QWheelEvent* e) {
  // The area scrolls; an event made up by a program does not travel to it by itself.
  if (parentWidget()) QApplication::sendEvent(parentWidget(), e);
}

void PageCanvas::contextMenuEvent(QContextMenuEvent* e) {
  auto menu = MakeContextMenu(e->pos());
  // exec blocks until the menu closes; the menu is destroyed when this returns.
  menu->exec(e->globalPos());
}

bool PageCanvas::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (auto text = CutTextAt(help->pos()))
      QToolTip::showText(help->globalPos(), *text, this);
    else
      QToolTip::hideText();
    // Tool tip events are always consumed. With no cut text under the pointer, any shown tip is
    // hidden.
    return true;
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------- painting and the mouse

void PageCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The base fill covers whatever of the widget the image does not.
  p.fillRect(rect(), theme_.Base());
  p.drawImage(0, 0, image_);
  if (marked_) {
    if (const TextRow* row = RowUnder(*marked_)) {
      int right = 0;
      for (const auto& c : row->cells) right = std::max(right, c.rect.right());
      QColor h = palette().color(QPalette::Highlight);
      p.setPen(QPen(h, 2));
      // The mark frames the row's cells with 4 pixels of slack left and 2 right. It is kept at
      // least 1 pixel inside the widget so the 2-pixel pen stays visible.
      p.drawRect(QRect(QPoint(std::max(row->cells.front().rect.left() - 4, 1), row->top + 1),
                       QPoint(std::min(right + 2, width() - 2), row->bottom - 1)));
    }
  }
  if (dragging_ && dragX_ >= 0) {
    p.setPen(theme_.Text());
    p.drawLine(dragX_, 0, dragX_, height());
  }
}

// Only a vertical line counts: the pixel and both its vertical neighbours must be the frame
// colour. Horizontal frame lines are one pixel high and fail the test. The bounds keep y - 1 and y
// + 1 inside the image.
bool PageCanvas::IsFrame(int x, int y) const {
  if (x < 0 || y < 1 || x >= image_.width() || y + 1 >= image_.height()) return false;
  const QRgb f = theme_.Frame().rgb();
  return image_.pixel(x, y) == f && image_.pixel(x, y - 1) == f && image_.pixel(x, y + 1) == f;
}

void PageCanvas::mouseMoveEvent(QMouseEvent* e) {
  const int x = qRound(e->position().x());
  if (dragging_) {
    dragX_ = x;
    // Example: for the first column (dragLeft_ 0), a pointer at x = 150 gives a width of 135.
    dragWidth_ = x - dragLeft_ - kTableLeft;
    update();
    return;
  }
  if (columns_.empty()) {
    onBorder_ = false;
    unsetCursor();
    return;
  }
  // Border detection runs only when the page has set columns.
  onBorder_ = IsFrame(x, qRound(e->position().y()));
  if (onBorder_)
    setCursor(Qt::SizeHorCursor);
  else
    unsetCursor();
}

void PageCanvas::mousePressEvent(QMouseEvent* e) {
  // Focus goes to the enclosing area, which handles the keys.
  if (parentWidget()) parentWidget()->setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  const int x = qRound(e->position().x());
  if (!onBorder_ || columns_.empty()) {
    const QPoint at(x, qRound(e->position().y()));
    // A click off every row clears the mark.
    marked_ = RowUnder(at) ? std::optional<QPoint>(at) : std::nullopt;
    update();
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
  // Picks the last column whose right end, counted from 0, lies left of x, or column 0 if none
  // does. Example: widths 100 and 200 with a press at x = 115: 115 > 100 picks column 0, and 115 >
  // 300 fails.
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
  // The drag state is cleared and repainted before the signal, since a slot may draw a new page.
  const int id = columns_[static_cast<std::size_t>(dragColumn_)].first;
  emit ColumnResized(id, std::max(dragWidth_, 1));
}

// ---------------------------------------------------------------------------------------------

PageArea::PageArea(QWidget* parent) : QWidget(parent) {
  // Strong focus lets the area receive the scrolling and copy keys.
  setFocusPolicy(Qt::StrongFocus);
  canvas_ = new PageCanvas(this);
  v_ = new QScrollBar(Qt::Vertical, this);
  h_ = new QScrollBar(Qt::Horizontal, this);
  v_->setObjectName(QStringLiteral("scrInfo"));
  h_->setObjectName(QStringLiteral("scrInfo_H"));
  // Scrolling moves the canvas by the negated bar value instead of repainting it.
  connect(v_, &QScrollBar::valueChanged, this, [this](int v) { canvas_->move(canvas_->x(), -v); });
  connect(h_, &QScrollBar::valueChanged, this, [this](int v) { canvas_->move(-v, canvas_->y()); });
  connect(canvas_, &PageCanvas::PageEnded, this, &PageArea::FitScrollBars);
}

// The vertical bar is always placed, so its width is always taken off.
int PageArea::ViewWidth() const { return std::max(width() - v_->sizeHint().width(), 1); }

void PageArea::FitScrollBars() {
  const int vw = v_->sizeHint().width();
  const int hh = h_->sizeHint().height();
  v_->setGeometry(width() - vw, 0, vw, height());
  v_->setValue(0);
  // Example: a canvas 3017 high in an area 600 high gives a maximum of 2417, a page step of 241
  // and a single step of 24. Each step is at least 1.
  const int vmax = canvas_->height() - height();
  v_->setRange(0, std::max(vmax, 0));
  v_->setPageStep(std::max(vmax / 10, 1));
  v_->setSingleStep(std::max(vmax / 100, 1));
  const int hwidth = width() - vw;
  h_->setGeometry(0, height() - hh, hwidth, hh);
  // The horizontal bar appears only when the canvas is wider than the area minus the vertical bar.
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
  // setValue(0) emits nothing when a value is already 0, so the canvas is moved back explicitly.
  canvas_->move(0, 0);
}

void PageArea::Restore(int vertical, int horizontal) {
  // Each value is clamped to the ranges just refitted.
  v_->setValue(std::clamp(vertical, v_->minimum(), v_->maximum()));
  h_->setValue(std::clamp(horizontal, h_->minimum(), h_->maximum()));
}

void PageArea::resizeEvent(QResizeEvent*) {
  // Refitting resets both bars to 0. Resized lets the owner redraw and then call Restore.
  FitScrollBars();
  emit Resized();
}

void PageArea::wheelEvent(QWheelEvent* e) {
  const QPoint steps = e->angleDelta();
  const bool sideways = steps.x() != 0 || (e->modifiers() & Qt::ShiftModifier);
  const int delta = steps.x() != 0 ? steps.x() : steps.y();
  if (delta == 0) {
    // A zero delta is ignored so the event can travel on to the parent.
    e->ignore();
    return;
  }
  QScrollBar* bar = sideways && h_->isVisible() ? h_ : v_;
  // Example: one notch down (angle delta -120) with 17-pixel rows scrolls by 51 pixels. With shift
  // held and no horizontal bar shown, the vertical bar scrolls.
  const int px = -delta * kWheelRows * canvas_->RowHeight() / 120;
  bar->setValue(std::clamp(bar->value() + px, bar->minimum(), bar->maximum()));
  e->accept();
}

void PageArea::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    canvas_->CopyToClipboard();
    return;
  }
  const int row = canvas_->RowHeight();
  auto by = [](QScrollBar* b, int d) { b->setValue(std::clamp(b->value() + d, b->minimum(), b->maximum())); };
  switch (e->key()) {
    case Qt::Key_Down: by(v_, row); break;
    case Qt::Key_Up: by(v_, -row); break;
    // A page step keeps one row of the previous view in sight, and moves at least one row.
    case Qt::Key_PageDown: by(v_, std::max(height() - row, row)); break;
    case Qt::Key_PageUp: by(v_, -std::max(height() - row, row)); break;
    case Qt::Key_Home: v_->setValue(0); break;
    case Qt::Key_End: v_->setValue(v_->maximum()); break;
    case Qt::Key_Right: by(h_, row); break;
    case Qt::Key_Left: by(h_, -row); break;
    case Qt::Key_Escape: canvas_->ClearMark(); break;
    // Unhandled keys go to QWidget, which passes them on to the parent.
    default: QWidget::keyPressEvent(e); return;
  }
}

}  // namespace df::ui
