// vantorel-localservice: the local stand-in for the service's API, for tools/run and
// manual work. Prints "LISTENING <base url>" on stdout once it accepts connections.

#include "localservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the service's REST API (demo data)"));
    parser.addHelpOption();
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)"),
                            QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption portFile(QStringLiteral("port-file"), QStringLiteral("Also write the port to this file"),
                                QStringLiteral("file"));
    QCommandLineOption cert(QStringLiteral("tls-cert"), QStringLiteral("Serve https with this PEM certificate"),
                            QStringLiteral("pem"));
    QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("Private key of --tls-cert"), QStringLiteral("pem"));
    parser.addOptions({port, portFile, cert, key});
    parser.process(app);

    LocalService service;
    bool listening = false;
    if (parser.isSet(cert)) {
        QFile c(parser.value(cert));
        QFile k(parser.value(key));
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "Cannot read the TLS certificate or key\n";
            return 2;
        }
        QSslKey sslKey(k.readAll(), QSsl::Ec);
        if (sslKey.isNull()) {
            k.seek(0);
            sslKey = QSslKey(k.readAll(), QSsl::Rsa);
        }
        listening = service.listenTls(QSslCertificate(c.readAll()), sslKey, quint16(parser.value(port).toUInt()));
    } else {
        listening = service.listen(quint16(parser.value(port).toUInt()));
    }
    if (!listening) {
        QTextStream(stderr) << "Cannot listen on 127.0.0.1:" << parser.value(port) << "\n";
        return 1;
    }
    if (parser.isSet(portFile)) {
        QFile f(parser.value(portFile));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(service.port()) + '\n');
    }
    QTextStream out(stdout);
    out << "LISTENING " << service.baseUrl() << Qt::endl;
    return app.exec();
}
