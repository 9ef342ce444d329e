/*
 * Paints each icon from vector shapes at several pixel sizes instead of loading images. Each
 * public function hands Draw a list of sizes and a lambda, and Draw runs the lambda once per size
 * on a transparent pixmap. Shapes are given as fractions of the side, so one recipe fits every
 * size. Pixmaps need a QGuiApplication to exist before any call.
 */
#include "app/icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

using Painter = std::function<void(QPainter&, qreal size)>;

QIcon Draw(std::initializer_list<int> sizes, const Painter& paint) {
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, qreal(size));
        // Painting must end before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Points right: the tip lies halfway down the right edge.
QPainterPath Triangle(qreal left, qreal top, qreal width, qreal height) {
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(left + width, top + height / 2);
    path.lineTo(left, top + height);
    path.closeSubpath();
    return path;
}

const QColor kButtonInk(40, 90, 170);

}  // namespace

QIcon OrvoAppIcon() {
    // A rounded tile in deep blue to violet with a white play mark and an
    // orange spark.
    return Draw({16, 24, 32, 48, 64, 128, 256}, [](QPainter& p, qreal s) {
        QLinearGradient fill(0, 0, s, s);
        fill.setColorAt(0, QColor(30, 80, 200));
        fill.setColorAt(1, QColor(120, 40, 170));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
        p.setBrush(Qt::white);
        p.drawPath(Triangle(s * 0.34, s * 0.24, s * 0.42, s * 0.52));
        p.setBrush(QColor(255, 150, 30));
        p.drawEllipse(QRectF(s * 0.66, s * 0.14, s * 0.18, s * 0.18));
    });
}

QIcon OrvoPlayIcon() {
    return Draw({16, 32}, [](QPainter& p, qreal s) {
        p.setPen(Qt::NoPen);
        p.setBrush(kButtonInk);
        // At size 16 the left edge is x = 4 and the tip is at x = 13.6, y = 8.
        p.drawPath(Triangle(s * 0.25, s * 0.15, s * 0.6, s * 0.7));
    });
}

QIcon OrvoPauseIcon() {
    return Draw({16, 32}, [](QPainter& p, qreal s) {
        p.setPen(Qt::NoPen);
        p.setBrush(kButtonInk);
        // The bars span 0.22 to 0.42 and 0.58 to 0.78, mirrored about the centre.
        p.drawRect(QRectF(s * 0.22, s * 0.18, s * 0.2, s * 0.64));
        p.drawRect(QRectF(s * 0.58, s * 0.18, s * 0.2, s * 0.64));
    });
}

QIcon OrvoStopIcon() {
    return Draw({16, 32}, [](QPainter& p, qreal s) {
        p.setPen(Qt::NoPen);
        p.setBrush(kButtonInk);
        p.drawRect(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6));
    });
}
