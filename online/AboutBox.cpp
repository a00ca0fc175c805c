/*
 * Fills the about box texts from the online addresses, the version, the vendor and device counts
 * and the source line count. ThisAboutBox gathers those inputs from the running program and passes
 * them to BuildAboutBox, which only formats strings.
 */
#include "online/AboutBox.h"

#include "drives/IdNames.h"
#include "online/SourceLines.h"

namespace df::online {

AboutBoxModel BuildAboutBox(const OnlineAddresses& addresses, const ProgramVersion& version, int vendorCount,
                            int deviceCount, long sourceLines) {
  AboutBoxModel m;
  m.caption = "Info about DiskFacts";
  m.title = "Orlo DiskFacts";
  m.versionLine = "Version " + version.Text();
  m.legalNotice = std::string(kLegalNotice);
  m.linesLine = "Lines: " + std::to_string(sourceLines);
  // The counts are joined with newlines so the box shows three lines under one heading.
  m.database =
      "Database:\nVendor ID's: " + std::to_string(vendorCount) + "\nDevice ID's: " + std::to_string(deviceCount);
  m.webLabel = "Web: " + addresses.server;
  m.webUrl = HomePageUrl(addresses);
  const std::string mailUrl = MailUrl(addresses);
  m.mailLabel = "E-Mail: " + mailUrl.substr(7);  // without "mailto:"
  m.mailUrl = mailUrl;
  m.pictureUrl = addresses.picturePage;
  m.okLabel = "OK";
  return m;
}

AboutBoxModel ThisAboutBox(const ISettings& settings) {
  return BuildAboutBox(ReadOnlineAddresses(settings), ThisProgramVersion(), VendorCount(), DeviceCount(),
                       SourceLineCount());
}

// Returns a constant compiled into the build, so the figure never changes at run time.
long SourceLineCount() { return kSourceLines; }

}  // namespace df::online
