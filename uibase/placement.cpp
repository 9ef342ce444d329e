/*
 * Converts a window's show command and normal rectangle to and from one line of comma-separated
 * numbers, and fits rectangles to a screen. Saving runs from Capture or Set through ToText to
 * WrProfile; loading runs from WrProfile through FromText, which sets valid_ only when the entire
 * text parses. The two free functions keep no state and do not touch the stored form.
 */
#include "uibase/placement.h"

#include <QStringList>

#include <algorithm>
#include <QWidget>

#include "uibase/profile.h"

namespace {

constexpr int kPlacementNumbers = 11;
const char kPlacementKey[] = "WindowPlacement";

// A strict decimal integer: an optional minus sign and digits, nothing else.
bool ParseNumber(const QString& text, int32_t* value) {
    // The loop turns away what toInt alone would let through, such as surrounding spaces or a plus
    // sign, and the limit of 128 excludes digits of other scripts.
    if (text.isEmpty()) return false;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == '-' && text.size() > 1)) return false;
    }
    bool ok = false;
    *value = text.toInt(&ok);
    // Overflow is caught here: 2147483648 passes the digit test but does not fit, so toInt reports
    // failure.
    return ok;
}

}  // namespace

// The size is fitted first, because the range allowed for the position depends on it. With a 1920
// wide area at 0 and a frame of 1 on each side, roomW is 1918; a client at x 1900, 800 wide, moves
// to 1 + 1918 - 800 = 1119, and its frame ends exactly at 1920.
QRect VqFitOnScreen(const QRect& client, const QMargins& frame, const QRect& available) {
    if (!available.isValid()) return client;
    // At least one pixel of room keeps the clamp bounds in order even when the frame is larger
    // than the area.
    const int32_t roomW = std::max(1, available.width() - frame.left() - frame.right());
    const int32_t roomH = std::max(1, available.height() - frame.top() - frame.bottom());
    const int32_t w = std::clamp(client.width(), 1, roomW);
    const int32_t h = std::clamp(client.height(), 1, roomH);
    const int32_t left = available.left() + frame.left();
    const int32_t top = available.top() + frame.top();
    const int32_t x = std::clamp(client.x(), left, left + roomW - w);
    const int32_t y = std::clamp(client.y(), top, top + roomH - h);
    return QRect(x, y, w, h);
}

QMargins VqWindowFrame(const QWidget& window) {
    const QRect inside = window.geometry(), outside = window.frameGeometry();
    const QMargins frame(inside.left() - outside.left(), inside.top() - outside.top(),
                         outside.right() - inside.right(), outside.bottom() - inside.bottom());
    // A window not yet placed reports nonsense; it has no frame yet.
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return QMargins();
    return frame;
}

// The order is the stored format and must match the indexes in FromText. Set(1, QRect(10, 20, 300,
// 200)) gives 0,0,1,-1,-1,-1,-1,10,20,310,220.
QString VqWndPlacement::ToText() const {
    QStringList numbers;
    for (int32_t n : {0, flags_, showCommand_, minX_, minY_, maxX_, maxY_, normal_[0], normal_[1], normal_[2],
                      normal_[3]})
        numbers << QString::number(n);
    return numbers.join(',');
}

bool VqWndPlacement::FromText(const QString& text) {
    valid_ = false;
    const QStringList parts = text.split(',');
    if (parts.size() != kPlacementNumbers) return false;
    // Numbers gather in a local array first, so a text that fails halfway leaves the earlier
    // placement's fields unmixed, though no longer valid.
    int32_t numbers[kPlacementNumbers];
    for (int i = 0; i < kPlacementNumbers; ++i)
        if (!ParseNumber(parts[i], &numbers[i])) return false;
    // The first number is the record's length in the stored form; it is
    // not read back.
    flags_ = numbers[1];
    showCommand_ = numbers[2];
    minX_ = numbers[3];
    minY_ = numbers[4];
    maxX_ = numbers[5];
    maxY_ = numbers[6];
    for (int i = 0; i < 4; ++i) normal_[i] = numbers[7 + i];
    valid_ = true;
    return true;
}

bool VqWndPlacement::LoadPlacement(const QString& section) {
    valid_ = false;
    if (section.isEmpty()) return false;
    // A missing entry comes back empty, splits into one part and fails the count in FromText.
    return FromText(WrProfile::GetString(section, kPlacementKey));
}

bool VqWndPlacement::Capture(const QWidget* window) {
    valid_ = false;
    if (!window || window->isMinimized()) return false;
    QRect normal = window->normalGeometry();
    // normalGeometry is not valid for every widget, so the current geometry stands in.
    if (!normal.isValid()) normal = window->geometry();
    Set((window->isMaximized() || window->isFullScreen()) ? kShowMaximized : kShowNormal, normal);
    return true;
}

void VqWndPlacement::Set(int32_t showCommand, const QRect& normal) {
    flags_ = 0;
    showCommand_ = showCommand;
    minX_ = minY_ = -1;
    maxX_ = maxY_ = -1;
    normal_[0] = normal.x();
    normal_[1] = normal.y();
    // Right and bottom are stored one past the last pixel, as NormalRect expects: x 10 and width
    // 300 store 310, while QRect::right() would give 309 and lose a pixel on each round trip.
    normal_[2] = normal.x() + normal.width();
    normal_[3] = normal.y() + normal.height();
    valid_ = true;
}

void VqWndPlacement::SavePlacement(const QString& section, int32_t showCommand, const QRect& normal) {
    Set(showCommand, normal);
    WrProfile::WriteString(section, kPlacementKey, ToText());
}

bool VqWndPlacement::SavePlacement(const QString& section, const QWidget* window) {
    if (!Capture(window)) return false;
    WrProfile::WriteString(section, kPlacementKey, ToText());
    return true;
}
