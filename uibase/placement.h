// The main window's placement as the settings store keeps it: a show command
// and the normal (restored) rectangle, written as eleven comma-separated
// integers so that a placement saved by one run restores the next.
#pragma once
#include <QMargins>
#include <QRect>
#include <QString>

#include <cstdint>

class QWidget;

// A window's inside rectangle moved (and where it must, shrunk) so that the
// window with its frame (what the window manager adds around it) lies
// within available, the screen's work area. A window that fits keeps its
// place.
QRect VqFitOnScreen(const QRect& client, const QMargins& frame, const QRect& available);
// What the window manager adds around window (nothing before it is shown
// or without one).
QMargins VqWindowFrame(const QWidget& window);

class VqWndPlacement {
public:
    // Show commands as they are stored.
    static constexpr int32_t kShowNormal = 1;
    static constexpr int32_t kShowMinimized = 2;
    static constexpr int32_t kShowMaximized = 3;

    virtual ~VqWndPlacement() = default;

    bool Valid() const { return valid_; }
    int32_t ShowCommand() const { return showCommand_; }
    // left, top, width and height of the normal rectangle.
    QRect NormalRect() const { return QRect(normal_[0], normal_[1], normal_[2] - normal_[0], normal_[3] - normal_[1]); }

    // Reads "WindowPlacement" of section; false (and not valid) unless the
    // text holds exactly eleven integers.
    bool LoadPlacement(const QString& section);
    // Captures window's placement and writes it; false (nothing written)
    // without a window or while it is minimised.
    bool SavePlacement(const QString& section, const QWidget* window);
    // Writes a placement the caller knows better than the window does (a
    // window in full screen keeps its own normal rectangle).
    void SavePlacement(const QString& section, int32_t showCommand, const QRect& normal);

    // The text form and its reader, without the settings store.
    QString ToText() const;
    bool FromText(const QString& text);
    // Takes the placement of a window: its normal geometry, and maximised
    // when it is maximised or in full screen (full screen is left at exit).
    bool Capture(const QWidget* window);
    void Set(int32_t showCommand, const QRect& normal);

private:
    bool valid_ = false;
    int32_t flags_ = 0;
    int32_t showCommand_ = kShowMaximized;
    int32_t minX_ = 0, minY_ = 0;
    int32_t maxX_ = 400, maxY_ = 400;
    int32_t normal_[4] = {0, 0, 400, 400};  // left, top, right, bottom
};
