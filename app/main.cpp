// pellix-player: plays a movie in a window.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "app/command_line.h"
#include "app/player_app.h"
#include "app/player_frame.h"

namespace {

int gSignalPipe[2] = {-1, -1};
// Set once SIGTERM, SIGINT or SIGHUP has been handled. A signal that arrives while a
// message of start-up is up (it runs its own event loop, before the main
// one) ends that loop only; the main loop must then not start at all.
bool gQuitRequested = false;

void OnTerminate(int) {
    char byte = 1;
    ssize_t written = write(gSignalPipe[1], &byte, 1);
    (void)written;
}

// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed)
// close the window, so the program exits the normal way (the settings are
// written and the /delete file removed), at whatever stage of start-up
// they arrive.
void CloseOnSignals(COrvoPlayerApp* app) {
    if (pipe(gSignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [app] {
        char byte;
        ssize_t got = read(gSignalPipe[0], &byte, 1);
        (void)got;
        gQuitRequested = true;
        if (app->Frame()) app->Frame()->close();
        QApplication::exit(0);
    });
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
    std::signal(SIGHUP, OnTerminate);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    OrvoCommandLine line = ParseCommandLine(arguments);
    if (line.action == OrvoCommandLine::kHelp) {
        std::fputs(UsageText("pellix-player").toUtf8().constData(), stdout);
        return 0;
    }
    if (line.action == OrvoCommandLine::kVersion) {
        std::fputs(VersionText().toUtf8().constData(), stdout);
        return 0;
    }
    // Kept to the end of the process: closing the display unloads the GL
    // driver, and with it the names of what the driver still holds.
    static QApplication* qt = new QApplication(argc, argv);
    (void)qt;
    QApplication::setOrganizationName("Tarvune Technologies");
    QApplication::setApplicationName("Pellix Player");
    int result = 0;
    {
        COrvoPlayerApp app;
        CloseOnSignals(&app);
        if (app.InitInstance(arguments) && !gQuitRequested) {
            result = QApplication::exec();
        }
        app.ExitInstance();
    }
    return result;
}
