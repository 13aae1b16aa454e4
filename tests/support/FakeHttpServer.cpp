#include "FakeHttpServer.h"

#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const char LoopbackCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBtDCCAVmgAwIBAgIUDdbfsGG9ys+VGTzeky1H0JT0v9wwCgYIKoZIzj0EAwIw
IDEeMBwGA1UEAwwVUXVvcnZleCBsb29wYmFjayB0ZXN0MCAXDTI2MTIwNzEyMTI0
NVoYDzIxMjYxMTEzMTIxMjQ1WjAgMR4wHAYDVQQDDBVRdW9ydmV4IGxvb3BiYWNr
IHRlc3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAS4+nl05jtZ/uF1YsBuPdTS
xm3Xbh+bRRtsq6d2CWjp3zE/qNXgKy1YuS4fvz7O3NRnGJI+Zio77j8nTEXParA5
o28wbTAdBgNVHQ4EFgQUTlx49/lxjKokY5PMffa+wXPSQbMwHwYDVR0jBBgwFoAU
Tlx49/lxjKokY5PMffa+wXPSQbMwGgYDVR0RBBMwEYcEfwAAAYIJbG9jYWxob3N0
MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSQAwRgIhANwJnL7OOc25NmgC
nLMMcEqFcjO5FnWyLC5qviGYL7hlAiEAuVvi6HwcDJXjK9QUu9zmQbv9tQQhb949
kf2jyXYeJ20=
-----END CERTIFICATE-----
)";

// Loopback tests only: this key guards nothing.
const char LoopbackKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgo+qb7W8ShFiYaV2a
j3Bo/1vmAjTgGUfdB3eS9tiOaUuhRANCAAS4+nl05jtZ/uF1YsBuPdTSxm3Xbh+b
RRtsq6d2CWjp3zE/qNXgKy1YuS4fvz7O3NRnGJI+Zio77j8nTEXParA5
-----END PRIVATE KEY-----
)";

} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
}

QSslCertificate FakeHttpServer::loopbackCertificate()
{
    return QSslCertificate(QByteArray(LoopbackCertificate), QSsl::Pem);
}

bool FakeHttpServer::listen(const QHostAddress &a, quint16 port)
{
    m_server = std::make_unique<QTcpServer>();
    m_tls = false;
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    return m_server->listen(a, port);
}

bool FakeHttpServer::listenTls(const QHostAddress &a, quint16 port)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(loopbackCertificate());
    tls.setPrivateKey(QSslKey(QByteArray(LoopbackKey), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    m_server = std::move(server);
    m_tls = true;
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeHttpServer::onNewConnection);
    return m_server->listen(a, port);
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // The request head may arrive in pieces; answer once, when it is whole.
            const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            const QString path = QString::fromLatin1(head.split(' ').value(1));
            m_paths.append(path);
            m_heads.append(head.left(head.indexOf("\r\n\r\n")));
            const Response r = m_responses.contains(path) ? m_responses.value(path)
                               : m_responder             ? m_responder(path)
                                                         : Response{404, "<html><body>404 Not Found</body></html>"};
            if (r.neverAnswer)
                return;
            QTimer::singleShot(r.delayMs, socket, [socket, r] {
                if (r.hangUp) {
                    socket->disconnectFromHost();
                    return;
                }
                socket->write("HTTP/1.1 " + QByteArray::number(r.status) + " Status\r\nContent-Length: "
                              + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n" + r.headers + "\r\n");
                socket->write(r.breakAfter >= 0 ? r.body.left(r.breakAfter) : r.body);
                socket->disconnectFromHost();
            });
        });
    }
}
