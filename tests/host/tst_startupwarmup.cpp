// The start-up warm-up shares the toolkit's font and bus state with the UI thread: text
// laid out and drawn while it runs comes out as without it, and it ends. Where no session
// bus can be reached, the process names the address that fails at once.
#include "startupwarmup.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QScopeGuard>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#if defined(VANTOREL_HAVE_QTDBUS)
#include <QDBusConnection>
#include <QDBusError>
#endif

#include <cstdlib>
#include <optional>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_UNIX)
// A Unix socket bound at path (not listening), as a bus leaves in the runtime directory.
bool makeSocket(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // The zeroed structure keeps the path terminated once the name is copied in without its own
    // zero byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // One byte of sun_path stays free for the terminating zero: with a field of 108 bytes, a name
    // of 107 fits and one of 108 is refused.
    if (size_t(name.size()) >= sizeof(address.sun_path)) {
        close(fd);
        return false;
    }
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    // Closing the descriptor does not remove the socket's file, and that file is what the lookup
    // is to find.
    close(fd);
    return bound;
}

// Writes a short script at path and then sets exactly these permissions, so a caller can make the
// same file with or without the right to run it. A failed step ends the chain and returns false.
bool makeFile(const QString &path, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n") > 0 && file.setPermissions(permissions);
}
#endif

} // namespace

// The facts test hands its own variables and directories to the lookup and leaves the process
// environment alone; the last test has to change the real environment and puts it back.
class TstStartupWarmUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textOnTheUiThreadWhileItRuns();
    void sessionBusFactsFromTheSystem_data();
    void sessionBusFactsFromTheSystem();
    void noSessionBusNamedWhereNoneCanBeReached();
};

// Layout and drawing come before wait(), so they can overlap the warm-up's own use of the fonts.
// With wait() moved up, the test would pass without trying that.
void TstStartupWarmUp::textOnTheUiThreadWhileItRuns()
{
    runner::StartupWarmUp warmUp;
    // At once, as the app's first screen does: the UI thread takes the database while
    // the warm-up may still be filling it.
    QTextLayout layout(QStringLiteral("Checking the connection"));
    // No line width is set, so endLayout puts the whole text on this one line, and its natural
    // width can be compared with horizontalAdvance below.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QVERIFY(line.isValid());
    QVERIFY(line.naturalTextWidth() > 0);
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        layout.draw(&painter, QPointF(4, 4));
    }
    // White is 255 and black 0, so a pixel below 128 is more ink than paper; one such pixel is
    // enough to end both loops.
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 128;
    QVERIFY(inked);
    warmUp.wait();
    // The same text after the warm-up is done measures the same.
    QCOMPARE(QFontMetricsF(QFont()).horizontalAdvance(QStringLiteral("Checking the connection")),
             line.naturalTextWidth());
}

void TstStartupWarmUp::sessionBusFactsFromTheSystem_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("runtimeBus"); // "socket", "file" or none
    QTest::addColumn<QString>("launcher");   // "path", "usual", "not-executable", "directory" or none
    QTest::addColumn<bool>("addressGiven");
    QTest::addColumn<bool>("runtimeDirectoryBus");
    QTest::addColumn<bool>("launcherInstalled");

    QTest::newRow("nothing") << QString() << QString() << QString() << false << false << false;
    QTest::newRow("address") << "unix:path=/run/user/1000/bus" << QString() << QString() << true << false << false;
    // libdbus takes an empty address as given (and fails it) rather than launching.
    QTest::newRow("empty address") << "" << QString() << QString() << true << false << false;
    QTest::newRow("socket in the runtime directory") << QString() << "socket" << QString() << false << true << false;
    QTest::newRow("plain file is no bus") << QString() << "file" << QString() << false << false << false;
    QTest::newRow("launcher on the path") << QString() << QString() << "path" << false << false << true;
    QTest::newRow("launcher in a usual directory") << QString() << QString() << "usual" << false << false << true;
    QTest::newRow("launcher not executable") << QString() << QString() << "not-executable" << false << false << false;
    QTest::newRow("launcher a directory") << QString() << QString() << "directory" << false << false << false;
}

