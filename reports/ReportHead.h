// The head of a report written now on this machine. Header only: it uses the online addresses, which
// the front ends link and the core library does not.
#pragma once
#include <ctime>

#include "online/OnlineTexts.h"
#include "reports/Report.h"
#include "settings/ISettings.h"
#include "system/clsOperatingSystem.h"

namespace df::report {

inline Head HeadForNow(const ISettings& settings, std::time_t now = std::time(nullptr)) {
  Head h;
  h.version = online::ThisProgramVersion().Text();
  h.date = DateText(now);
  const clsOperatingSystem os = clsOperatingSystem::ForThisMachine();
  h.osName = os.FullName(1);
  h.architecture = os.Architecture();
  const online::OnlineAddresses a = online::ReadOnlineAddresses(settings);
  h.homePage = online::HomePageUrl(a);
  h.mailLink = online::MailUrl(a);
  return h;
}

}  // namespace df::report
