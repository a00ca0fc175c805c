// The alert window: "WARNING!" and the message of a drive that runs too hot.
#pragma once
#include <QDialog>
#include <QLabel>
#include <string>

namespace df::ui {

class frmAlert : public QDialog {
  Q_OBJECT
 public:
  explicit frmAlert(QWidget* owner);
  // Warning type 1 (temperature) sets the message; other types leave it unchanged.
  void SetAlert(int warningType, int value, const std::string& driveName);
  // An alert of another kind (a worse verdict, growing sector counts, ...) in its own words.
  void SetAlertText(const std::string& text);
  QString MessageText() const { return message_->text(); }

 private:
  QLabel* message_;
};

}  // namespace df::ui
