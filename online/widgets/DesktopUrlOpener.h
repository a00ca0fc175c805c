// The desktop's opener (QDesktopServices: the user's browser and mail program), for the window.
// Needs a QGuiApplication; kept out of the online library so the command-line front end needs no Qt Gui.
#pragma once
#include <string>

#include "online/UrlOpener.h"

namespace df::online {

class DesktopUrlOpener final : public IUrlOpener {
 public:
  bool Open(const std::string& url) override;
};

}  // namespace df::online
