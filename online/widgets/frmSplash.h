// The about box: the about-box content in a modal dialog over the main window.
#pragma once
#include <QDialog>

#include "online/AboutBox.h"
#include "online/UrlOpener.h"

class QLabel;
class QPushButton;

namespace df::online {

class frmSplash : public QDialog {
 public:
  // `opener` must outlive the dialog; the links open through it.
  frmSplash(const AboutBoxModel& model, IUrlOpener& opener, QWidget* parent = nullptr);

  QPushButton* WebButton() const { return web_; }
  QPushButton* MailButton() const { return mail_; }
  QPushButton* PictureButton() const { return picture_; }
  QPushButton* OkButton() const { return ok_; }

 protected:
  // Releasing any key or mouse button over the box closes it.
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPushButton* web_ = nullptr;
  QPushButton* mail_ = nullptr;
  QPushButton* picture_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace df::online
