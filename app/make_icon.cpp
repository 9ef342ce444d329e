// make_icon: writes the application icon, as the program draws it, to a
// PNG file for the install (the desktop entry's icon).
#include <QGuiApplication>

#include <cstdio>

#include "app/icons.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE OUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int size = QString(argv[1]).toInt();
    if (size <= 0 || !OrvoAppIcon().pixmap(size, size).save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
