// Vantorel: the runner program. Opens the main window, hosts the engine with the app
// and ends the process at once after the window closed.

#include "displayfacts.h"
#include "mainwindow.h"
#include "startupwarmup.h"
#include "terminationsignal.h"

#include "platform/platform.h"

#include <embedding/host/enginehost.h>

#include <QGuiApplication>

#include <cstdio>

namespace {

[[noreturn]] void endProcess(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // No destructors: the shut-down already happened, and the app library's objects
    // must not be torn down behind its back.
    runner::platform().terminateProcess(code);
    std::_Exit(code);
}

} // namespace

int main(int argc, char **argv)
{
    runner::platform().attachConsole();
    // Before the application object starts the first thread that may read the environment.
    runner::settleSessionBusAddress();
    QGuiApplication app(argc, argv);
    // Before the first window, which fixes the scene graph for the process.
    runner::chooseSceneGraph();
    // Never destroyed (the process ends without destructors), so never waited for.
    runner::StartupWarmUp warmUp;
    // The app reads its version from the application object, as from package metadata.
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    // The app library loads beside the window's and the engine's creation.
    const QString library = embhost::EngineHost::appLibraryPath(QCoreApplication::applicationDirPath());
    embhost::AppLibraryPreload preload(library);

    auto *window = new runner::MainWindow;
    runner::TerminationSignal termination([window] { window->close(); });
    if (!window->createEngine(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(window->errorString()));
        endProcess(1);
    }
    preload.wait();
    if (!window->runApp(library)) {
        std::fprintf(stderr, "Cannot start the app (%s): %s\n", qPrintable(library), qPrintable(window->errorString()));
        endProcess(1);
    }
    app.exec();
    endProcess(0);
}
