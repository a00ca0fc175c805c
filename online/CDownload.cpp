/*
 * Fetches one HTTP/1.0 resource over a raw TCP socket, directly or through a proxy, and reports
 * the result by signals. Download resets the state and calls StartRequest. OnConnected writes the
 * request, and OnReadyRead passes each read to Consume, which splits off the header, follows
 * redirections by calling StartRequest again, enforces the size limits and appends the body.
 * OnClosed then completes the request or reports truncation. Ending paths bump generation_, and
 * callbacks check socket_ or the generation, so events of an ended request do nothing.
 */
#include "online/CDownload.h"

#include <QLocale>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <cctype>

#include "online/OnlineTexts.h"
#include "system/clsOperatingSystem.h"

namespace df::online {

namespace {

constexpr const char* kAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-powerpoint, "
    "application/vnd.ms-excel, application/msword, application/x-shockwave-flash, */*";

// The leading decimal digits of a header value, 0 when there are none; saturates far above any cap.
qint64 LeadingNumber(const std::string& text) {
  qint64 n = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    // Stops growing past 2^50 so that extra digits cannot overflow, and the value still lies far
    // above the default cap.
    if (n < (qint64{1} << 50)) n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

QString LocaleCountryName() {
  const QLocale locale = QLocale::system();
  if (locale.territory() == QLocale::AnyTerritory) return {};
  return QLocale::territoryToString(locale.territory());
}

ClientIdentity ThisClientIdentity() {
  ClientIdentity id;
  id.version = QString::fromStdString(ThisProgramVersion().Text());
  id.osName = QString::fromStdString(clsOperatingSystem::ForThisMachine().FullName(1));
  id.country = LocaleCountryName();
  return id;
}

CDownload::CDownload(QObject* parent) : QObject(parent) {
  stall_.setSingleShot(true);
  connect(&stall_, &QTimer::timeout, this, &CDownload::OnStalled);
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, &CDownload::OnDeadline);
}

CDownload::~CDownload() { DropSocket(); }

void CDownload::SetAccessType(int type) {
  // Only type 2 resolves anything: it reads http_proxy and no_proxy for the host of the current
  // URL, so the URL must be set first. A choice of 1 also replaces the proxy host and port.
  if (type != 2) {
    accessType_ = type;
    return;
  }
  const auto target = ParseHttpUrl(url_.toStdString());
  const ProxyChoice choice = SystemProxyFor(target ? target->host : std::string(), qgetenv("http_proxy").toStdString(),
                                            qgetenv("no_proxy").toStdString());
  accessType_ = choice.accessType;
  if (choice.accessType == 1) {
    proxy_ = QString::fromStdString(choice.host);
    proxyPort_ = choice.port;
  }
}

QByteArray CDownload::RequestText(const QString& url) const {
  const auto target = ParseHttpUrl(url.toStdString());
  if (!target) return {};
  const ClientIdentity id = identity_.value_or(ClientIdentity{});
  // Through a proxy the request line carries the absolute address; a direct request carries only
  // the path.
  const std::string requestTarget = accessType_ == 1 ? "http://" + target->host + target->path : target->path;
  QByteArray text;
  text += "GET " + QByteArray::fromStdString(requestTarget) + " HTTP/1.0\r\n";
  text += QByteArray("Accept: ") + kAccept + "\r\n";
  text += "Referer: " + QByteArray::fromStdString(target->host) + "\r\n";
  text += "User-Agent: (Orlo DiskFactsWebUpdater " + id.version.toUtf8() + " - " + id.osName.toUtf8() + " - " +
          id.country.toUtf8() + ")\r\n";
  text += "Host: " + QByteArray::fromStdString(target->host) + "\r\n";
  text += "\r\n";
  return text;
}

void CDownload::Download(const QString& url) {
  // Bumping the generation first makes any queued callback of a previous request see a stale
  // number and return.
  ++generation_;
  DropSocket();
  data_.clear();
  fileSize_ = 0;
  redirects_ = 0;
  url_ = url.trimmed();
  if (!identity_) identity_ = ThisClientIdentity();
  // The deadline covers redirections too, because StartRequest does not restart it.
  deadline_.start(limits_.deadlineMilliseconds);
  StartRequest();
}

void CDownload::Cancel() {
  ++generation_;
  pendingStart_ = false;
  deadline_.stop();
  DropSocket();
}

void CDownload::StartRequest() {
  received_.clear();
  headerDone_ = false;
  const quint64 gen = generation_;
  // Failures found before connecting are reported from the event loop, like the socket's own.
  const auto failLater = [this, gen](int number, QString description) {
    pendingStart_ = true;
    QTimer::singleShot(0, this, [this, gen, number, description] {
      if (gen != generation_) return;
      pendingStart_ = false;
      Fail(number, description);
    });
  };
  const auto target = ParseHttpUrl(url_.toStdString());
  if (!target) return failLater(kErrorBadUrl, "Not an http address: " + url_);
  QString host = QString::fromStdString(target->hostName);
  int port = target->port;
  if (accessType_ == 1) {
    if (proxy_.isEmpty() || proxyPort_ < 1 || proxyPort_ > 65535)
      return failLater(kErrorNoProxy, "No usable proxy server is set");
    host = proxy_;
    port = proxyPort_;
  }
  currentHost_ = QString::fromStdString(target->host);
  socket_ = new QTcpSocket(this);
  socket_->setProxy(QNetworkProxy::NoProxy);  // the proxy, when any, is spoken to directly
  connect(socket_, &QTcpSocket::connected, this, &CDownload::OnConnected);
  connect(socket_, &QTcpSocket::readyRead, this, &CDownload::OnReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, &CDownload::OnClosed);
  connect(socket_, &QTcpSocket::errorOccurred, this, &CDownload::OnSocketError);
  // Each write restarts the stall timer, as each non-empty read does in OnReadyRead.
  connect(socket_, &QTcpSocket::bytesWritten, this, [this] { stall_.start(limits_.stallMilliseconds); });
  stall_.start(limits_.stallMilliseconds);
  socket_->connectToHost(host, static_cast<quint16>(port));
}

void CDownload::OnConnected() {
  if (!socket_) return;
  stall_.start(limits_.stallMilliseconds);
  socket_->write(RequestText(url_));
}

void CDownload::OnReadyRead() {
  if (!socket_) return;
  const QByteArray bytes = socket_->readAll();
  if (bytes.isEmpty()) return;
  stall_.start(limits_.stallMilliseconds);
  // A handler of DataArrival may call Cancel or Download; the saved generation detects that and
  // stops before the bytes are consumed.
  const quint64 gen = generation_;
  emit DataArrival(static_cast<int>(bytes.size()));
  if (gen != generation_) return;
  Consume(bytes);
}

bool CDownload::Consume(const QByteArray& bytes) {
  const quint64 gen = generation_;
  QByteArray body = bytes;
  if (!headerDone_) {
    received_ += bytes;
    // Header text builds up in received_ across reads. Reads of "HTTP/1.0 200 OK\r\n" and
    // "\r\nabc" give end 15, a header of the first 19 bytes, and "abc" as the first body bytes.
    const qsizetype end = received_.indexOf("\r\n\r\n");
    if (end < 0) {
      // Until the blank line arrives only the size is checked, so a header that never ends fails
      // with kErrorTooLarge.
      if (received_.size() > limits_.maxBytes) {
        Fail(kErrorTooLarge, QStringLiteral("The answer is larger than %1 bytes").arg(limits_.maxBytes));
        return false;
      }
      return true;
    }
    const QByteArray header = received_.left(end + 4);
    body = received_.mid(end + 4);
    received_.clear();
    const std::string headerText = header.toStdString();
    if (!disableRedirection_) {
      const auto location = HeaderField(headerText, "Location");
      if (location && !location->empty()) {
        if (redirects_ >= limits_.maxRedirects) {
          Fail(kErrorTooManyRedirects, QStringLiteral("More than %1 redirections").arg(limits_.maxRedirects));
          return false;
        }
        QString next;
        // A path-only Location is resolved against the host of the current request. Only http
        // addresses are followed; anything else fails.
        if (location->front() == '/') {
          next = "http://" + currentHost_ + QString::fromStdString(*location);
        } else if (location->starts_with("http://")) {
          next = QString::fromStdString(*location);
        } else {
          Fail(kErrorRedirectRefused,
               "Redirection refused (not an http address): " + QString::fromStdString(*location));
          return false;
        }
        // The old socket is dropped before the new request starts. Returning false tells OnClosed
        // that this request has ended.
        ++redirects_;
        DropSocket();
        url_ = next;
        StartRequest();
        return false;
      }
    }
    // A missing or non-numeric Content-Length gives 0, which turns off the truncation check in
    // OnClosed.
    fileSize_ = LeadingNumber(HeaderField(headerText, "Content-Length").value_or(std::string()));
    if (fileSize_ > limits_.maxBytes) {
      Fail(kErrorTooLarge, QStringLiteral("The answer is larger than %1 bytes").arg(limits_.maxBytes));
      return false;
    }
    headerDone_ = true;
    emit Starting(fileSize_, QString::fromLatin1(header));
    // A handler of Starting may cancel or restart the request, in which case the body bytes of
    // this read are discarded.
    if (gen != generation_ || !socket_) return false;
  }
  // The size is checked before appending, so data_ never grows past maxBytes.
  if (data_.size() + body.size() > limits_.maxBytes) {
    Fail(kErrorTooLarge, QStringLiteral("The answer is larger than %1 bytes").arg(limits_.maxBytes));
    return false;
  }
  data_ += body;
  return true;
}

void CDownload::OnClosed() {
  if (!socket_) return;
  const QByteArray rest = socket_->readAll();
  // Bytes still buffered at close are consumed first; false means Consume already failed or
  // redirected.
  if (!rest.isEmpty() && !Consume(rest)) return;
  if (!socket_) return;
  const quint64 gen = generation_;
  DropSocket();
  if (!headerDone_) {
    // No header ever arrived: the whole answer is the body.
    data_ = received_;
    received_.clear();
    emit Starting(data_.size(), QString());
    if (gen != generation_) return;
  } else if (fileSize_ > 0 && data_.size() < fileSize_) {
    ++generation_;
    deadline_.stop();
    emit Error(kErrorTruncated,
               QStringLiteral("The connection closed after %1 of %2 bytes").arg(data_.size()).arg(fileSize_));
    return;
  }
  // Bumping the generation and stopping the deadline before Completed keeps late timer or socket
  // events from reporting this request again.
  ++generation_;
  deadline_.stop();
  emit Completed();
}

void CDownload::OnSocketError() {
  if (!socket_) return;
  // A remote close reported as an error is handled as the normal end of the answer.
  if (socket_->error() == QAbstractSocket::RemoteHostClosedError) return OnClosed();
  Fail(static_cast<int>(socket_->error()), socket_->errorString());
}

void CDownload::OnStalled() {
  if (!socket_) return;
  Fail(kErrorStalled, QStringLiteral("No answer for %1 seconds").arg(limits_.stallMilliseconds / 1000.0));
}

void CDownload::OnDeadline() {
  // The deadline acts only while a socket exists or a deferred start failure is pending.
  if (!socket_ && !pendingStart_) return;
  pendingStart_ = false;
  Fail(kErrorDeadline,
       QStringLiteral("No complete answer within %1 seconds").arg(limits_.deadlineMilliseconds / 1000.0));
}

// Ends the request once; later events of it are dropped by the generation and socket checks.
void CDownload::Fail(int number, const QString& description) {
  ++generation_;
  deadline_.stop();
  DropSocket();
  emit Error(number, description);
}

void CDownload::DropSocket() {
  stall_.stop();
  if (!socket_) return;
  QTcpSocket* s = socket_;
  socket_ = nullptr;
  // Disconnecting the socket's signals before abort keeps abort from re-entering OnClosed or
  // OnSocketError. deleteLater defers deletion because this may run inside one of the socket's own
  // signals.
  s->disconnect(this);
  s->abort();
  s->deleteLater();
}

}  // namespace df::online
