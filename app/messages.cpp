/*
 * Gives dialogs a fixed frame and blocks on error boxes.
 */
#include "app/messages.h"

#include <QDialog>
#include <QLayout>
#include <QMessageBox>

void OrvoDialogFrame(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The layout must already be set; with none, no size is fixed here.
    if (QLayout* layout = dialog.layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
}

void OrvoShowError(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString(" "), text, QMessageBox::Ok, owner);
    box.exec();
}
