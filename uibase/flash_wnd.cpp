/*
 * Hosts a movie control made through the class registry, passes playback calls on to it, and works
 * out its version text. Create makes the control, then its window, then a hook that filters the
 * window's right-button events; DestroyWindow undoes this and also runs from the destructor. The
 * version numbers come from installation records when one parses, otherwise from the control, and
 * the finished text is cached until the window is destroyed.
 */
#include "uibase/flash_wnd.h"

#include <QEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include "uibase/flash_control.h"
#include "uibase/reg_key.h"

namespace {

// Where installations record the control's version, below
// "SOFTWARE\\Microsoft", tried in this order.
struct VersionLocation {
    const char* key;
    const char* value;
};
constexpr VersionLocation kVersionLocations[] = {
    {"Windows\\CurrentVersion\\Uninstall\\Adobe Flash Player ActiveX", "DisplayVersion"},
    {"Windows\\CurrentVersion\\Uninstall\\Adobe Flash Player Plugin", "DisplayVersion"},
    {"Windows\\CurrentVersion\\Uninstall\\ShockwaveFlash", "DisplayVersion"},
    {"Active Setup\\Installed Components\\{D27CDB6E-AE6D-11CF-96B8-444553540000}", "Version"},
};

WrFlashControl* MakeControl() {
    WrUnknown* object = WrCreateInstance(kFlashControlClassId);
    // The registry promises only a WrUnknown, so an object of another type is deleted here instead
    // of leaking.
    auto* control = dynamic_cast<WrFlashControl*>(object);
    if (!control) delete object;
    return control;
}

// The leading decimal number of text (an optional sign, then digits);
// false when there are no digits.
bool LeadingInt(const QString& text, int32_t* value) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    qsizetype digits = 0;
    // Accumulation stops once the value passes INT32_MAX, so 64 bits can't overflow however many
    // digits follow. Digits of other scripts end the number, because the subtraction of '0' holds
    // only for ASCII.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i, ++digits)
        if (v <= INT32_MAX) v = v * 10 + (text[i].unicode() - '0');
    if (digits == 0) return false;
    // "99999999999" ends up as 2147483647.
    if (v > INT32_MAX) v = INT32_MAX;
    *value = int32_t(negative ? -v : v);
    return true;
}

// Unlike LeadingInt this needs the whole part to be a number: "53" gives 53, but "53b" gives -1.
int32_t OptionalPart(const QString& text) {
    bool ok = false;
    int32_t value = text.toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

}  // namespace

// Returning true swallows the event. Mouse moves and the other buttons still reach the control.
bool WrCFlashHooked::WindowProc(QEvent* event) {
    if (!owner_.SuppressRightButton()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        // A context menu request is an event of its own and can come from the keyboard, so
        // filtering the button alone would not stop it.
        case QEvent::ContextMenu: return true;
        default: return false;
    }
}

WrCFlashWnd::~WrCFlashWnd() { DestroyWindow(); }

bool WrCFlashWnd::Create(QWidget* parent, const QRect& rect) {
    // Lets Create be called again: the earlier control goes first.
    DestroyWindow();
    control_ = MakeControl();
    if (!control_) return false;
    QWidget* window = control_->CreateWindow(parent);
    if (!window) {
        delete control_;
        control_ = nullptr;
        return false;
    }
    window->setGeometry(rect);
    // The hook is attached before the window is shown, so it is in place when the first click can
    // arrive.
    hook_ = new WrCFlashHooked(*this);
    hook_->Attach(window);
    window->show();
    return true;
}

void WrCFlashWnd::DestroyWindow() {
    // The fields are cleared first: the window's last events still reach
    // whoever watches it, and they find no control going away under them.
    WrCFlashHooked* hook = hook_;
    WrFlashControl* control = control_;
    hook_ = nullptr;
    control_ = nullptr;
    // The hook goes before the control, which owns the window the hook is attached to.
    delete hook;
    delete control;
    versionText_.clear();
}

