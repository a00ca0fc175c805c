// A scripted HTTP server on 127.0.0.1 for the tests: records every request and answers it through
// a handler, on the test's own event loop.
#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <vector>

namespace df::online::test {

class LoopbackServer {
 public:
  // Called once per request with the connection, the request text and its number (0 first).
  using Handler = std::function<void(QTcpSocket*, const QByteArray&, int)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          if (buffer->contains("\r\n\r\n")) return;  // answered already
          *buffer += s->readAll();
          if (!buffer->contains("\r\n\r\n")) return;
          requests.push_back(*buffer);
          handler_(s, *buffer, static_cast<int>(requests.size()) - 1);
        });
      }
    });
  }

  quint16 Port() const { return server_.serverPort(); }
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(Port()); }
  // The request line of request `i`.
  QByteArray RequestLine(std::size_t i) const { return requests.at(i).left(requests.at(i).indexOf("\r\n")); }

  std::vector<QByteArray> requests;

 private:
  QTcpServer server_;
  Handler handler_;
};

// Sends `bytes` and closes the connection once they are out.
inline void Answer(QTcpSocket* s, const QByteArray& bytes) {
  s->write(bytes);
  s->disconnectFromHost();
}

// A port on which nothing listens (bound once, then released).
inline quint16 ClosedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// Runs the event loop until `done` holds; gives up after a generous bound so a fault cannot hang the run.
inline bool RunUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(20000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

}  // namespace df::online::test
