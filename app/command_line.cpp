/*
 * Reads the player's arguments into an action, a path and a delete flag, and builds the help and
 * version texts. An option is recognised only as the first argument; any other first argument is
 * taken as the path.
 */
#include "app/command_line.h"

#include "app/version.h"

OrvoCommandLine ParseCommandLine(const QStringList& arguments) {
    OrvoCommandLine line;
    if (arguments.isEmpty()) return line;
    const QString& first = arguments.first();
    if (first == "--help" || first == "-h") {
        line.action = OrvoCommandLine::kHelp;
        return line;
    }
    if (first == "--version") {
        line.action = OrvoCommandLine::kVersion;
        return line;
    }
    line.path = first;
    // The flag needs exactly two arguments: "a.swf /DELETE" sets it, while "a.swf /delete b"
    // leaves it false.
    line.deleteRequested = arguments.size() == 2 &&
                           arguments[1].compare("/delete", Qt::CaseInsensitive) == 0;
    return line;
}

QString UsageText(const QString& program) {
    return QString("用法: %1 [影片.swf [/delete]]\n"
                   "Usage: %1 [MOVIE.swf [/delete]]\n"
                   "\n"
                   "  MOVIE.swf   the movie to play\n"
                   "  /delete     delete MOVIE.swf when the player exits\n"
                   "  --help      show this text and exit\n"
                   "  --version   show the version and exit\n")
        .arg(program);
}

QString VersionText() {
    return QString("Pellix Player %1.%2\n").arg(kOrvoVersionMajor).arg(kOrvoVersionMinor);
}
