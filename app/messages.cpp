/*
 * Shows a modal error box, returning once the user dismisses it.
 */
#include "app/messages.h"

#include <QMessageBox>

void OrvoShowError(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString(" "), text, QMessageBox::Ok, owner);
    box.exec();
}
