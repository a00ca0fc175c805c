/*
 * Connects the program's online actions to two channels: links go to the user's browser or mail
 * program through the opener, while the update check and the controller report go out as CDownload
 * requests. Addresses are read from the settings on every call. Only one download is tracked in
 * current_. StartDownload retires the old one before wiring the new one's signals, and each
 * handler sends any message to the sink before emitting RequestEnded with the download's tag.
 */
#include "online/OnlineServices.h"

namespace df::online {

OnlineServices::OnlineServices(const ISettings& settings, IUrlOpener& opener, MessageSink sink, QObject* parent)
    : QObject(parent), settings_(settings), opener_(opener), sink_(std::move(sink)) {}

void OnlineServices::Show(OnlineMessage message) {
  if (sink_) sink_(message);
}

void OnlineServices::CheckForUpdates() {
  // A country from SetCountry takes precedence over the locale's; UpdateCheckUrl later removes its
  // blanks.
  const QString country = country_ ? *country_ : LocaleCountryName();
  StartDownload(UpdateCheckUrl(ReadOnlineAddresses(settings_), ThisProgramVersion(), country.toStdString()),
                kTagUpdateCheck);
}

void OnlineServices::LookUpController(const std::string& vendorId, const std::string& chipId) {
  const OnlineAddresses a = ReadOnlineAddresses(settings_);
  opener_.Open(PciDatabaseUrl(a, chipId));
  // The database page opens in the browser at once, whether or not the report download later
  // succeeds.
  StartDownload(ControllerReportUrl(a, vendorId, chipId, ThisProgramVersion()), kTagControllerReport);
}

void OnlineServices::SearchDiskOnline(const std::string& productId) {
  opener_.Open(WebSearchUrl(ReadOnlineAddresses(settings_), productId));
}

void OnlineServices::OpenWeb() { opener_.Open(HomePageUrl(ReadOnlineAddresses(settings_))); }

void OnlineServices::OpenMail() { opener_.Open(MailUrl(ReadOnlineAddresses(settings_))); }

void OnlineServices::OpenPicturePage() { opener_.Open(ReadOnlineAddresses(settings_).picturePage); }

void OnlineServices::StartDownload(const std::string& url, int tag) {
  // A new request drops the previous one: its events stop.
  if (current_) {
    current_->Cancel();
    // deleteLater defers deletion to the event loop, so a download whose own signal handler is
    // still running is not destroyed under it.
    current_->deleteLater();
  }
  auto* d = new CDownload(this);
  current_ = d;
  if (identity_) d->SetIdentity(*identity_);
  d->SetLimits(limits_);
  d->SetURL(QString::fromStdString(url));
  d->SetAccessType(2);
  d->SetTag(tag);
  connect(d, &CDownload::Starting, this, [this, d](qint64, const QString& header) {
    // "404 Not Found", or a 404 status line with another reason phrase ("404 File not found").
    const QString statusLine = header.left(header.indexOf(QLatin1String("\r\n")));
    const bool notFound = header.contains(QLatin1String("404 Not Found"), Qt::CaseInsensitive) ||
                          (statusLine.startsWith(QLatin1String("HTTP/")) && statusLine.section(' ', 1, 1) == "404");
    if (!notFound) return;
    d->Cancel();
    Show({std::string(kUrlNotFound), MessageIcon::Warning});
    emit RequestEnded(d->Tag(), RequestOutcome::NotFound, header);
  });
  connect(d, &CDownload::Completed, this, [this, d] {
    if (d->Tag() != kTagUpdateCheck) {
      emit RequestEnded(d->Tag(), RequestOutcome::Reported, QString());
      return;
    }
    const std::string answer = d->DownloadData().toStdString();
    const auto message = VersionMessage(answer, ThisProgramVersion());
    if (message) Show(*message);
    RequestOutcome outcome = RequestOutcome::Malformed;
    // The answer is judged a second time for the outcome; a Malformed answer sends no message but
    // still ends with its text as detail.
    switch (EvaluateVersionAnswer(answer, ThisProgramVersion())) {
      case VersionVerdict::NewVersion:
        outcome = RequestOutcome::NewVersion;
        break;
      case VersionVerdict::NoNewVersion:
        outcome = RequestOutcome::NoNewVersion;
        break;
      case VersionVerdict::Malformed:
        break;
    }
    emit RequestEnded(d->Tag(), outcome, QString::fromLatin1(d->DownloadData()));
  });
  connect(d, &CDownload::Error, this, [this, d](int, const QString& description) {
    Show({std::string(kConnectionError), MessageIcon::Warning});
    emit RequestEnded(d->Tag(), RequestOutcome::ConnectionError, description);
  });
  // Handlers are connected before the request starts, so no signal of this download goes unheard.
  d->Download(d->URL());
}

}  // namespace df::online
