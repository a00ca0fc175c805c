// The front end with Qt: the settings store on QSettings (read and written) and the update check over
// Qt's network module.
#include <QCoreApplication>
#include <QEventLoop>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/Commands.h"
#include "cli/FrontEnd.h"
#include "online/OnlineServices.h"
#include "settings/UserSettings.h"

namespace df::cli {

namespace {

// The front end opens no browser.
class NoOpener final : public online::IUrlOpener {
 public:
  // Every request to open a link is answered false, so the update check only yields text for the
  // terminal.
  bool Open(const std::string&) override { return false; }
};

}  // namespace

std::unique_ptr<ISettings> OpenCliSettings(const std::string& iniFile) { return OpenUserSettings(iniFile); }

// The front end built without Qt answers false here and passes the update check to the Qt program
// through Context::HandToQtProgram.
bool HasQtServices() { return true; }

// Runs one update check synchronously and answers the exit code. It is 0 only when the server gave
// a version verdict (new version or none) and a message was shown; in every other case an error
// line goes to Err() and it is 1.
int RunUpdateCheck(Context& ctx, const std::string& server) {
  std::unique_ptr<QCoreApplication> qapp;
  // QCoreApplication keeps references to argc and argv for its whole life, so both are static, not
  // locals of this call.
  static int argc = 1;
  static char name[] = "diskfacts-cli";
  static char* argv[] = {name, nullptr};
  // An application object is made only when none exists; the unique_ptr destroys it again when the
  // check returns.
  if (!QCoreApplication::instance()) qapp = std::make_unique<QCoreApplication>(argc, argv);

  // The check runs on a copy of the settings, so a server given on the command line overrides
  // "WebServer" for this check only and never reaches the stored settings.
  MemorySettings settings;
  for (const auto& [key, value] : ctx.Settings().All()) settings.Save(key, value);
  if (!server.empty()) settings.Save("WebServer", server);

  std::optional<online::OnlineMessage> shown;
  NoOpener opener;
  // The callback keeps the last message OnlineServices asks to show. It is printed on success and
  // is the fallback error text.
  online::OnlineServices services(settings, opener, [&shown](const online::OnlineMessage& m) { shown = m; });
  QEventLoop loop;
  online::RequestOutcome outcome = online::RequestOutcome::ConnectionError;
  QString detail;
  // RequestEnded carries the outcome and the detail text; quitting the loop returns control to
  // exec() below.
  QObject::connect(&services, &online::OnlineServices::RequestEnded, &loop,
                   [&](int, online::RequestOutcome result, const QString& text) {
                     outcome = result;
                     detail = text;
                     loop.quit();
                   });
  services.CheckForUpdates();
  loop.exec();

  // With a verdict but no message, the code falls through to the error path and its message starts
  // out empty.
  const bool verdict = outcome == online::RequestOutcome::NewVersion || outcome == online::RequestOutcome::NoNewVersion;
  if (verdict && shown) {
    if (ctx.Opts().json) {
      ctx.Out() << JsonText({{"message", shown->text}, {"newVersion", outcome == online::RequestOutcome::NewVersion}})
                << "\n";
    } else {
      ctx.Out() << shown->text << "\n";
    }
    return 0;
  }
  std::string message;
  // A malformed answer is quoted trimmed and cut to at most 200 characters.
  if (outcome == online::RequestOutcome::Malformed)
    message = "the server's answer is not a version: \"" + detail.trimmed().left(200).toStdString() + "\"";
  else if (shown)
    message = shown->text;
  // Only connection errors append the transport's detail text, in parentheses.
  if (outcome == online::RequestOutcome::ConnectionError && !detail.isEmpty())
    message += " (" + detail.toStdString() + ")";
  ctx.Err() << "diskfacts-cli: " << message << "\n";
  return 1;
}

}  // namespace df::cli
