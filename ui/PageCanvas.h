// The page canvas and its scrolling area: pages are drawn row by row into one picture that is frozen
// at the end of the page; anything drawn after that (a drag line) is temporary.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace df::ui {

inline const QColor kFrameColour(192, 192, 255);
inline const QColor kButtonText(0, 0, 0);

class PageCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit PageCanvas(QWidget* parent = nullptr);
  ~PageCanvas() override;

  void SetInfoFont(const QFont& font, int rowHeight);
  const QFont& InfoFont() const { return font_; }
  int RowHeight() const { return rowHeight_; }
  // Height of the font in pixels (the canvas buttons, the gap between sections).
  int FontPixels() const;

  // ---- page framework ----
  void BeginPage(int width);
  void DrawSectionTitle(const QString& text);
  void DrawInfoRow(const QString& caption, const QString& value, bool framed, const QColor& valueColour = {},
                   bool italic = false);
  // Draws at (x, PageY); x moves on by the width.
  void DrawCell(int& x, int width, const QString& text, bool framed, bool centred, const QColor& colour = {},
                bool bold = false, bool italic = false);
  void FillRect(const QRect& r, const QColor& c);
  // A horizontal gradient from white at the left to `to` at the right.
  void GradientRect(const QRect& r, const QColor& to);
  void SectionGap();
  void NextRow() { pageY_ += rowHeight_; }
  void EndPage();
  // Paints over one row of the frozen page and draws it again (the serial row).
  void RedrawInfoRow(int y, const QString& caption, const QString& value);

  int PageY() const { return pageY_; }
  void SetPageY(int y) { pageY_ = y; }
  const QImage& Picture() const { return image_; }

  // The three canvas buttons: 0 and 1 "search", 2 "Web".
  QPushButton* CanvasButton(int i) { return buttons_[static_cast<std::size_t>(i)]; }
  void PlaceButton(int i, const QString& caption, bool enabled);
  void HideButtons();

  // Table columns whose borders can be dragged: (column id, width) in display order, the table's
  // left edge at x = 15. Empty: no dragging.
  void SetColumns(std::vector<std::pair<int, int>> columns) { columns_ = std::move(columns); }
  bool OnBorder() const { return onBorder_; }

  // Free text in a rectangle with its own font (single line, elided), and a frame around a rectangle.
  void DrawTextIn(const QRect& r, const QString& text, const QFont& font, const QColor& colour = {});
  void FrameRect(const QRect& r);
  // Rows that answer a click with RowClicked(id); cleared when a page begins.
  void AddClickRow(const QRect& r, int id) { clickRows_.emplace_back(r, id); }
  const std::vector<std::pair<QRect, int>>& ClickRows() const { return clickRows_; }

 signals:
  void CanvasButtonClicked(int index);
  void ColumnResized(int columnId, int width);
  void RowClicked(int id);
  void PageEnded();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void DrawText(const QRect& r, const QString& text, Qt::Alignment align, const QColor& colour);
  void EnsureHeight(int bottom);
  bool IsFrame(int x, int y) const;

  QFont font_;
  int rowHeight_ = 17;
  int pageY_ = 0;
  QImage image_;
  std::unique_ptr<QPainter> painter_;
  std::array<QPushButton*, 3> buttons_{};
  std::vector<std::pair<int, int>> columns_;
  std::vector<std::pair<QRect, int>> clickRows_;
  bool onBorder_ = false;
  bool dragging_ = false;
  int dragColumn_ = 0;
  int dragLeft_ = 0;
  int dragWidth_ = 0;
  int dragX_ = -1;
};

// The clipping area with the canvas and its two scroll bars.
class PageArea : public QWidget {
  Q_OBJECT
 public:
  explicit PageArea(QWidget* parent = nullptr);
  PageCanvas* Canvas() { return canvas_; }
  QScrollBar* VBar() { return v_; }
  QScrollBar* HBar() { return h_; }
  // Sets both bars to 0 and refits their ranges to the canvas.
  void FitScrollBars();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  PageCanvas* canvas_;
  QScrollBar* v_;
  QScrollBar* h_;
};

}  // namespace df::ui
