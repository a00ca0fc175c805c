// The sector view on the page canvas: the dump of the current sector, the navigation strip (back,
// sector number, forward, save) and the pop-up menu "SectorBrowser".
#pragma once
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "partitions/SectorView.h"

class clsDiskFacts;

namespace df::ui {

class PageCanvas;

class SectorPage : public QObject {
  Q_OBJECT
 public:
  // Asks for a file to write (title, filter); empty: cancelled.
  using AskFile = std::function<QString(const QString& title, const QString& filter)>;
  using Message = std::function<void(const QString& text)>;

  SectorPage(PageCanvas* canvas, QWidget* stripParent, AskFile askFile, Message message);

  // The drive whose sectors are shown; rebuilds the pop-up menu.
  void SetDrive(std::shared_ptr<clsDiskFacts> drive);
  // Shows this sector (the sector view, `MBR_Click`).
  void Show(std::uint64_t sector);
  std::uint64_t BrowserSector() const { return sector_; }
  const std::optional<sectorview::SectorDump>& Model() const { return dump_; }

  // The navigation strip `picSB`: back, the sector box, forward, "Save", "Save MBR", "Goto".
  QWidget* Strip() const { return strip_; }
  QLineEdit* SectorBox() const { return txtSB_; }
  QPushButton* BackButton() const { return back_; }
  QPushButton* ForwardButton() const { return forward_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* SaveMbrButton() const { return saveMbr_; }
  QMenu* Menu() const { return menu_; }

  void SaveSector();
  void SaveMbr();
  // The sector box refused what was typed (not a number): it shows red with a tip until edited.
  bool Refused() const { return refused_; }

 signals:
  // The view was drawn (the window then counts it as its current page).
  void Shown();

 private:
  void Refuse();
  void SetRefused(bool refused);
  void Draw();
  void Save(std::uint64_t sector, const char* procedure);
  void RebuildMenu();

  PageCanvas* canvas_;
  AskFile askFile_;
  Message message_;
  std::shared_ptr<clsDiskFacts> drive_;
  std::uint64_t sector_ = 0;
  std::optional<sectorview::SectorDump> dump_;
  QWidget* strip_;
  QPushButton* back_;
  QLineEdit* txtSB_;
  QPushButton* forward_;
  QPushButton* save_;
  QPushButton* saveMbr_;
  QToolButton* goto_;
  QMenu* menu_;
  bool refused_ = false;
};

}  // namespace df::ui
