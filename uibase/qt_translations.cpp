#include "uibase/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool WrLoadQtTranslations() {
    static QTranslator translator;
    static bool installed = false;
    if (installed) return true;
    // The interface is Chinese whatever the user's locale says.
    installed = translator.load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                QCoreApplication::installTranslator(&translator);
    return installed;
}
