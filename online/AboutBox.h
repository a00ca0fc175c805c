// The content of the about box ("About" in the Info menu): texts, links and figures, without a window.
#pragma once
#include <string>

#include "online/OnlineTexts.h"
#include "settings/ISettings.h"

namespace df::online {

struct AboutBoxModel {
  std::string caption;      // "Info about DiskFacts"
  std::string title;        // "Orlo DiskFacts" (Times New Roman 18, bold italic)
  std::string versionLine;  // "Version 5.4.614"
  std::string legalNotice;
  std::string linesLine;           // "Lines: " and the program's source lines
  std::string database;            // "Database:\nVendor ID's: n\nDevice ID's: m"
  std::string webLabel, webUrl;    // "Web: " + address; opens the home page
  std::string mailLabel, mailUrl;  // "E-Mail: " + address; opens a new mail
  std::string pictureUrl;          // behind the picture
  std::string okLabel;             // "OK"
};

inline constexpr std::string_view kLegalNotice = "Copyright (C) the DiskFacts developers";

AboutBoxModel BuildAboutBox(const OnlineAddresses& addresses, const ProgramVersion& version, int vendorCount,
                            int deviceCount, long sourceLines);
// The about box of this program: its settings, the loaded PCI tables and its source lines.
AboutBoxModel ThisAboutBox(const ISettings& settings);

// Lines of this program's source files, counted when it was built.
long SourceLineCount();

}  // namespace df::online
