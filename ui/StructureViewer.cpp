/*
 * Shows a structure::View either as a painted table on a tall surface moved by a separate scroll
 * bar, or as plain text in a read-only text box. ShowInfo builds the view, picks the mode and
 * shows one of the two widgets; the viewer owns view_ and the surface only keeps a pointer into
 * it. Scrolling moves the surface up by the scroll bar's value, and the wheel and the navigation
 * keys change that value. DoLayout, run from the constructor and on every resize, places all
 * widgets and refits the scroll bar's range.
 */
#include "ui/StructureViewer.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPainter>
#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace df::ui {

namespace {

QColor Colour(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// Verdana at 9.75 points, with a sans-serif style hint for when that family is missing.
QFont TableFont() {
  QFont f(QStringLiteral("Verdana"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(9.75);
  return f;
}

constexpr int kMargin = 4;

}  // namespace

StructureSurface::StructureSurface(QWidget* parent) : QWidget(parent) {
  setFont(TableFont());
  // The height of an 11-point line in pixels, plus 4.
  QFont eleven = TableFont();
  eleven.setPointSizeF(11);
  lineHeight_ = QFontMetrics(eleven).height() + 4;
}

void StructureSurface::wheelEvent(QWheelEvent* e) {
  // The window scrolls the table; an event made up by a program does not travel to it by itself.
  QApplication::sendEvent(window(), e);
}

void StructureSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme theme = Theme::Of(palette());
  p.fillRect(rect(), theme.Base());
  // Without a view, or in text mode, only the background is filled.
  if (!view_ || view_->isText) return;
  const int h = lineHeight_;
  const auto& cols = view_->columns;
  p.fillRect(0, 0, view_->tableWidth, h, theme.Fill(Colour(structure::kHeaderBackground)));
  QFont italic = font();
  italic.setItalic(true);
  QFont bold = font();
  bold.setBold(true);
  // Text is inset 2 pixels and cut off with an ellipsis when it is too wide; the frame is drawn
  // w-1 by h-1 so it stays inside the cell.
  auto cell = [&](int x, int y, int w, const QString& text, const QFont& f, const QColor& colour) {
    p.setFont(f);
    p.setPen(theme.Ink(colour));
    const QRect inner(x + 2, y, w - 4, h);
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(text, Qt::ElideRight, inner.width()));
    p.setPen(theme.Frame());
    p.drawRect(x, y, w - 1, h - 1);
  };
  int x = 0;
  for (const auto& c : cols) {
    cell(x, 0, c.width, QString::fromStdString(c.caption), italic, Colour(structure::kHeaderText));
    x += c.width;
  }
  int y = h;
  for (const auto& r : view_->rows) {
    if (r.background) p.fillRect(0, y, view_->tableWidth, h, theme.Fill(Colour(*r.background)));
    x = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      // A row with fewer cells than columns leaves the remaining cells empty but still framed.
      const QString text = i < r.cells.size() ? QString::fromStdString(r.cells[i]) : QString();
      // On a bold row only the first column is bold.
      cell(x, y, cols[i].width, text, i == 0 && r.bold ? bold : font(), QColor());
      x += cols[i].width;
    }
    y += h;
  }
}

StructureViewer::StructureViewer(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLog"));
  panel_ = new QWidget(this);
  surface_ = new StructureSurface(panel_);
  scrInfo_ = new QScrollBar(Qt::Vertical, panel_);
  scrInfo_->setObjectName(QStringLiteral("scrInfo"));
  // A scroll value v puts the surface's top at -v, so v pixels of the table are scrolled out above
  // the panel.
  connect(scrInfo_, &QScrollBar::valueChanged, this, [this](int v) { surface_->move(0, -v); });
  text1_ = new QPlainTextEdit(this);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text1_->setReadOnly(true);
  text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text1_->hide();
  cmdCopy_ = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
  cmdCopy_->hide();
  connect(cmdCopy_, &QPushButton::clicked, this, &StructureViewer::CopyToClipboard);
  cmdOk_ = new QPushButton(QStringLiteral("OK"), this);
  connect(cmdOk_, &QPushButton::clicked, this, &QDialog::accept);
  resize(960, 640);
  DoLayout();
}

