// A small HTTP/1.0 GET client on an event-driven TCP socket: one object per request, the answer
// kept in memory, events raised on the thread that owns it.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class QTcpSocket;

namespace df::online {

// What the "User-Agent" line says about the client.
struct ClientIdentity {
  QString version;  // the program version text
  QString osName;   // the operating system's full name
  QString country;  // the user's country name
};
// This program on this machine: its version, the system's name and the locale's country.
ClientIdentity ThisClientIdentity();
// The country of the user's locale ("United States"); empty when the locale names none.
QString LocaleCountryName();

// Bounds that keep a request from running forever.
struct DownloadLimits {
  int maxRedirects = 5;               // "Location" answers followed per request
  qint64 maxBytes = 1024 * 1024;      // header or body larger than this ends the request with an error
  int stallMilliseconds = 30 * 1000;  // a request without progress for this long ends with an error
  // A request not complete this long after Download (redirections included) ends with an error, however
  // slowly its answer keeps arriving.
  int deadlineMilliseconds = 30 * 1000;
};

// Error numbers of the failures found by the class itself; socket errors keep the socket's numbers.
enum DownloadErrorNumber {
  kErrorBadUrl = 1001,
  kErrorTooManyRedirects = 1002,
  kErrorRedirectRefused = 1003,
  kErrorTooLarge = 1004,
  kErrorStalled = 1005,
  kErrorTruncated = 1006,
  kErrorNoProxy = 1007,
  kErrorDeadline = 1008,
};

class CDownload : public QObject {
  Q_OBJECT
 public:
  explicit CDownload(QObject* parent = nullptr);
  ~CDownload() override;

  QString URL() const { return url_; }
  void SetURL(const QString& url) { url_ = url.trimmed(); }
  // 0 direct, 1 through Proxy():ProxyPort(); 2 consults the system proxy (http_proxy, no_proxy)
  // for the current URL and becomes 1 or 0.
  int AccessType() const { return accessType_; }
  void SetAccessType(int type);
  QString Proxy() const { return proxy_; }
  void SetProxy(const QString& host) { proxy_ = host; }
  int ProxyPort() const { return proxyPort_; }
  void SetProxyPort(int port) { proxyPort_ = port; }
  bool DisableRedirection() const { return disableRedirection_; }
  void SetDisableRedirection(bool off) { disableRedirection_ = off; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  // The body received so far.
  const QByteArray& DownloadData() const { return data_; }
  // "Content-Length" of the answer, 0 when absent.
  qint64 FileSize() const { return fileSize_; }

  void SetIdentity(const ClientIdentity& identity) { identity_ = identity; }
  void SetLimits(const DownloadLimits& limits) { limits_ = limits; }

  // Clears DownloadData and starts fetching `url` (trimmed); events follow.
  void Download(const QString& url);
  // Drops the connection; no further events follow.
  void Cancel();
  bool Busy() const { return socket_ != nullptr || pendingStart_; }

  // The request text sent for `url` with the current access type and identity (what the server reads).
  QByteArray RequestText(const QString& url) const;

 signals:
  // The response header is complete (or the peer closed without one: the whole answer, empty header).
  void Starting(qint64 fileSize, const QString& header);
  void DataArrival(int bytes);
  // The peer closed the connection and the body is complete.
  void Completed();
  void Error(int number, const QString& description);

 private:
  void StartRequest();
  void OnConnected();
  void OnReadyRead();
  void OnClosed();
  void OnSocketError();
  void OnStalled();
  void OnDeadline();
  // Consumes `bytes`; false when the request ended (error, redirect started, cancelled).
  bool Consume(const QByteArray& bytes);
  void Fail(int number, const QString& description);
  void DropSocket();

  QString url_;
  QString currentHost_;  // host (and port) of the request under way, for redirections to a path
  int accessType_ = 0;
  QString proxy_;
  int proxyPort_ = 0;
  bool disableRedirection_ = false;
  int tag_ = 0;
  QByteArray data_;
  qint64 fileSize_ = 0;

  std::optional<ClientIdentity> identity_;
  DownloadLimits limits_;
  QTcpSocket* socket_ = nullptr;
  QTimer stall_;
  QTimer deadline_;
  QByteArray received_;  // text before the end of the header
  bool headerDone_ = false;
  bool pendingStart_ = false;
  int redirects_ = 0;
  quint64 generation_ = 0;  // bumped by Download and Cancel: events of older requests are dropped
};

}  // namespace df::online
