// A layout that places its widgets in a row and starts a new row when the next one does not fit.
// Widgets marked to keep right (the sector strip, the log pager) stand at the right end of their row.
#pragma once
#include <QLayout>
#include <QList>

namespace df::ui {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;
  // The widget stands at the right end of its row.
  void KeepRight(QWidget* w) { keepRight_.append(w); }

 private:
  // Places the items in `rect` (only measures when `apply` is false); answers the height used.
  int DoLayout(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int spacing_;
  QList<QWidget*> keepRight_;
};

}  // namespace df::ui
