/*
 * Opening a document ends in OnInitialUpdate, which unloads the movie for an empty path or hands
 * the path to StartMovie. StartMovie creates or shows the window of the renderer path_ points to,
 * sizes it, loads the file and fits the main window around the movie. Commands, clicks and resizes
 * go through path_, so SwitchPlaybackPath redirects them by changing that one pointer and then
 * reopening the document. Settings that must survive a switch are kept in the view or given to
 * both renderers.
 */
#include "app/player_view.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "app/messages.h"
#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/status_bar.h"
#include "audio/decoder.h"
#include "uibase/placement.h"
#include "uibase/profile.h"

namespace {

// The context must be the COrvoPlayerFrame pointer itself, as the constructor passes it: a void
// pointer made from one of its base classes would not cast back correctly.
void ToggleFullScreenHook(void* context) { static_cast<COrvoPlayerFrame*>(context)->ToggleFullScreen(); }
bool IsFullScreenHook(void* context) { return static_cast<COrvoPlayerFrame*>(context)->IsFullScreen(); }

}  // namespace

COrvoPlayerView::COrvoPlayerView(COrvoPlayerFrame& frame, OrvoGraphics* graphics, VqClock* clock,
                                 VqSleeper* sleeper)
    : frame_(frame), renderer_(graphics, clock, sleeper), flash_(clock, sleeper),
      looping_(WrProfile::GetInt("Settings", "looping", 0) != 0) {
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    renderer_.SetMargins(kMargin, kMargin);
    renderer_.SetViewHooks(&frame_, ToggleFullScreenHook, IsFullScreenHook);
    flash_.SetMargins(kMargin, kMargin);
    flash_.SetViewHooks(&frame_, ToggleFullScreenHook, IsFullScreenHook);
}

COrvoPlayerView::~COrvoPlayerView() {
    renderer_.Unload();
    flash_.Unload();
    WrProfile::WriteInt("Settings", "looping", looping_ ? 1 : 0);
}

