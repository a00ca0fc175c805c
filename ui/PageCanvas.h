// The page canvas and its scrolling area: pages are drawn row by row into one picture that is frozen
// at the end of the page; anything drawn after that (a drag line) is temporary. Every text drawn is
// kept with its place, so a cut text shows whole in its tool tip and a value, a row or the page can
// be copied as text.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "ui/Theme.h"

class QPainter;

namespace df::ui {

inline const QColor kFrameColour(192, 192, 255);
inline const QColor kButtonText(0, 0, 0);

// The caption column of an information row: 255 pixels as the pages are laid out, wider when the
// font needs it for the longest caption (at most half the page).
inline constexpr int kCaptionWidth = 255;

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
  // The caption column of the information rows of the next page (kCaptionWidth unless set).
  void SetCaptionWidth(int width) { captionWidth_ = width; }
  int CaptionWidth() const { return captionWidth_; }
  // The caption column the captions need in the canvas font, for a page `pageWidth` wide.
  int CaptionWidthFor(const QStringList& captions, int pageWidth) const;

  // ---- page framework ----
  void BeginPage(int width);
  int PageWidth() const { return image_.width(); }
  void DrawSectionTitle(const QString& text);
  void DrawInfoRow(const QString& caption, const QString& value, bool framed, const QColor& valueColour = {},
                   bool italic = false);
  // Draws at (x, PageY); x moves on by the width.
  void DrawCell(int& x, int width, const QString& text, bool framed, bool centred, const QColor& colour = {},
                bool bold = false, bool italic = false);
  // A background (a warning row, a header bar); white is the page's own background.
  void FillRect(const QRect& r, const QColor& c);
  // A horizontal gradient from the page background at the left to `to` at the right.
  void GradientRect(const QRect& r, const QColor& to);
  void SectionGap();
  void NextRow() { pageY_ += rowHeight_; }
  void EndPage();
  // Paints over one row of the frozen page and draws it again (the serial row).
  void RedrawInfoRow(int y, const QString& caption, const QString& value);

  int PageY() const { return pageY_; }
  void SetPageY(int y) { pageY_ = y; }
  const QImage& Picture() const { return image_; }

  // The three canvas buttons: 0 and 1 "search", 2 "Web". They stand at the right end of the row.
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

  // ---- the texts of the page ----
  // Texts drawn from here on form a block of their own (a second table beside the first); the page
  // text lists the blocks one after the other.
  void BeginTextBlock() { ++block_; }
  // The text of the cell under `at` (canvas coordinates); nothing when no text is there.
  std::optional<QString> ValueAt(QPoint at) const;
  // The cells of the row under `at`, joined by tabs.
  std::optional<QString> RowAt(QPoint at) const;
  // Every row of the page, one line each, its cells joined by tabs.
  QString PageText() const;
  // The whole text of a cut text under `at`; nothing when the text there is shown whole.
  std::optional<QString> CutTextAt(QPoint at) const;
  // The row marked by the last click (copied by Ctrl+C); nothing when none is.
  std::optional<QPoint> MarkedPoint() const { return marked_; }
  void ClearMark();
  // Ctrl+C: the marked row, or the whole page when no row is marked.
  void CopyToClipboard() const;
  // The context menu for a point of the canvas: "Copy Value", "Copy Row", "Copy Page".
  std::unique_ptr<QMenu> MakeContextMenu(QPoint at);

 signals:
  void CanvasButtonClicked(int index);
  void ColumnResized(int columnId, int width);
  void RowClicked(int id);
  void PageEnded();

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  struct TextCell {
    QRect rect;
    QString text;
    bool cut = false;
  };
  struct TextRow {
    int block = 0;
    int top = 0;
    int bottom = 0;
    std::vector<TextCell> cells;
  };
  void DrawText(const QRect& r, const QString& text, Qt::Alignment align, const QColor& colour, int rowTop);
  void EnsureHeight(int bottom);
  bool IsFrame(int x, int y) const;
  const TextRow* RowUnder(QPoint at) const;

  Theme theme_;
  QFont font_;
  int rowHeight_ = 17;
  int captionWidth_ = kCaptionWidth;
  int pageY_ = 0;
  QImage image_;
  std::unique_ptr<QPainter> painter_;
  std::array<QPushButton*, 3> buttons_{};
  std::vector<std::pair<int, int>> columns_;
  std::vector<std::pair<QRect, int>> clickRows_;
  std::vector<TextRow> textRows_;
  int block_ = 0;
  std::optional<QPoint> marked_;
  bool onBorder_ = false;
  bool dragging_ = false;
  int dragColumn_ = 0;
  int dragLeft_ = 0;
  int dragWidth_ = 0;
  int dragX_ = -1;
};

// The clipping area with the canvas and its two scroll bars. The wheel and the arrow, page, Home
// and End keys scroll it; Ctrl+C copies the marked row or the page.
class PageArea : public QWidget {
  Q_OBJECT
 public:
  explicit PageArea(QWidget* parent = nullptr);
  PageCanvas* Canvas() { return canvas_; }
  QScrollBar* VBar() { return v_; }
  QScrollBar* HBar() { return h_; }
  // Sets both bars to 0 and refits their ranges to the canvas.
  void FitScrollBars();
  // The width a page has without a horizontal scroll bar.
  int ViewWidth() const;
  // Puts both bars back to these values after a page was drawn again (kept within their ranges).
  void Restore(int vertical, int horizontal);

 signals:
  // The area changed its size (a page that follows the width is drawn again).
  void Resized();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  PageCanvas* canvas_;
  QScrollBar* v_;
  QScrollBar* h_;
};

}  // namespace df::ui
