/*
 * Only an address that parses in strict mode reaches the desktop; otherwise the result is false.
 */
#include "online/widgets/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace df::online {

bool DesktopUrlOpener::Open(const std::string& url) {
  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  return target.isValid() && QDesktopServices::openUrl(target);
}

}  // namespace df::online