void StructureViewer::ShowInfo(int infoType, const structure::Inputs& inputs) {
  const auto type = structure::InfoTypeFrom(infoType);
  if (!type) return;
  view_ = structure::Build(*type, inputs);
  setWindowTitle(QString::fromStdString(view_->caption));
  if (view_->isText) {
    text1_->setPlainText(QString::fromStdString(view_->text));
    panel_->hide();
    text1_->show();
    // The surface loses its pointer in text mode, so it paints only the background while hidden.
    surface_->SetView(nullptr);
    return;
  }
  const int h = surface_->LineHeight();
  surface_->SetView(&*view_);
  // The surface is at least 256 lines plus 256 pixels tall, more only when the rows need it: with
  // h = 22 that is 5888 pixels, and 300 rows need 302 * 22 = 6644.
  surface_->resize(surface_->width(), std::max(256 * h + 256, static_cast<int>(view_->rows.size() + 2) * h));
  scrInfo_->setValue(0);
  surface_->move(0, 0);
  FitScrollBar();
  panel_->show();
  text1_->hide();
}

void StructureViewer::FitScrollBar() {
  // The range stops one and a half panel heights before the surface's end: a 5888-pixel surface in
  // a 600-pixel panel gives a maximum of 4988, a page step of 499 and a single step of 50.
  const int max = static_cast<int>(surface_->height() - 1.5 * panel_->height());
  scrInfo_->setMaximum(std::max(max, 0));
  scrInfo_->setPageStep(std::max(static_cast<int>(std::lround(max / 10.0)), 1));
  scrInfo_->setSingleStep(std::max(static_cast<int>(std::lround(max / 100.0)), 1));
}

void StructureViewer::CopyToClipboard() {
  QClipboard* c = QApplication::clipboard();
  // The clipboard is cleared in either mode, but only text mode puts anything back into it.
  c->clear();
  if (view_ && view_->isText) c->setText(text1_->toPlainText());
}

void StructureViewer::wheelEvent(QWheelEvent* e) {
  if (!panel_->isVisible()) {
    QDialog::wheelEvent(e);
    return;
  }
  const int delta = e->angleDelta().y();
  // One notch of 120 units scrolls three lines; a notch down (delta -120) with 22-pixel lines adds
  // 66 pixels.
  const int px = -delta * 3 * surface_->LineHeight() / 120;
  scrInfo_->setValue(std::clamp(scrInfo_->value() + px, scrInfo_->minimum(), scrInfo_->maximum()));
  e->accept();
}

void StructureViewer::keyPressEvent(QKeyEvent* e) {
  if (panel_->isVisible()) {
    const int line = surface_->LineHeight();
    auto by = [this](int d) { scrInfo_->setValue(std::clamp(scrInfo_->value() + d, scrInfo_->minimum(), scrInfo_->maximum())); };
    switch (e->key()) {
      case Qt::Key_Down: by(line); return;
      case Qt::Key_Up: by(-line); return;
      // Page Down moves one line less than the panel height, so the last line of the old view
      // stays visible.
      case Qt::Key_PageDown: by(panel_->height() - line); return;
      case Qt::Key_PageUp: by(line - panel_->height()); return;
      case Qt::Key_Home: scrInfo_->setValue(0); return;
      case Qt::Key_End: scrInfo_->setValue(scrInfo_->maximum()); return;
      default: break;
    }
  }
  QDialog::keyPressEvent(e);
}

void StructureViewer::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  DoLayout();
}

void StructureViewer::DoLayout() {
  const int w = width();
  const int h = height();
  const int bh = 26;
  const int by = h - kMargin - bh;
  cmdOk_->setGeometry(w - kMargin - 90, by, 90, bh);
  cmdCopy_->setGeometry(w - 2 * kMargin - 90 - 150, by, 150, bh);
  text1_->setGeometry(0, 0, w, std::max(by - kMargin, 0));
  panel_->setGeometry(0, 0, w, std::max(by - kMargin, 0));
  const int sw = scrInfo_->sizeHint().width();
  scrInfo_->setGeometry(panel_->width() - sw, 0, sw, panel_->height());
  // The surface keeps its current y and height, so resizing does not change the scroll position.
  surface_->setGeometry(0, surface_->y(), panel_->width() - sw, surface_->height());
  if (view_ && !view_->isText) FitScrollBar();
}

}  // namespace df::ui
