#include "ui/TrayIcons.h"

#include <algorithm>
#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "ui/PlainText.h"

namespace df::ui {

QImage DrawTrayIcon(const monitoring::TrayFace& face, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  img.fill(Qt::transparent);
  QPainter p(&img);
  // Verdana where the desktop has it; a sans-serif face otherwise. Bold and sized to the square, so two
  // digits fill it.
  QFont f(QStringLiteral("Verdana"));
  f.setStyleHint(QFont::SansSerif);
  f.setBold(true);
  f.setPixelSize(std::max(6, size * 3 / 4));
  // Three digits (100 °C and more) would be clipped to two and misread: the face shrinks until they fit.
  const QString text = QString::fromStdString(face.text);
  while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(text) > size) f.setPixelSize(f.pixelSize() - 1);
  p.setFont(f);
  p.setPen(QColor(face.colour.r, face.colour.g, face.colour.b));
  p.setClipRect(0, 0, size, size);
  p.drawText(QRect(0, 0, size, size), Qt::AlignLeft | Qt::AlignTop, text);
  return img;
}

TrayIcons::TrayIcons(QIcon windowIcon, QObject* parent) : QObject(parent), windowIcon_(std::move(windowIcon)) {
  menu_ = new QMenu();
  menu_->setObjectName(QStringLiteral("TrayIconMenu"));
  QAction* show = menu_->addAction(QStringLiteral("Show Mainwindow"));
  QFont bold = show->font();
  bold.setBold(true);
  show->setFont(bold);
  menu_->setDefaultAction(show);
  menu_->addSeparator();
  QAction* exit = menu_->addAction(QStringLiteral("Exit"));
  connect(show, &QAction::triggered, this, &TrayIcons::ShowWindowRequested);
  connect(exit, &QAction::triggered, this, &TrayIcons::ExitRequested);
}

TrayIcons::~TrayIcons() {
  SetCount(0);
  delete menu_;
}

void TrayIcons::SetCount(int count) {
  while (Count() > count) {
    QSystemTrayIcon* i = icons_.back();
    i->hide();
    delete i;
    icons_.pop_back();
    faces_.pop_back();
  }
  while (Count() < count) {
    // The window's icon until the first temperature is drawn; "--" when the window has none.
    QIcon first = windowIcon_;
    if (first.isNull()) first = QIcon(QPixmap::fromImage(DrawTrayIcon(monitoring::TrayFaceFor(std::nullopt, 100), 32)));
    auto* i = new QSystemTrayIcon(first, this);
    i->setContextMenu(menu_);
    connect(i, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) emit ShowWindowRequested();
    });
    // Without a tray the icon is kept (tip and picture stay current) but not shown.
    if (QSystemTrayIcon::isSystemTrayAvailable()) i->show();
    icons_.push_back(i);
    faces_.push_back({});
  }
}

bool TrayIcons::Update(int position, const monitoring::TrayFace& face, const QString& tip) {
  QSystemTrayIcon* i = Icon(position);
  if (!i) return false;
  QIcon icon;
  for (int size : {16, 32, 64}) {
    const QImage img = DrawTrayIcon(face, size);
    if (img.isNull()) return false;  // the icon stays as it was
    icon.addPixmap(QPixmap::fromImage(img));
  }
  if (icon.isNull()) return false;
  i->setIcon(icon);
  i->setToolTip(PlainToolTip(tip));
  faces_[static_cast<std::size_t>(position - 1)] = face;
  return true;
}

void TrayIcons::Notify(int position, const QString& title, const QString& text) {
  QSystemTrayIcon* i = Icon(position);
  if (!i) i = Icon(1);
  if (i && QSystemTrayIcon::supportsMessages()) i->showMessage(title, PlainToolTip(text), QSystemTrayIcon::Warning);
}

QSystemTrayIcon* TrayIcons::Icon(int position) const {
  if (position < 1 || position > Count()) return nullptr;
  return icons_[static_cast<std::size_t>(position - 1)];
}

const monitoring::TrayFace* TrayIcons::Face(int position) const {
  if (position < 1 || position > Count()) return nullptr;
  return &faces_[static_cast<std::size_t>(position - 1)];
}

}  // namespace df::ui
