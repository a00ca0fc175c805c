// One status icon per drive of the catalogue with its temperature drawn in, a tip, a double-click that
// brings the window back and the menu "Show Mainwindow" / "Exit".
#pragma once
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <vector>

#include "monitoring/TrayFace.h"

namespace df::ui {

// The icon picture: transparent background, the text top-left in its colour, clipped to the square.
QImage DrawTrayIcon(const monitoring::TrayFace& face, int size = 16);

class TrayIcons : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcons(QIcon windowIcon, QObject* parent = nullptr);
  ~TrayIcons() override;

  // Makes exactly `count` icons (positions 1..count); new ones show the window's icon and `tips`.
  void SetCount(int count);
  int Count() const { return static_cast<int>(icons_.size()); }
  // Redraws icon `position` (1-based); false when there is no such icon or the picture cannot be made.
  bool Update(int position, const monitoring::TrayFace& face, const QString& tip);
  // Shows a desktop notification through icon `position` (the first icon when out of range).
  void Notify(int position, const QString& title, const QString& text);
  QSystemTrayIcon* Icon(int position) const;
  QMenu* Menu() const { return menu_; }
  // The face last drawn into icon `position`.
  const monitoring::TrayFace* Face(int position) const;

 signals:
  void ShowWindowRequested();
  void ExitRequested();

 private:
  QIcon windowIcon_;
  QMenu* menu_;
  std::vector<QSystemTrayIcon*> icons_;
  std::vector<monitoring::TrayFace> faces_;
};

}  // namespace df::ui
