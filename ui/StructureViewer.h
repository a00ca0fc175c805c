// The structure viewer (frmLog): the IDENTIFY DEVICE and DCO word tables and the feature / command list
// drawn on a scrolled surface, or the debug log in a text box.
#pragma once
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <optional>

#include "drives/StructureView.h"

namespace df::ui {

// The drawing surface: paints a structure table.
class StructureSurface : public QWidget {
  Q_OBJECT
 public:
  explicit StructureSurface(QWidget* parent = nullptr);
  void SetView(const structure::View* view) { view_ = view; update(); }
  int LineHeight() const { return lineHeight_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  const structure::View* view_ = nullptr;
  int lineHeight_ = 18;
};

class StructureViewer : public QDialog {
  Q_OBJECT
 public:
  explicit StructureViewer(QWidget* parent = nullptr);

  // Shows the content of an info type (0 debug log, 1 IDENTIFY, 2 feature list, 3 DCO); any other
  // number leaves the window as it was.
  void ShowInfo(int infoType, const structure::Inputs& inputs);

  const structure::View* View() const { return view_ ? &*view_ : nullptr; }
  QScrollBar* ScrollBar() const { return scrInfo_; }
  StructureSurface* Surface() const { return surface_; }
  QWidget* Panel() const { return panel_; }
  QPlainTextEdit* Text() const { return text1_; }
  QPushButton* CopyButton() const { return cmdCopy_; }
  QPushButton* OkButton() const { return cmdOk_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void DoLayout();
  void FitScrollBar();
  void CopyToClipboard();

  std::optional<structure::View> view_;
  QWidget* panel_;
  StructureSurface* surface_;
  QScrollBar* scrInfo_;
  QPlainTextEdit* text1_;
  QPushButton* cmdCopy_;
  QPushButton* cmdOk_;
};

}  // namespace df::ui
