/*
 * Builds a dialog entirely in its constructor: text labels, two links and an OK button stacked in
 * a vertical layout. The link labels stay reachable through members, while Qt's parent ownership
 * frees the widgets with the dialog.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/messages.h"
#include "app/version.h"
#include "uibase/label.h"

namespace {

// A link that shows its underline only once it has been clicked.
CVqLabel* Link(const QString& text, const QString& address, QWidget* parent) {
    auto* label = new CVqLabel(text, parent);
    label->SetLink(true, address);
    label->SetLinkCursor(QCursor(Qt::PointingHandCursor));
    label->SetUnderline(false);
    return label;
}

}  // namespace

COrvoAboutDialog::COrvoAboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("About");
    setWindowTitle(QString("关于 %1").arg(kProductName));
    auto* layout = new QVBoxLayout(this);
    // Chained arg() calls fill the lowest-numbered marker left, so their order must match the
    // text. The label takes its parent from the layout.
    layout->addWidget(new QLabel(QString("%1 %2.%3").arg(kProductName).arg(kOrvoVersionMajor).arg(kOrvoVersionMinor)));
    layout->addWidget(new QLabel("版权所有 (C) Tarvune Technologies"));
    makerLink_ = Link("Tarvune 在线", kMakerSite, this);
    vendorLink_ = Link("Flash Player 网站", kFlashVendorSite, this);
    layout->addWidget(makerLink_);
    layout->addWidget(vendorLink_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The button box only emits a signal; without this connection OK would leave the dialog open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    OrvoDialogFrame(*this);
}
