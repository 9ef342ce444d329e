// Window hooks: several objects can hook one window, each seeing its events
// before the window does, the most recently attached first; an object that
// lets an event pass hands it on to the one attached before it and, after
// the oldest, to the window itself. Destroying the window detaches them all.
#pragma once
#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

class WrCSubclassWnd : public QObject {
public:
    WrCSubclassWnd() = default;
    ~WrCSubclassWnd() override;  // detaches

    // Hooks window (detaching from any earlier one first); null detaches.
    void Attach(QWidget* window);
    QWidget* Window() const { return window_; }

protected:
    // True when the event is consumed here and must not reach the window.
    // The default lets every event pass.
    virtual bool WindowProc(QEvent* event);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};
