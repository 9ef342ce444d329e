// The player's command line: a movie path, optionally followed by "/delete"
// (any case) to delete the file at exit; --help and --version as Linux
// users expect them.
#pragma once
#include <QString>
#include <QStringList>

struct OrvoCommandLine {
    enum Action { kRun, kHelp, kVersion };
    Action action = kRun;
    QString path;                // empty: start with an empty document
    bool deleteRequested = false; // honoured only when the file can be read
};

// arguments without the program name.
OrvoCommandLine ParseCommandLine(const QStringList& arguments);
QString UsageText(const QString& program);
QString VersionText();
