// The colours the window draws with, taken from the palette in use. The pages and tiles carry their
// colours as meaning (a red verdict, a yellow warning row, a dark blue bus text) in the colours of a
// white page; on a dark palette each is turned into one of the same hue that stays readable there.
#pragma once
#include <QColor>
#include <QPalette>

#include "drives/Rgb.h"

namespace df::ui {

class Theme {
 public:
  // The theme of a palette: dark when its base (the page background) is darker than its text.
  static Theme Of(const QPalette& palette);
  // The theme of the application's palette.
  static Theme Current();

  bool Dark() const { return dark_; }
  // The page and tile background and the normal text on it.
  QColor Base() const { return base_; }
  QColor Text() const { return text_; }
  // Frames of rows and cells.
  QColor Frame() const { return frame_; }
  // A colour meant for text or lines on the page background; an invalid colour is the normal text.
  QColor Ink(const QColor& c) const;
  QColor Ink(const Rgb& c) const { return Ink(QColor(c.r, c.g, c.b)); }
  // A colour meant as a background behind normal text (warning rows, header bars, fill bars).
  QColor Fill(const QColor& c) const;
  QColor Fill(const Rgb& c) const { return Fill(QColor(c.r, c.g, c.b)); }

 private:
  bool dark_ = false;
  QColor base_ = Qt::white;
  QColor text_ = Qt::black;
  QColor frame_{192, 192, 255};
};

// A palette for --palette: "light" (dark text on white) or "dark" (light text on near black).
QPalette PaletteNamed(bool dark);

}  // namespace df::ui
