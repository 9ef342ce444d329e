/*
 * Shows a text that can act as a link, by changing the label's palette and font as the mouse moves
 * and clicks. SetLink sets the resting look, the mouse handlers switch between resting, hovering
 * and pressed looks, and a left release inside the rectangle ends in the virtual OpenLink. Each
 * handler acts only while link_ is set and then passes the event on to QLabel.
 */
#include "uibase/label.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QUrl>

const QColor CVqLabel::kLinkColour(0, 0, 255);
const QColor CVqLabel::kHoverColour(255, 0, 0);

// The window text colour is read once here, before anything recolours the label, so SetLink can
// put it back later. Plain text format shows markup characters literally.
CVqLabel::CVqLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), textColour_(palette().color(QPalette::WindowText)) {
    setTextFormat(Qt::PlainText);
}

void CVqLabel::SetColour(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}

void CVqLabel::SetLink(bool isLink, const QString& address) {
    link_ = isLink;
    address_ = address;
    // Moves without a button reach only a label that tracks the mouse.
    setMouseTracking(isLink);
    SetColour(isLink ? kLinkColour : textColour_);
    SetUnderline(isLink);
}

void CVqLabel::SetUnderline(bool on) {
    QFont face = font();
    if (face.underline() == on) return;
    face.setUnderline(on);
    setFont(face);
}

// Moves arrive in streams, so the palette is touched only when the state flips. Turning hover off
// restores the link colour, not textColour_, so callers test link_ first.
void CVqLabel::SetHover(bool on) {
    if (hovering_ == on) return;
    hovering_ = on;
    SetColour(on ? kHoverColour : kLinkColour);
}

void CVqLabel::mousePressEvent(QMouseEvent* event) {
    if (link_ && event->button() == Qt::LeftButton) SetUnderline(false);  // the pressed look
    QLabel::mousePressEvent(event);
}

void CVqLabel::mouseMoveEvent(QMouseEvent* event) {
    if (link_) {
        bool inside = rect().contains(event->position().toPoint());
        if (event->buttons() & Qt::LeftButton) {
            // Pressed: the underline says whether letting go here opens it.
            SetUnderline(!inside);
        } else {
            SetHover(inside);
        }
    }
    QLabel::mouseMoveEvent(event);
}

void CVqLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (link_ && event->button() == Qt::LeftButton) {
        SetUnderline(true);
        SetHover(false);
        if (rect().contains(event->position().toPoint())) OpenLink(address_.isEmpty() ? text() : address_);
    }
    QLabel::mouseReleaseEvent(event);
}

void CVqLabel::leaveEvent(QEvent* event) {
    // A held button keeps the mouse with the label; the release decides.
    if (link_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) SetHover(false);
    QLabel::leaveEvent(event);
}

// fromUserInput completes an address without a scheme, which matters when the label's own text
// serves as one.
void CVqLabel::OpenLink(const QString& address) { QDesktopServices::openUrl(QUrl::fromUserInput(address)); }