// From here to FrameImage calls go straight to the control. Without one, commands do nothing and
// queries return null, false, 0 or an empty image.
QWidget* WrCFlashWnd::Window() const { return control_ ? control_->Window() : nullptr; }

void WrCFlashWnd::SetMovie(const QString& path) {
    if (control_) control_->SetMovie(path);
}
bool WrCFlashWnd::IsPlaying() const { return control_ && control_->IsPlaying(); }
void WrCFlashWnd::PutLoop(bool on) {
    if (control_) control_->PutLoop(on);
}
void WrCFlashWnd::Play() {
    if (control_) control_->Play();
}
void WrCFlashWnd::Stop() {
    if (control_) control_->Stop();
}
void WrCFlashWnd::GotoFrame(int32_t frame) {
    if (control_) control_->GotoFrame(frame);
}
int32_t WrCFlashWnd::QueryCurrentFrame() const { return control_ ? control_->QueryCurrentFrame() : 0; }
int32_t WrCFlashWnd::QueryFlashVersion() const { return control_ ? control_->QueryFlashVersion() : 0; }
void WrCFlashWnd::Forward() {
    if (control_) control_->Forward();
}
void WrCFlashWnd::Back() {
    if (control_) control_->Back();
}
QImage WrCFlashWnd::FrameImage(int32_t width, int32_t height) {
    return control_ ? control_->FrameImage(width, height) : QImage();
}

bool WrCFlashWnd::DetectVersion() {
    std::unique_ptr<WrRegKey> vendor = WrRegKey::OpenSoftwareKey("Microsoft");
    if (!vendor) return false;
    // A missing key or value, or text that doesn't parse, moves on to the next location;
    // ParseVersion resets the four numbers each time, so a bad record leaves nothing behind.
    for (const VersionLocation& location : kVersionLocations) {
        std::unique_ptr<WrRegKey> key = vendor->OpenSubKey(location.key);
        QString text;
        if (key && key->QueryString(location.value, &text) &&
            ParseVersion(text, &major, &minor, &revision, &build))
            return true;
    }
    return false;
}

QString WrCFlashWnd::GetVersionString() {
    if (!versionText_.isEmpty()) return versionText_;
    if (major < 0 && !DetectVersion()) {
        // The control's own word: the major version in the high half, the
        // minor in the low half.
        uint32_t version = uint32_t(QueryFlashVersion());
        // Unsigned, so the shift brings in no sign bits: 0x000B0005 gives 11 and 5, hence "11.5".
        // Without a control the result is "0.0".
        major = int32_t(version >> 16);
        minor = int32_t(version & 0xFFFF);
        revision = build = -1;
    }
    versionText_ = QString("%1.%2").arg(major).arg(minor);
    // The build is added only after a revision, since alone it would be read as the revision.
    if (revision >= 0) {
        versionText_ += QString(".%1").arg(revision);
        if (build >= 0) versionText_ += QString(".%1").arg(build);
    }
    return versionText_;
}

// Makes a control and deletes it again, because a registered factory can still fail; no window is
// created.
bool IsFlashControlAvailable() {
    WrFlashControl* control = MakeControl();
    if (!control) return false;
    delete control;
    return true;
}

bool ParseVersion(const QString& text, int32_t* major, int32_t* minor, int32_t* revision,
                  int32_t* build) {
    *major = *minor = *revision = *build = -1;
    // "10,1,53,64" fills all four numbers, while "11.2 r202" has two parts and gives 11 and 2 with
    // the rest at -1.
    const QStringList parts = text.split(QRegularExpression("[.,]"));
    if (parts.size() < 2 || parts.size() > 4) return false;
    // Held in locals until both have parsed, so that a bad second part leaves all four outputs at
    // -1.
    int32_t first = -1, second = -1;
    if (!LeadingInt(parts[0], &first) || first < 0) return false;
    if (!LeadingInt(parts[1], &second) || second < 0) return false;
    *major = first;
    *minor = second;
    if (parts.size() >= 3) *revision = OptionalPart(parts[2]);
    if (parts.size() == 4) *build = OptionalPart(parts[3]);
    return true;
}
