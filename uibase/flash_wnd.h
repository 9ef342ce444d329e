// WrCFlashWnd: hosts the movie control in a child window and wraps the few
// operations the playback path drives it with. The control's right-button
// events are swallowed (no menu of the control's own opens), and the
// control's version is looked up for the properties dialog: first where an
// installation records it among the machine-wide keys, then from the
// control itself.
#pragma once
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>

#include "uibase/subclass_wnd.h"

class QWidget;
class WrCFlashWnd;
class WrFlashControl;

// The hook on the control's window.
class WrCFlashHooked : public WrCSubclassWnd {
public:
    explicit WrCFlashHooked(WrCFlashWnd& owner) : owner_(owner) {}

protected:
    bool WindowProc(QEvent* event) override;

private:
    WrCFlashWnd& owner_;
};

class WrCFlashWnd {
public:
    WrCFlashWnd() = default;
    ~WrCFlashWnd();
    WrCFlashWnd(const WrCFlashWnd&) = delete;
    WrCFlashWnd& operator=(const WrCFlashWnd&) = delete;

    // Makes the control and its window as a visible child of parent at
    // rect, and hooks it. False when the control cannot be made.
    bool Create(QWidget* parent, const QRect& rect);
    // Destroys the control and its window.
    void DestroyWindow();
    QWidget* Window() const;
    // The hosted control; null before Create.
    WrFlashControl* Control() const { return control_; }

    void SetMovie(const QString& path);
    bool IsPlaying() const;
    void PutLoop(bool on);
    void Play();
    void Stop();
    void GotoFrame(int32_t frame);
    int32_t QueryCurrentFrame() const;
    int32_t QueryFlashVersion() const;
    void Forward();
    void Back();
    QImage FrameImage(int32_t width, int32_t height);

    // The version from the first machine-wide location that records one.
    bool DetectVersion();
    // "major.minor[.revision[.build]]", worked out on the first call.
    QString GetVersionString();

    bool SuppressRightButton() const { return suppressRightButton_; }
    int32_t major = -1, minor = -1, revision = -1, build = -1;

private:
    WrFlashControl* control_ = nullptr;
    WrCFlashHooked* hook_ = nullptr;
    bool suppressRightButton_ = true;
    QString versionText_;
};

// Whether the movie control can be made at all.
bool IsFlashControlAvailable();

// Splits text at '.' and ',' into two to four numbers: the first two must
// be numbers of at least one digit and not negative; a third or fourth that
// is not becomes -1. All four are -1 on failure.
bool ParseVersion(const QString& text, int32_t* major, int32_t* minor, int32_t* revision,
                  int32_t* build);
