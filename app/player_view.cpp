#include "app/player_view.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "app/messages.h"
#include "app/player_frame.h"
#include "app/status_bar.h"
#include "uibase/profile.h"

namespace {

void ToggleFullScreenHook(void* context) { static_cast<COrvoPlayerFrame*>(context)->ToggleFullScreen(); }
bool IsFullScreenHook(void* context) { return static_cast<COrvoPlayerFrame*>(context)->IsFullScreen(); }

}  // namespace

COrvoPlayerView::COrvoPlayerView(COrvoPlayerFrame& frame, OrvoGraphics* graphics, VqClock* clock,
                                 VqSleeper* sleeper)
    : frame_(frame), renderer_(graphics, clock, sleeper),
      looping_(WrProfile::GetInt("Settings", "looping", 0) != 0) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    renderer_.SetMargins(kMargin, kMargin);
    renderer_.SetViewHooks(&frame_, ToggleFullScreenHook, IsFullScreenHook);
}

COrvoPlayerView::~COrvoPlayerView() {
    renderer_.Unload();
    WrProfile::WriteInt("Settings", "looping", looping_ ? 1 : 0);
}

void COrvoPlayerView::OnInitialUpdate(const QString& path) {
    frame_.ShowMainWindow();
    frame_.SetMessageText(kTextLoading);
    repaint();
    VqUIFeedBack* feedback = frame_.Feedback();
    if (path.isEmpty()) {
        renderer_.Unload();
        renderer_.update();
        // No movie: the bars show nothing of the one that was open.
        feedback->ShowFrameCount(0);
        feedback->UpdateState();
        feedback->ShowFrame(0);
        feedback->ShowFps(0);
        return;
    }
    StartMovie(path);
    SetFeedback(feedback);
    feedback->UpdateState();
    feedback->ShowFrame(0);
    feedback->ShowFps(0);
}

int32_t COrvoPlayerView::StartMovie(const QString& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (renderer_.Created()) {
        renderer_.show();
    } else if (!renderer_.Create(this)) {
        QApplication::restoreOverrideCursor();
        return -1;
    } else {
        renderer_.Resize(width(), height());
    }
    renderer_.SetLoop(looping_);
    bool loaded = renderer_.LoadFile(QFile::encodeName(path).constData());
    if (loaded) FitMainWindow();
    QApplication::restoreOverrideCursor();
    if (!loaded) OrvoShowError(this, kTextCannotOpen);
    renderer_.SetPlaying(true);
    return loaded ? 1 : 0;
}

QSize COrvoPlayerView::MainWindowSizeFor(int32_t w, int32_t h, int32_t marginW, int32_t marginH,
                                         int32_t menuHeight, QSize desktop) {
    int32_t width = w + marginW + 4;
    int32_t height = h + menuHeight + 45 + marginH + 2;
    return QSize(std::min(width, desktop.width()), std::min(height, desktop.height()));
}

void COrvoPlayerView::FitMainWindow() {
    int32_t w = 0, h = 0;
    renderer_.GetMovieSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    if (frame_.isMinimized() || frame_.isMaximized() || frame_.IsFullScreen()) return;
    int32_t left, right, top, bottom;
    renderer_.GetMargins(&left, &right, &top, &bottom);
    QScreen* screen = frame_.screen() ? frame_.screen() : QGuiApplication::primaryScreen();
    QSize desktop = screen ? screen->availableGeometry().size() : QSize(w * 4, h * 4);
    int32_t menuHeight = frame_.menuBar()->isVisible() ? frame_.menuBar()->sizeHint().height() : 0;
    frame_.resize(MainWindowSizeFor(w, h, left + right, top + bottom, menuHeight, desktop));
}

int32_t COrvoPlayerView::GetPlayState() const {
    int32_t state = renderer_.GetPlayState();
    switch (state) {
        case kPlayStateStopped: return kPlayStateStopped;
        case kPlayStatePaused:
            return renderer_.GetCurrentFrame() != 0 ? kPlayStatePaused : kPlayStateStopped;
        case kPlayStatePlaying:
        case kPlayStateEnded: return state;
        default: return kPlayStateNoMovie;
    }
}

void COrvoPlayerView::Stop() {
    renderer_.SetPlaying(false);
    renderer_.Rewind();
}

void COrvoPlayerView::ToggleLoop() {
    looping_ = !looping_;
    renderer_.SetLoop(looping_);
}

void COrvoPlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void COrvoPlayerView::resizeEvent(QResizeEvent*) { renderer_.Resize(width(), height()); }

void COrvoPlayerView::mousePressEvent(QMouseEvent* event) {
    int32_t button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 3 : 0;
    if (button) {
        renderer_.HandleMouse(button, event->globalPosition().toPoint(), OrvoRenderer::kMouseDown, 0,
                              false);
    }
}

void COrvoPlayerView::keyPressEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;  // held keys act once
    QWidget::keyPressEvent(event);
}