void COrvoPlayerView::OnInitialUpdate(const QString& path) {
    frame_.ShowMainWindow();
    frame_.SetMessageText(kTextLoading);
    // Paints at once instead of waiting for the event loop, which does not run again until the
    // load below returns.
    repaint();
    VqUIFeedBack* feedback = frame_.Feedback();
    if (path.isEmpty()) {
        path_->Unload();
        path_->PathWindow().update();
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

// Each way out restores the override cursor exactly once, since Qt stacks these cursors. On
// failure that happens before the error box opens, so the box does not appear under a wait cursor.
int32_t COrvoPlayerView::StartMovie(const QString& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (path_->Created()) {
        path_->PathWindow().show();
    } else if (!path_->Create(this)) {
        QApplication::restoreOverrideCursor();
        return -1;
    }
    // The view may have changed size while the other path was in use.
    path_->Resize(width(), height());
    const QByteArray file = QFile::encodeName(path);
    const bool loaded = path_->LoadFile(file.constData());
    // Applied on every start, so a loop setting changed while the other renderer was in use
    // reaches this one too.
    path_->SetLoop(looping_);
    if (OtherPath().Created()) OtherPath().PathWindow().hide();
    if (loaded) FitMainWindow();
    QApplication::restoreOverrideCursor();
    if (!loaded) {
        // The bars let the movie that was open go before the box says this
        // one cannot be played.
        if (VqUIFeedBack* feedback = frame_.Feedback()) {
            feedback->ShowFrameCount(0);
            feedback->UpdateState();
            feedback->ShowFrame(0);
            feedback->ShowFps(0);
        }
        OrvoShowError(this, kTextCannotOpen);
    }
    SetPlaying(true);
    return loaded ? 1 : 0;
}

// Asking for the renderer already in use returns early and leaves the movie running. Otherwise
// path_ must change before the document is reopened, because StartMovie loads into whatever path_
// points to.
void COrvoPlayerView::SwitchPlaybackPath(bool useFlash) {
    if (useFlash == UseFlashControl()) return;
    // The first switch to the own engine looks up its sound decoders. The
    // path left behind lets its movie go and hides.
    if (!useFlash) VqFillDecoderCache();
    path_->Unload();
    if (path_->Created()) path_->PathWindow().hide();
    path_ = useFlash ? static_cast<OrvoPlaybackPath*>(&flash_) : &renderer_;
    COrvoPlayerApp& app = frame_.App();
    app.UpdateAccelerationMenu(useFlash);
    if (!app.Doc().HasPath()) return;
    // The movie starts again from its beginning in the other renderer.
    const QString path = app.Doc().PathName();
    app.CloseDocument();
    app.OpenDocumentFile(path);
}

void COrvoPlayerView::StepFrame(bool forward) {
    if (!HasMovie()) return;
    forward ? path_->StepForward() : path_->StepBack();
    if (VqUIFeedBack* feedback = frame_.Feedback()) {
        feedback->UpdateState();
        feedback->ShowFrame(GetCurrentFrame());
        feedback->ShowFps(0);
    }
}

void COrvoPlayerView::SetFeedback(VqUIFeedBack* feedback) {
    renderer_.SetFeedback(feedback);
    flash_.SetFeedback(feedback);
}

// For example, a 550 by 400 movie with margins of 20 in each direction and chrome of 0 by 70 gives
// 570 by 490. With a minWidth of 600 the result is 600 by 490; the height has no lower limit here.
QSize COrvoPlayerView::MainWindowSizeFor(int32_t w, int32_t h, int32_t marginW, int32_t marginH, QSize chrome,
                                         int32_t minWidth) {
    return QSize(std::max(w + marginW + chrome.width(), minWidth), h + marginH + chrome.height());
}

void COrvoPlayerView::FitMainWindow() {
    int32_t w = 0, h = 0;
    GetMovieSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    // A minimized, maximized or full screen window keeps its geometry; only a normal window is
    // fitted to the movie.
    if (frame_.isMinimized() || frame_.isMaximized() || frame_.IsFullScreen()) return;
    int32_t left, right, top, bottom;
    path_->GetMargins(&left, &right, &top, &bottom);
    // What the window holds beside the view, as it is laid out now (the
    // bars the user hid take nothing).
    if (frame_.layout()) frame_.layout()->activate();
    // The difference is right only once pending layout changes are applied, hence the activate
    // call above. A negative difference is raised to zero below.
    const QSize chrome = frame_.size() - size();
    const QSize wanted = MainWindowSizeFor(w, h, left + right, top + bottom, chrome.expandedTo(QSize(0, 0)),
                                           frame_.minimumWidth());
    QScreen* screen = frame_.screen() ? frame_.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // A movie larger than the screen is shown smaller, in a window that
    // stays on the screen with its bars.
    frame_.setGeometry(VqFitOnScreen(QRect(frame_.geometry().topLeft(), wanted), VqWindowFrame(frame_), available));
}

int32_t COrvoPlayerView::GetPlayState() const {
    const int32_t state = path_->GetPlayState();
    switch (state) {
        case kPlayStateStopped: return kPlayStateStopped;
        case kPlayStatePaused:
            // A pause on frame 0 is reported as stopped, while a pause on frame 5 stays paused.
            return GetCurrentFrame() != 0 ? kPlayStatePaused : kPlayStateStopped;
        case kPlayStatePlaying:
        case kPlayStateEnded: return state;
        default: return kPlayStateNoMovie;
    }
}

void COrvoPlayerView::ToggleLoop() {
    looping_ = !looping_;
    path_->SetLoop(looping_);
}

void COrvoPlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void COrvoPlayerView::resizeEvent(QResizeEvent*) { path_->Resize(width(), height()); }

void COrvoPlayerView::mousePressEvent(QMouseEvent* event) {
    // Left becomes 1 and right 3; other buttons become 0 and are dropped.
    int32_t button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 3 : 0;
    if (!button) return;
    path_->HandleMouse(button, event->globalPosition().toPoint(), OrvoPlaybackPath::kMouseDown, 0, false);
}

void COrvoPlayerView::keyPressEvent(QKeyEvent* event) {
    // Returning here leaves the event accepted, so the repeat goes no further. The base class
    // ignores a first press, which lets Qt offer it to the parent widget.
    if (event->isAutoRepeat()) return;  // held keys act once
    QWidget::keyPressEvent(event);
}
