/*
 * Plays a movie by hosting a control inside a child window and keeping its own record of what that
 * control does. LoadFile reads the header, creates the host and fits the window to the stage's
 * shape; Unload undoes this, and a null host_ means no movie throughout. The control can stop by
 * itself, so IdleStep compares its playing state with wasPlaying_ to notice that. Methods that
 * change playback on request refresh wasPlaying_ themselves, which keeps a user's pause distinct
 * from the movie's end. Mouse activity from this window, the control and the view feeds one
 * timestamp that decides when the cursor hides.
 */
#include "app/flash_renderer.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <new>

#include "app/movie_note.h"
#include "app/screenshot.h"
#include "swf/reader.h"
#include "swf/stream.h"
#include "uibase/flash_control.h"
#include "uibase/flash_wnd.h"

FlashRenderer::FlashRenderer(VqClock* clock, VqSleeper* sleeper)
    : clock_(clock ? clock : &VqSystemClock()), sleeper_(sleeper ? sleeper : &VqSystemSleeper()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The timer only checks how long the mouse has rested, so hiding can take almost two
    // intervals: a move 100 ms after one tick is 1900 ms old at the next, too recent, and the
    // cursor goes at 3900 ms.
    cursorTimer_.setInterval(int(kCursorHideMs));
    QObject::connect(&cursorTimer_, &QTimer::timeout, this, [this] { CheckCursorHide(); });
}

FlashRenderer::~FlashRenderer() {
    cursorTimer_.stop();
    Unload();
}

bool FlashRenderer::Create(QWidget* parent) {
    // A second call changes nothing, even with another parent.
    if (created_) return true;
    setParent(parent);
    setGeometry(0, 0, 0, 0);
    // setParent hides a widget, so it has to be shown again afterwards.
    show();
    lastMouseActivity_ = Now();
    cursorTimer_.start();
    created_ = true;
    return true;
}