void TstStartupWarmUp::sessionBusFactsFromTheSystem()
{
#if !defined(Q_OS_UNIX)
    QSKIP("the session bus is looked for on Unix only");
#else
    QFETCH(QString, address);
    QFETCH(QString, runtimeBus);
    QFETCH(QString, launcher);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString runtime = dir.filePath(QStringLiteral("r"));
    // Only second ever gets a launcher, so finding it shows that the search went on past first and
    // past the empty entry between them.
    const QString first = dir.filePath(QStringLiteral("a")), second = dir.filePath(QStringLiteral("b"));
    const QString usual = dir.filePath(QStringLiteral("usual"));
    for (const QString &d : {runtime, first, second, usual})
        QVERIFY(QDir().mkpath(d));
    if (runtimeBus == QLatin1String("socket"))
        QVERIFY(makeSocket(runtime + QStringLiteral("/bus")));
    else if (runtimeBus == QLatin1String("file"))
        QVERIFY(makeFile(runtime + QStringLiteral("/bus"), QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (launcher == QLatin1String("path"))
        QVERIFY(makeFile(second + QStringLiteral("/dbus-launch"), executable));
    else if (launcher == QLatin1String("usual"))
        QVERIFY(makeFile(usual + QStringLiteral("/dbus-launch"), executable));
    else if (launcher == QLatin1String("not-executable"))
        QVERIFY(makeFile(second + QStringLiteral("/dbus-launch"), QFile::ReadOwner | QFile::WriteOwner));
    else if (launcher == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(second + QStringLiteral("/dbus-launch")));

    QMap<QByteArray, QByteArray> variables{{"DISPLAY", ":5"},
                                           {"XDG_RUNTIME_DIR", QFile::encodeName(runtime)},
                                           // An empty entry is skipped, not the working directory.
                                           {"PATH", QFile::encodeName(first + "::" + second)}};
    // A null address leaves the variable unset, while an empty one sets it to nothing; the rows
    // with QString() and "" differ in just this.
    if (!address.isNull())
        variables.insert("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    // Stands in for the C getenv, with null for an unset name. The pointer is into the map's own
    // data, so variables must not change while it is in use.
    const auto getenv = [&variables](const char *name) -> const char * {
        const auto it = variables.constFind(QByteArray(name));
        return it == variables.constEnd() ? nullptr : it->constData();
    };
    // The usual directories are passed in too, so a dbus-launch installed on the machine cannot
    // alter the result.
    const windowrules::SessionBusFacts facts = runner::sessionBusFacts(getenv, {usual.toStdString()});
    QTEST(facts.addressGiven, "addressGiven");
    QTEST(facts.runtimeDirectoryBus, "runtimeDirectoryBus");
    QTEST(facts.launcherInstalled, "launcherInstalled");
    QVERIFY(facts.display);
#endif
}

void TstStartupWarmUp::noSessionBusNamedWhereNoneCanBeReached()
{
#if defined(VANTOREL_HAVE_QTDBUS)
    // Changing PATH does not hide a launcher in these fixed directories, so the test cannot hold
    // where one can be run.
    for (const std::string &d : windowrules::usualProgramDirectories()) {
        if (access((d + "/dbus-launch").c_str(), X_OK) == 0)
            QSKIP("dbus-launch is installed here: a session bus may be found");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<QByteArray> names{"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH", "DISPLAY"};
    // An empty optional marks a variable that was unset, so that it is unset again rather than set
    // to an empty text.
    QMap<QByteArray, std::optional<QByteArray>> saved;
    for (const QByteArray &name : names)
        saved.insert(name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt);
    // The guard is in place before the first change, and it also runs when a failed check returns
    // early.
    const auto restore = qScopeGuard([&saved] {
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    });
    // The ways to a bus are closed one by one: no address, a runtime directory without a bus
    // socket, a PATH directory without a launcher. DISPLAY stays set, so a missing display is not
    // the reason.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    qputenv("PATH", QFile::encodeName(dir.path()));
    qputenv("DISPLAY", ":5");
    QVERIFY(runner::settleSessionBusAddress());
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray(windowrules::kNoSessionBusAddress));
    // With the address named, the next start leaves it as it is.
    QVERIFY(!runner::settleSessionBusAddress());

    // libdbus refuses the address itself, before any connect or launch.
    const QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromLatin1(windowrules::kNoSessionBusAddress), QStringLiteral("none"));
    QVERIFY(!bus.isConnected());
    QCOMPARE(bus.lastError().type(), QDBusError::BadAddress);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
#else
    QSKIP("no D-Bus here");
#endif
}

// Fonts and text layout need a GUI application object, which this macro creates before the tests
// run.
QTEST_MAIN(TstStartupWarmUp)
#include "tst_startupwarmup.moc"
