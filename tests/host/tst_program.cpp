// The program as a user starts it: offscreen, with its own home, until SIGTERM.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

// Starts the built program as a child process and judges it only from outside, by its output and
// the way it exits. Each test gives the child a temporary home and the offscreen platform, so a
// run does not depend on the user's home or on a display. One test ends a running program by
// signal; the other expects the program to give up by itself.
class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsUntilSigtermAndExitsZero()
    {
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VANTOREL_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const QByteArray admin = geteuid() == 0 ? "Yes" : "No";
        QByteArray output;
        // readAll drains what has arrived, so the pieces are added up: the macro repeats this
        // expression until the line is whole, even when it comes in two reads.
        QTRY_VERIFY_WITH_TIMEOUT((output += program.readAll()).contains("Check permission - Running as admin: " + admin),
                                 20000);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        // A child killed by the signal itself would count as CrashExit, so this shows that the
        // program caught SIGTERM and returned.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void missingAppLibraryExitsOne()
    {
        // A copy of the program without data/ beside it.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("Vantorel"));
        QVERIFY(QFile::copy(QStringLiteral(VANTOREL_PROGRAM), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(copy, {});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
