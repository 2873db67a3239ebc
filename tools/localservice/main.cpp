// vantorel-localservice: the local stand-in for the service's API, for tools/run and
// manual work. Before it accepts connections it prints what a user run needs, one line
// each: "CODE <verification code>", "ACCOUNT <name> <token> <id> <identifier>..." for every
// demo account (its user name and its e-mail address, whichever it has; "-" for none),
// "TLS <https base url> <CA file>" with --tls-dir, "HOLD <METHOD> <route> <seconds>" for each
// --hold-route; then "LISTENING <base url>", printed once it accepts connections. After it,
// "REQUEST <seconds since start> <METHOD> <route>" for each request as it arrives, so a user
// run can count what the app sent; never headers or bodies (they carry tokens and card data).
//
// --hold-route is for trying the app against a service that is slow on one route only:
// every request to it waits that long before the service books and answers it.

#include "localservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the service's REST API (demo accounts)"));
    parser.addHelpOption();
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)"),
                            QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption portFile(QStringLiteral("port-file"), QStringLiteral("Also write the port to this file"),
                                QStringLiteral("file"));
    QCommandLineOption tlsDir(QStringLiteral("tls-dir"),
                              QStringLiteral("Make a test CA and a leaf for localhost in this folder and serve https too"),
                              QStringLiteral("dir"));
    QCommandLineOption tlsPort(QStringLiteral("tls-port"), QStringLiteral("Port of the https listener (0 picks a free one)"),
                               QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption code(QStringLiteral("verification-code"),
                            QStringLiteral("The code the e-mail steps accept (registration, password reset, account deletion)"),
                            QStringLiteral("code"), AccountBook::kDefaultVerificationCode);
    QCommandLineOption holdRoute(
        QStringLiteral("hold-route"),
        QStringLiteral("Test option: every request to this route (the path below /v1) waits SECONDS (above 0, at most a day) from its arrival, "
                       "then is booked and answered from the accounts as they are then, whether or not the client "
                       "still waits, as a slow payment processor behind a quick API would; the other routes answer "
                       "at once. For example \"PUT /wallet=45\" or \"POST /payment=120\". May be given for several "
                       "routes."),
        QStringLiteral("METHOD /route=SECONDS"));
    parser.addOptions({port, portFile, tlsDir, tlsPort, code, holdRoute});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    std::vector<RouteHold> holds;
    for (const QString &spec : parser.values(holdRoute)) {
        QString why;
        const std::optional<RouteHold> hold = RouteHold::parse(spec, &why);
        if (!hold) {
            err << "--hold-route " << spec << ": " << why << "\n";
            return 2;
        }
        holds.push_back(*hold);
    }
    // The app's code boxes take six digits.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(parser.value(code)).hasMatch()) {
        err << "The verification code is six digits, not " << parser.value(code) << "\n";
        return 2;
    }
    LocalService service;
    service.book().setVerificationCode(parser.value(code));
    for (const RouteHold &hold : holds)
        service.holdRoute(hold);
    if (!service.listen(quint16(parser.value(port).toUInt()))) {
        err << "Cannot listen on 127.0.0.1:" << parser.value(port) << "\n";
        return 1;
    }
    QString caFile;
    if (parser.isSet(tlsDir)) {
        const TestCertificates certificates = makeTestCertificates(parser.value(tlsDir));
        if (!certificates.isValid()) {
            err << "Cannot make the test certificates: " << certificates.error << "\n";
            return 2;
        }
        if (!service.listenTls(certificates.leaf, certificates.leafKey, quint16(parser.value(tlsPort).toUInt()))) {
            err << "Cannot listen with https on 127.0.0.1:" << parser.value(tlsPort) << "\n";
            return 1;
        }
        caFile = certificates.caFile;
    }
    if (parser.isSet(portFile)) {
        QFile f(parser.value(portFile));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(service.port()) + '\n');
    }

    out << "CODE " << service.book().verificationCode() << "\n";
    for (const auto &account : service.book().accounts()) {
        // Both sign in; the user name is the one the profile shows.
        std::string identifiers = account->username();
        if (!account->email().empty())
            identifiers += (identifiers.empty() ? "" : " ") + account->email();
        out << "ACCOUNT " << QString::fromStdString(account->demoName) << ' '
            << QString::fromStdString(service.book().demoToken(*account)) << ' ' << account->id << ' '
            << QString::fromStdString(identifiers.empty() ? std::string("-") : identifiers) << "\n";
    }
    if (!caFile.isEmpty())
        out << "TLS " << service.tlsBaseUrl() << ' ' << caFile << "\n";
    for (const RouteHold &hold : holds)
        out << "HOLD " << hold.method << ' ' << hold.route << ' ' << double(hold.time.count()) / 1000.0 << "\n";
    QElapsedTimer sinceStart;
    sinceStart.start();
    QObject::connect(&service, &LocalService::requestReceived, &app, [&out, sinceStart](const LoggedRequest &request) {
        out << "REQUEST " << QString::number(double(sinceStart.elapsed()) / 1000.0, 'f', 1) << ' ' << request.method << ' '
            << request.route << Qt::endl;
    });
    out << "LISTENING " << service.baseUrl() << Qt::endl;
    return app.exec();
}
