// The desktop's opener (QDesktopServices), for the window; needs Qt Gui and a QGuiApplication.
// Kept to this header so the library and the command-line front end do not depend on Qt Gui.
#pragma once
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "online/UrlOpener.h"

namespace df::online {

class DesktopUrlOpener final : public IUrlOpener {
 public:
  bool Open(const std::string& url) override {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  }
};

}  // namespace df::online
