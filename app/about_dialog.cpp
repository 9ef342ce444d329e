#include "app/about_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/messages.h"
#include "app/version.h"

namespace {

QLabel* LinkLabel(const QString& name, const QString& text, const QString& address, QWidget* parent) {
    auto* label = new QLabel(QString("<a href=\"%1\" style=\"color:#0000ff; text-decoration:none\">%2</a>")
                                 .arg(address.toHtmlEscaped(), text.toHtmlEscaped()),
                             parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setCursor(Qt::PointingHandCursor);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    return label;
}

}  // namespace

VqAboutDlg::VqAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString("关于 %1").arg(kProductName));
    setObjectName("About");
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);

    auto* column = new QVBoxLayout;
    auto* title = new QLabel(QString("%1 %2.%3").arg(kProductName).arg(kOrvoVersionMajor).arg(kOrvoVersionMinor),
                             this);
    title->setObjectName("product");
    column->addWidget(title);
    auto* notice = new QLabel("版权所有 (C) Tarvune Technologies。保留所有权利。", this);
    notice->setObjectName("notice");
    column->addWidget(notice);
    column->addWidget(LinkLabel("makerLink", "访问 Tarvune 网站", kMakerSite, this));
    column->addWidget(LinkLabel("flashLink", "获取 Flash Player", kFlashPlayerSite, this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText("确定");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
    layout->addLayout(column, 1);
}
