// The online services behind the menus and buttons: update check, controller look-up, web search,
// "Web", "E-Mail" and the picture link. Results reach the caller as message-box texts.
#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "online/CDownload.h"
#include "online/OnlineTexts.h"
#include "online/UrlOpener.h"
#include "settings/ISettings.h"

namespace df::online {

// What request a download is for (its Tag).
inline constexpr int kTagUpdateCheck = 0;
inline constexpr int kTagControllerReport = 1;

// How a request ended.
enum class RequestOutcome { NewVersion, NoNewVersion, Malformed, Reported, NotFound, ConnectionError };

class OnlineServices : public QObject {
  Q_OBJECT
 public:
  using MessageSink = std::function<void(const OnlineMessage&)>;
  // `settings` and `opener` must outlive this object. Addresses are read from `settings` at each use.
  OnlineServices(const ISettings& settings, IUrlOpener& opener, MessageSink sink, QObject* parent = nullptr);

  // Identity and limits given to every request (tests set them; the default is this machine).
  void SetIdentity(const ClientIdentity& identity) { identity_ = identity; }
  void SetLimits(const DownloadLimits& limits) { limits_ = limits; }
  // The country sent with the update check (default: the locale's).
  void SetCountry(const QString& country) { country_ = country; }

  // "Check for Updates".
  void CheckForUpdates();
  // A "search" button beside an unknown controller's vendor or device.
  void LookUpController(const std::string& vendorId, const std::string& chipId);
  // "search disk online...": the model of the current drive.
  void SearchDiskOnline(const std::string& productId);
  // "Web", "E-Mail" and the picture link.
  void OpenWeb();
  void OpenMail();
  void OpenPicturePage();

  // The request under way or last made (the window's cInet); nullptr before the first.
  CDownload* Current() const { return current_; }

 signals:
  // A request ended; the message (if any) has already gone to the sink. `detail`: the error's
  // description, or the answer that was not a version.
  void RequestEnded(int tag, df::online::RequestOutcome outcome, const QString& detail);

 private:
  void StartDownload(const std::string& url, int tag);
  void Show(OnlineMessage message);

  const ISettings& settings_;
  IUrlOpener& opener_;
  MessageSink sink_;
  std::optional<ClientIdentity> identity_;
  std::optional<QString> country_;
  DownloadLimits limits_;
  QPointer<CDownload> current_;
};

}  // namespace df::online
