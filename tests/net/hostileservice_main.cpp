// vantorel-hostileservice: one hostile mode on loopback for the built app (tools/hostile).
// Prints "LISTENING <base url>" once it accepts connections.

#include "hostileservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A hostile stand-in of the service: every request gets one mode's answer"));
    parser.addHelpOption();
    QStringList names;
    for (auto m : HostileService::allModes())
        names << HostileService::name(m);
    QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("One of: ") + names.join(QStringLiteral(", ")),
                            QStringLiteral("mode"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)"),
                            QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption drip(QStringLiteral("drip-ms"), QStringLiteral("Milliseconds between dripped bytes"),
                            QStringLiteral("ms"), QStringLiteral("1000"));
    QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Print the modes, one a line"));
    parser.addOptions({mode, port, drip, list});
    parser.process(app);
    // Handled before the mode is looked up, so --list works without --mode.
    if (parser.isSet(list)) {
        QTextStream(stdout) << names.join(QLatin1Char('\n')) << Qt::endl;
        return 0;
    }

    const auto chosen = HostileService::fromName(parser.value(mode));
    if (!chosen) {
        QTextStream(stderr) << "Unknown mode \"" << parser.value(mode) << "\"; one of: " << names.join(QStringLiteral(", "))
                            << "\n";
        return 2;
    }
    HostileService service(*chosen);
    service.setDripInterval(std::chrono::milliseconds(parser.value(drip).toInt()));
    if (!service.listen(quint16(parser.value(port).toUInt()))) {
        QTextStream(stderr) << "Cannot listen on 127.0.0.1:" << parser.value(port) << "\n";
        return 1;
    }
    // Printed only after listen() has succeeded, so with port 0 the URL carries the port that was
    // picked. Qt::endl flushes, so a program reading this through a pipe gets the line before
    // exec() blocks.
    QTextStream(stdout) << "LISTENING " << service.baseUrl() << Qt::endl;
    return app.exec();
}