void FlashRenderer::GetMargins(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const {
    *left = marginX_;
    *right = marginX_;
    *top = marginY_;
    *bottom = 2 * marginY_;
}

void FlashRenderer::SetViewHooks(void* context, ViewHook toggleFullScreen, ViewQuery isFullScreen) {
    viewContext_ = context;
    toggleFullScreen_ = toggleFullScreen;
    isFullScreen_ = isFullScreen;
}

// Fits the largest area of the movie's aspect between the margins and centres it. With no margins
// and 4:3, 800 x 500 first gives a height of 600; that exceeds 500, so the height becomes 500, the
// width 667 and x 66.
void FlashRenderer::Resize(int32_t cx, int32_t cy) {
    ownerW_ = cx;
    ownerH_ = cy;
    const int32_t w = cx - 2 * marginX_;
    // One vertical margin lies above the movie and two below, as GetMargins reports.
    const int32_t h = cy - 3 * marginY_;
    int32_t areaW = 0, areaH = 0, x = 0, y = 0;
    if (w > 0 && h > 0) {
        areaW = w;
        areaH = int32_t(float(w) / aspect_ + 0.5f);
        if (h < areaH) {
            areaH = h;
            areaW = int32_t(float(h) * aspect_ + 0.5f);
        }
        x = (w - areaW) / 2 + marginX_;
        y = (h - areaH) / 2 + marginY_;
    }
    const bool changed = areaW != areaW_ || areaH != areaH_ || x != areaX_ || y != areaY_;
    areaW_ = areaW;
    areaH_ = areaH;
    areaX_ = x;
    areaY_ = y;
    setGeometry(x, y, areaW, areaH);
    // The control is a child of this window, so its position is relative to it and stays 0, 0.
    if (QWidget* control = host_ ? host_->Window() : nullptr) {
        control->setGeometry(0, 0, areaW, areaH);
        control->update();
    }
    if (changed && IsFullScreen()) update();
}

bool FlashRenderer::LoadFile(const char* path) {
    Unload();
    VqInFileStream stream;
    if (!stream.Open(path)) return false;
    {
        // The header reader reads (and inflates) the body on its way to
        // the stage, rate and frame count; the control reads the file again.
        VqSwfReader reader;
        if (!reader.ReadHeader(stream, stage_, frameRate_, frameCount_)) {
            stream.Close();
            frameCount_ = 0;
            return false;
        }
        swfVersion_ = reader.Version();
        compressed_ = reader.Compressed();
        note_ = OrvoMovieNote(reader, false);
    }
    stream.Close();
    // SWF measures the stage in twips, 20 to a pixel: 11000 twips make 550 pixels.
    movieW_ = (stage_.xMax - stage_.xMin) / 20;
    movieH_ = (stage_.yMax - stage_.yMin) / 20;
    host_ = new (std::nothrow) WrCFlashWnd;
    if (!host_ || !host_->Create(this, QRect(0, 0, 0, 0))) {
        delete host_;
        host_ = nullptr;
        return false;
    }
    if (WrFlashControl* control = host_->Control()) {
        control->SetCommandHandler([this](const QString& command, const QString& args) {
            // feedback_ is read when the command arrives, so a later SetFeedback takes effect
            // without reinstalling the handler.
            if (feedback_) feedback_->MovieCommand(command, args);
        });
    }
    controlWindow_ = host_->Window();
    controlWindow_->installEventFilter(this);  // mouse activity over the movie
    host_->SetMovie("~");
    host_->SetMovie(QFile::decodeName(path));
    areaW_ = areaH_ = areaX_ = areaY_ = 0;
    // An empty stage falls back to 4:3, which keeps Resize from dividing by zero.
    aspect_ = movieW_ > 0 && movieH_ > 0 ? float(movieW_) / float(movieH_) : 4.0f / 3.0f;
    // Reuses the size from the last Resize; before the first one it is 0 x 0 and the movie area
    // stays empty.
    Resize(ownerW_, ownerH_);
    if (feedback_) feedback_->ShowFrameCount(frameCount_);
    meter_.Restart();
    // Sets the baseline, so the first idle step does not take the control's initial state for a
    // change.
    wasPlaying_ = host_->IsPlaying();
    return true;
}

void FlashRenderer::Unload() {
    if (!host_) return;
    // The filter comes off before the window is destroyed. controlWindow_ is a QPointer, so it
    // reads null if the control's window has already gone.
    if (controlWindow_) controlWindow_->removeEventFilter(this);
    controlWindow_ = nullptr;
    host_->DestroyWindow();
    delete host_;
    host_ = nullptr;
    // Nothing of the movie stays for the bars to show.
    frameCount_ = 0;
    note_.clear();
    wasPlaying_ = ended_ = false;
    meter_.Restart();
    update();
}

void FlashRenderer::IdleStep() {
    if (!host_) {
        // Keeps a caller that loops on idle steps from spinning while there is nothing to poll.
        sleeper_->Sleep(kNoMovieSleepMs);
        return;
    }
    const bool playing = host_->IsPlaying();
    if (!feedback_) {
        // The end is tracked even with no bars attached, because GetPlayState depends on it.
        if (playing != wasPlaying_) ended_ = !playing && AtEnd();
        wasPlaying_ = playing;
        return;
    }
    const uint16_t frame = uint16_t(host_->QueryCurrentFrame());
    if (playing != wasPlaying_) {
        // The control stopped (at the end of the movie) or started by
        // itself: the state says so, and the rate is no longer measured.
        ended_ = !playing && AtEnd();
        wasPlaying_ = playing;
        meter_.Restart();
        feedback_->UpdateState();
        feedback_->ShowFps(0);
        feedback_->ShowFrame(frame);
        return;
    }
    if (!playing) return;
    meter_.Note(Now(), frame);
    feedback_->ShowFps(meter_.RateTimes100());
    feedback_->ShowFrame(frame);
}

void FlashRenderer::SetPlaying(bool on) {
    if (!host_ || host_->IsPlaying() == on) return;
    if (on) {
        host_->Play();
    } else {
        host_->Stop();
    }
    // Asks the control instead of trusting on, and updates the baseline so the next idle step does
    // not report this change as the movie's own.
    wasPlaying_ = host_->IsPlaying();
    ended_ = false;
    meter_.Restart();
    if (feedback_) {
        feedback_->UpdateState();
        // A paused or stopped movie has no rate.
        if (!wasPlaying_) feedback_->ShowFps(0);
    }
}

void FlashRenderer::TogglePlaying() {
    if (host_) SetPlaying(!host_->IsPlaying());
}

void FlashRenderer::Rewind() {
    if (!host_) return;
    host_->GotoFrame(0);
    ended_ = false;
    meter_.Restart();
    if (feedback_) feedback_->UpdateState();
}

void FlashRenderer::Seek(uint32_t frame) {
    if (!host_) return;
    // Clamped before narrowing: with 300 frames, 70000 becomes 300, whereas casting first would
    // wrap it to 4464.
    const uint16_t target = uint16_t(std::min<uint32_t>(frame, frameCount_));
    host_->GotoFrame(target);
    ended_ = false;
    meter_.Restart();
    if (feedback_) {
        feedback_->UpdateState();
        feedback_->ShowFrame(GetCurrentFrame());
        feedback_->ShowFps(0);
    }
}

void FlashRenderer::Stop() {
    // Does nothing when already paused, but the seek below still returns to the start.
    SetPlaying(false);
    Seek(0);
}

void FlashRenderer::StepForward() {
    if (!host_) return;
    host_->Forward();
    // Refreshing the baseline makes a movie stepped onto its last frame read as paused, not ended.
    wasPlaying_ = host_->IsPlaying();
    ended_ = false;
    meter_.Restart();
}

void FlashRenderer::StepBack() {
    if (!host_) return;
    host_->Back();
    wasPlaying_ = host_->IsPlaying();
    ended_ = false;
    meter_.Restart();
}

QImage FlashRenderer::FrameImage(bool windowSize) {
    if (!host_) return QImage();
    if (windowSize) return host_->FrameImage(0, 0);
    const QSize stage = OrvoStagePixels(stage_);
    return host_->FrameImage(stage.width(), stage.height());
}

int32_t FlashRenderer::GetPlayState() const {
    if (!host_) return kPlayStateNoMovie;
    if (host_->IsPlaying()) return kPlayStatePlaying;
    // The control stopped by itself at the end (seen by the idle step, or
    // not yet); a movie the user paused or stepped there is paused.
    if (ended_ || (wasPlaying_ && AtEnd())) return kPlayStateEnded;
    return kPlayStatePaused;
}

bool FlashRenderer::AtEnd() const {
    // Where the control stops when the movie does not loop, and always
    // when it has a single frame.
    return frameCount_ > 0 && (!loop_ || frameCount_ == 1) && GetCurrentFrame() >= frameCount_;
}

void FlashRenderer::SetLoop(bool on) {
    loop_ = on;
    if (host_) host_->PutLoop(on);
}

void FlashRenderer::SetFeedback(VqUIFeedBack* feedback) {
    if (feedback == feedback_) return;
    feedback_ = feedback;
    // A newly attached feedback missed the report made at load, so it gets the count now.
    if (feedback_ && host_) feedback_->ShowFrameCount(frameCount_);
}

void FlashRenderer::GetMovieSize(int32_t* width, int32_t* height) const {
    *width = host_ ? movieW_ : 0;
    *height = host_ ? movieH_ : 0;
}

uint16_t FlashRenderer::GetCurrentFrame() const { return host_ ? uint16_t(host_->QueryCurrentFrame()) : 0; }

QString FlashRenderer::GetVersionString() { return host_ ? host_->GetVersionString() : QString(); }

void FlashRenderer::HandleMouse(int32_t button, QPoint screenPoint, int32_t phase, uint32_t keys, bool own) {
    (void)keys;
    (void)own;  // this window never captures the mouse
    const QPoint client = mapFromGlobal(screenPoint);
    // This window covers just the movie area, so its own coordinates are the movie's; a point
    // outside is stored as -1, -1.
    if (client.x() >= 0 && client.x() < areaW_ && client.y() >= 0 && client.y() < areaH_) {
        mouseX_ = client.x();
        mouseY_ = client.y();
    } else {
        mouseX_ = mouseY_ = -1;
    }
    if (button == 1 && phase == kMouseDown) mouseDown_ = true;
    // A click on the movie hands the keys back to the window's commands.
    if (phase == kMouseDown) {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    }
    if (button == 1 && phase == kMouseUp) mouseDown_ = false;
    lastMouseActivity_ = Now();
    if (host_ || cursor_.shape() == Qt::BlankCursor) SetCursorNow(QCursor(Qt::ArrowCursor));
}

void FlashRenderer::SetCursorNow(const QCursor& cursor) {
    // Only shapes are compared, which is enough for the arrow and blank cursors used here.
    if (cursor.shape() == cursor_.shape()) return;
    cursor_ = cursor;
    setCursor(cursor_);
    if (parentWidget()) parentWidget()->setCursor(cursor_);
    // The control shows its own cursor over the movie; hiding covers it too.
    if (QWidget* control = host_ ? host_->Window() : nullptr) control->setCursor(cursor_);
}

void FlashRenderer::CheckCursorHide() {
    if (!IsFullScreen() || !isVisible()) return;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000700 is
    // 2048 ms.
    if (Now() - lastMouseActivity_ < kCursorHideMs) return;
    SetCursorNow(QCursor(Qt::BlankCursor));
}

void FlashRenderer::FullScreenCommand() {
    if (toggleFullScreen_) toggleFullScreen_(viewContext_);
    // Counts as activity, so the cursor stays visible for a while after the switch.
    lastMouseActivity_ = Now();
}

bool FlashRenderer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == controlWindow_ && event->type() == QEvent::MouseButtonPress) {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    }
    if (watched == controlWindow_ && event->type() == QEvent::MouseMove) {
        lastMouseActivity_ = Now();
        if (cursor_.shape() == Qt::BlankCursor) SetCursorNow(QCursor(Qt::ArrowCursor));
    }
    // Events are only observed; the base class returns false, so the control still receives them.
    return QWidget::eventFilter(watched, event);
}

void FlashRenderer::mousePressEvent(QMouseEvent* event) {
    // Other buttons map to 0 and are dropped.
    int32_t button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 3 : 0;
    if (button) HandleMouse(button, event->globalPosition().toPoint(), kMouseDown, 0, true);
}

void FlashRenderer::mouseReleaseEvent(QMouseEvent* event) {
    int32_t button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 3 : 0;
    if (button) HandleMouse(button, event->globalPosition().toPoint(), kMouseUp, 0, true);
}

void FlashRenderer::mouseMoveEvent(QMouseEvent* event) {
    HandleMouse(0, event->globalPosition().toPoint(), kMouseMove, 0, true);
}

void FlashRenderer::paintEvent(QPaintEvent*) {
    // With a movie the control paints itself over the whole window.
    if (host_) return;
    QPainter painter(this);
    // WA_OpaquePaintEvent stops Qt from clearing the background, so the whole rectangle must be
    // painted.
    painter.fillRect(rect(), Qt::black);
}
