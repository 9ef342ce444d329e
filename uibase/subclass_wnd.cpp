#include "uibase/subclass_wnd.h"

#include <QWidget>

// Qt runs an object's event filters newest first, and a filter that does
// not consume an event hands it to the next older one and finally to the
// object: exactly the chain of hooks. A destroyed window drops its filters.

WrCSubclassWnd::~WrCSubclassWnd() { Attach(nullptr); }

void WrCSubclassWnd::Attach(QWidget* window) {
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

bool WrCSubclassWnd::WindowProc(QEvent*) { return false; }

bool WrCSubclassWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    return WindowProc(event);
}
