// One QApplication for the whole test process, on Qt's offscreen platform
// unless the environment names another: widgets without an X server (no GL).
#pragma once
#include <QApplication>

inline QApplication& OffscreenApp() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "pellix_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
