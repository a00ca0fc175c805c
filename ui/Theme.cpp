#include "ui/Theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>

namespace df::ui {

namespace {

constexpr double kGrey = 0.15;  // saturation below which a colour counts as grey

bool IsWhite(const QColor& c) { return c.red() == 255 && c.green() == 255 && c.blue() == 255; }

}  // namespace

Theme Theme::Of(const QPalette& p) {
  Theme t;
  t.base_ = p.color(QPalette::Active, QPalette::Base);
  t.text_ = p.color(QPalette::Active, QPalette::Text);
  t.dark_ = t.base_.lightnessF() < t.text_.lightnessF();
  // The light frame of a white page; on a dark page a muted blue that still shows.
  t.frame_ = t.dark_ ? QColor(84, 84, 140) : QColor(192, 192, 255);
  return t;
}

Theme Theme::Current() { return Of(QGuiApplication::palette()); }

QColor Theme::Ink(const QColor& c) const {
  if (!c.isValid()) return text_;
  if (!dark_) return c;
  const QColor hsl = c.toHsl();
  const double l = hsl.lightnessF();
  if (hsl.hslSaturationF() < kGrey) return l < 0.5 ? text_ : c;
  // Dark inks become light ones of the same hue; bright ones are lifted a little.
  const double lifted = std::max(l < 0.5 ? 1.0 - l : l, 0.62);
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(std::min(lifted, 0.85)));
}

QColor Theme::Fill(const QColor& c) const {
  if (!c.isValid() || IsWhite(c)) return base_;
  if (!dark_) return c;
  const QColor hsl = c.toHsl();
  // Light backgrounds turn into dark ones of the same hue, dark ones into a mid grey, so the light
  // text of the palette reads on every one of them.
  const double l = 0.12 + (1.0 - hsl.lightnessF()) * 0.2;
  return QColor::fromHslF(std::max(hsl.hslHueF(), 0.0f), hsl.hslSaturationF(), static_cast<float>(l));
}

QPalette PaletteNamed(bool dark) {
  if (!dark) {
    QPalette p(QColor(240, 240, 240));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Highlight, QColor(48, 140, 198));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    return p;
  }
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), text(225, 225, 225), disabled(120, 120, 120);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(58, 58, 62));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(255, 90, 90));
  p.setColor(QPalette::Light, QColor(80, 80, 84));
  p.setColor(QPalette::Midlight, QColor(66, 66, 70));
  p.setColor(QPalette::Mid, QColor(40, 40, 42));
  p.setColor(QPalette::Dark, QColor(20, 20, 22));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, QColor(42, 110, 180));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(110, 170, 255));
  p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

}  // namespace df::ui
