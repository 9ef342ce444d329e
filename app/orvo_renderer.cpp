#include "app/orvo_renderer.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>
#include <cstdio>

#include "app/movie_note.h"
#include "app/orvo_graphics.h"
#include "app/screenshot.h"
#include "control/movie_control.h"
#include "platform/gl_context_qt.h"
#include "platform/gl_view.h"
#include "player/button_clip.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "render/draw.h"
#include "swf/reader.h"
#include "swf/stream.h"

namespace {

// Whether a movie was playing when a menu opened; one menu loop at a time
// runs in the process, whichever window it belongs to.
bool gPlayingBeforeMenu = false;

// The longest wait between two checks of the clock: a movie of a frame a
// minute must not freeze the window for seconds at a time.
constexpr uint32_t kMaxCheckSleepMs = 100;

// Buttons other than left and right give 0, which the press and release handlers drop; a move
// passes 0 itself.
int32_t MouseButton(Qt::MouseButton button) {
    if (button == Qt::LeftButton) return 1;
    if (button == Qt::RightButton) return 3;
    return 0;
}

uint32_t KeyFlags(const QMouseEvent* event) {
    uint32_t keys = 0;
    if (event->buttons() & Qt::LeftButton) keys |= OrvoRenderer::kKeyLeftButton;
    if (event->modifiers() & Qt::ControlModifier) keys |= OrvoRenderer::kKeyControl;
    return keys;
}

}  // namespace

OrvoSurfaceWindow::OrvoSurfaceWindow(OrvoRenderer& renderer) : renderer_(renderer) {
    // Keys stay with the frame, whose commands they drive.
    setFlag(Qt::WindowDoesNotAcceptFocus);
    // A GL surface from the start: making it one later would re-create the
    // native window and lose its place inside the container.
    setSurfaceType(QSurface::OpenGLSurface);
    // The native window is made when the container shows, before the GL
    // layer sees it, so it must get the layer's format here.
    setFormat(QtSurfaceFormat());
}

void OrvoSurfaceWindow::exposeEvent(QExposeEvent*) {
    // Qt also sends this event when the window becomes hidden, and nothing may be drawn on it
    // then.
    if (isExposed()) renderer_.Repaint();
}

void OrvoSurfaceWindow::mousePressEvent(QMouseEvent* event) {
    int32_t button = MouseButton(event->button());
    if (button) renderer_.HandleMouse(button, event->globalPosition().toPoint(), OrvoRenderer::kMouseDown, KeyFlags(event),
                              true);
}

void OrvoSurfaceWindow::mouseReleaseEvent(QMouseEvent* event) {
    int32_t button = MouseButton(event->button());
    if (button) renderer_.HandleMouse(button, event->globalPosition().toPoint(), OrvoRenderer::kMouseUp, KeyFlags(event),
                              true);
}

void OrvoSurfaceWindow::mouseMoveEvent(QMouseEvent* event) {
    renderer_.HandleMouse(0, event->globalPosition().toPoint(), OrvoRenderer::kMouseMove, KeyFlags(event), true);
}

bool OrvoSurfaceWindow::event(QEvent* event) {
    // Files dropped on the movie open like files dropped on the frame.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            drop->acceptProposedAction();
            renderer_.DropFile(urls.first().toLocalFile());
        }
        return true;
    }
    if (event->type() == QEvent::Leave) renderer_.MouseLeft();
    return QWindow::event(event);
}

void OrvoRenderer::FrameDrawer::RenderFrame(int32_t mouseX, int32_t mouseY) {
    if (draw) draw->RenderFrame(nullptr, mouseX, mouseY, false);
}

VqButtonClip* OrvoRenderer::FrameDrawer::HitResult() const {
    // The walk reports the clip of the button entry it found.
    if (!draw || !draw->hitResult) return nullptr;
    // A void pointer has to go back to the type it was stored as, VqMovieClip, before the
    // downcast. The downcast is unchecked, so the hit must really be a button clip.
    auto* clip = static_cast<VqMovieClip*>(const_cast<void*>(draw->hitResult));
    return static_cast<VqButtonClip*>(clip);
}

OrvoRenderer::OrvoRenderer(OrvoGraphics* graphics, VqClock* clock, VqSleeper* sleeper)
    : graphics_(graphics ? graphics : &OrvoGLGraphics()),
      clock_(clock ? clock : &VqSystemClock()),
      sleeper_(sleeper ? sleeper : &VqSystemSleeper()) {
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    cursorTimer_.setInterval(int(kCursorHideMs));
    QObject::connect(&cursorTimer_, &QTimer::timeout, this, [this] { CheckCursorHide(); });
}

// The view sits on the surface, so Unload comes before DestroySurface. The native window belongs
// to the container, a child widget that the QWidget base deletes after this body, so it outlives
// the surface as OrvoGraphics requires.
OrvoRenderer::~OrvoRenderer() {
    Unload();
    cursorTimer_.stop();
    if (surface_) graphics_->DestroySurface(surface_);
}

// A second call returns true and changes nothing, not even the parent. A null surface is not
// reported here; it shows up later, when the GL graphics return no view for it and the load fails.
bool OrvoRenderer::Create(QWidget* parent) {
    if (created_) return true;
    setParent(parent);
    window_ = new (std::nothrow) OrvoSurfaceWindow(*this);
    if (!window_) return false;
    container_ = QWidget::createWindowContainer(window_, this);
    container_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
    setGeometry(10, 10, 20, 20);
    surface_ = graphics_->CreateSurface(window_);
    show();
    lastMouseActivity_ = Now();
    cursorTimer_.start();
    created_ = true;
    return true;
}

// The bottom margin is twice the top one, which is why Resize takes three vertical margins off the
// height.
void OrvoRenderer::GetMargins(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const {
    *left = marginX_;
    *right = marginX_;
    *top = marginY_;
    *bottom = 2 * marginY_;
}

void OrvoRenderer::SetViewHooks(void* context, ViewHook toggleFullScreen, ViewQuery isFullScreen) {
    viewContext_ = context;
    toggleFullScreen_ = toggleFullScreen;
    isFullScreen_ = isFullScreen;
}

// Fits the movie area by width first and by height if that is too tall. With 800 by 600, margins
// of 10 and an aspect of 4:3, 780 by 570 is left; the full width would need a height of 585, so
// the area becomes 760 by 570 at 20, 10. A zero side keeps the last layout. Margins that use up
// all the room clear the stored sizes, and the mouse then counts as outside.
void OrvoRenderer::Resize(int32_t cx, int32_t cy) {
    if (cx == 0 || cy == 0) return;
    int32_t w = cx - 2 * marginX_;
    int32_t h = cy - 3 * marginY_;
    if (w <= 0 || h <= 0) {
        ownerW_ = ownerH_ = 0;
        areaW_ = areaH_ = areaX_ = areaY_ = 0;
        return;
    }
    ownerW_ = cx;
    ownerH_ = cy;
    int32_t areaW = w;
    int32_t areaH = int32_t(float(w) / aspect_ + 0.5f);
    if (h < areaH) {
        areaH = h;
        areaW = int32_t(float(h) * aspect_ + 0.5f);
    }
    int32_t x = (w - areaW) / 2 + marginX_;
    int32_t y = (h - areaH) / 2 + marginY_;
    if (areaW == areaW_ && areaH == areaH_ && x == areaX_ && y == areaY_) return;
    areaW_ = areaW;
    areaH_ = areaH;
    areaX_ = x;
    areaY_ = y;
    setGeometry(x, y, areaW, areaH);
    if (IsFullScreen()) update();
}

// A file that cannot be opened leaves the current movie loaded, since the unloading happens in
// LoadStream.
bool OrvoRenderer::LoadFile(const char* path) {
    VqInFileStream stream;
    if (!stream.Open(path)) return false;
    bool loaded = LoadStream(stream);
    stream.Close();
    return loaded;
}

bool OrvoRenderer::LoadStream(VqInStream& stream) {
    Unload();
    clockStart_ = framesShown_ = 0;
    meter_.Restart();
    player_ = new (std::nothrow) VqPlayer(clock_);
    if (!player_ || !player_->Init()) {
        delete player_;
        player_ = nullptr;
        return false;
    }
    player_->loop = true;
    player_->SetSoundEnabled(!fastMode_);
    player_->scripts.reportUnsupported = true;
    player_->scripts.fsCommandSink = this;
    player_->scripts.Configure(VqProfileScriptSettings());
    bool loaded;
    {
        VqSwfReader reader;
        loaded = reader.LoadMovie(stream, *player_);
        swfVersion_ = reader.Version();
        compressed_ = reader.Compressed();
        note_ = loaded ? OrvoMovieNote(reader, true) : QString();
    }
    if (!loaded) {
        delete player_;
        player_ = nullptr;
        return false;
    }
    const VqRect& stage = player_->frameRect;
    int32_t movieW = (stage.xMax - stage.xMin) / 20, movieH = (stage.yMax - stage.yMin) / 20;
    // The loader refuses stages under a pixel, so both sides are at least 1.
    aspect_ = movieH > 0 && movieW > 0 ? float(movieW) / float(movieH) : 4.0f / 3.0f;
    view_ = graphics_->CreateView(surface_);
    if (!view_) return false;  // the player stays until the next Unload
    // Without sound output the movie plays on silently.
    player_->InitAudio(this, deviceMaker_ ? deviceMaker_(deviceContext_) : nullptr, audioClock_);
    draw_ = graphics_->CreateDraw(player_, view_);
    if (draw_) draw_->clock = clock_;
    frame_.draw = draw_;
    areaW_ = areaH_ = areaX_ = areaY_ = 0;
    Resize(ownerW_, ownerH_);
    if (feedback_) feedback_->ShowFrameCount(player_->FrameCount());
    clockStart_ = Now();
    framesShown_ = 0;
    ShowSurface(draw_ != nullptr);
    return true;
}

void OrvoRenderer::Unload() {
    if (draw_) {
        draw_->ReleaseView();
    } else {
        delete view_;
    }
    view_ = nullptr;
    delete player_;
    player_ = nullptr;
    note_.clear();
    delete draw_;
    draw_ = nullptr;
    frame_.draw = nullptr;
    ShowSurface(false);
}

void OrvoRenderer::ShowSurface(bool on) {
    if (container_ && container_->isVisibleTo(this) != on) container_->setVisible(on);
}

void OrvoRenderer::PostAudioBufferDone(VqAudioBlock* block, uint64_t serial) {
    // Queued to this window's thread; a block of a player since replaced is
    // not found there and is left alone.
    QMetaObject::invokeMethod(
        this, [this, block, serial] { if (player_) player_->ReleaseAudioBuffer(block, serial); },
        Qt::QueuedConnection);
}

void OrvoRenderer::RestartClock() {
    clockStart_ = Now();
    framesShown_ = 0;
}

// A fifth of the frame period between checks, but never past the moment
// the next frame falls due: a frame that takes most of the period to draw
// would otherwise start late by up to a check's length every time, and
// playing would fall below the movie's rate though drawing keeps up.
uint32_t OrvoRenderer::CheckSleepMs(double elapsedMs) const {
    float rate = player_->frameRate;
    if (!(rate > 0)) return kMaxCheckSleepMs;
    uint32_t period = rate < 1 ? 1000 * kMaxCheckSleepMs : uint32_t(1000.0f / rate);
    const uint32_t check = std::min(period / 5, kMaxCheckSleepMs);
    const double untilDue = double(framesShown_ + 1) * 1000.0 / double(rate) - elapsedMs;
    if (!(untilDue < double(check))) return check;
    return untilDue > 1 ? uint32_t(std::ceil(untilDue)) : 1;
}

void OrvoRenderer::IdleStep() {
    if (!player_ || !draw_) {
        sleeper_->Sleep(kNoMovieSleepMs);
        return;
    }
    VqMovieClip* root = player_->rootClip;
    bool streamActive = root && root->streamSound;
    bool view3D = draw_->viewMode != kViewStandard;
    uint32_t now = Now();
    if (clockStart_ == 0) {
        clockStart_ = now;
        framesShown_ = 0;
    } else if (!fastMode_ && !streamActive) {
        double elapsed = double(uint32_t(now - clockStart_));
        uint32_t due = uint32_t(double(player_->frameRate) * elapsed / 1000.0);
        if (due == framesShown_) {
            if (view3D) {
                draw_->RenderFrame(nullptr, mouseX_, mouseY_, false);
                sleeper_->Sleep(k3DSleepMs);
            } else {
                sleeper_->Sleep(CheckSleepMs(elapsed));
            }
            return;
        }
        ++framesShown_;
    }
    bool render = fastMode_ || !late_;
    bool handled = view3D ? player_->Tick(&frame_, -1, -1, false, render)
                          : player_->Tick(&frame_, mouseX_, mouseY_, mouseDown_, render);
    FollowButtonCursor();
    // Sound: the tick that starts a stream is paced by it at once, so the
    // next frame waits for its time in the sound.
    if (!fastMode_ && (streamActive || (root && root->streamSound)) && !handled) SyncToSound(Now());
    if (feedback_) {
        MeterFrame(Now());
        feedback_->ShowFrame(player_->CurrentFrame());
    }
}

// Compares the time the frames since the stream's start should have taken with the time that has
// passed. At 12 frames a second, 24 frames should take 2000 ms: after 1900 it sleeps 100, after
// 2100 it marks the picture late. A wait of over a second is cut to 50 ms, which keeps the window
// responsive.
void OrvoRenderer::SyncToSound(uint32_t now) {
    VqMovieClip* root = player_->rootClip;
    float rate = player_->frameRate;
    if (!root || !(rate > 0)) return;
    uint16_t framesSinceStart = uint16_t(root->currentFrame - root->streamStartFrame);
    uint32_t expected = uint32_t(float(framesSinceStart) / rate * 1000.0f + 0.5f);
    uint32_t elapsed = now - root->streamStartTick;
    if (expected > elapsed) {
        late_ = false;
        uint32_t wait = expected - elapsed;
        sleeper_->Sleep(wait > 1000 ? 50 : wait);
    } else {
        late_ = true;
    }
}

void OrvoRenderer::MeterFrame(uint32_t now) {
    // The rate of the frames shown over the last second; a paused movie
    // still ticks (its buttons and clips live on) but has no rate.
    if (!player_->rootClip || !player_->rootClip->playing) return;
    meter_.Note(now, player_->CurrentFrame());
    feedback_->ShowFps(meter_.RateTimes100());
}

void OrvoRenderer::SetPlaying(bool on) {
    if (!player_ || !player_->rootClip || player_->rootClip->playing == on) return;
    if (on) RestartClock();
    player_->rootClip->SetPlaying(on);
    meter_.Restart();
    if (feedback_) {
        feedback_->UpdateState();
        if (!on) feedback_->ShowFps(0);
    }
}

void OrvoRenderer::TogglePlaying() {
    if (player_ && player_->rootClip) SetPlaying(!player_->rootClip->playing);
}

void OrvoRenderer::Rewind() {
    if (!player_ || !player_->rootClip) return;
    player_->rootClip->Rewind();
    meter_.Restart();
    if (feedback_) feedback_->UpdateState();
}

void OrvoRenderer::Seek(uint32_t frame) {
    if (!player_ || !player_->rootClip) return;
    player_->rootClip->Seek(std::min<uint16_t>(uint16_t(frame), player_->FrameCount()));
    meter_.Restart();
    if (feedback_) feedback_->UpdateState();
}

void OrvoRenderer::StepForward() {
    if (!player_ || !draw_ || !player_->rootClip) return;
    VqMovieClip& root = *player_->rootClip;
    SetPlaying(false);
    if (root.currentFrame >= player_->FrameCount()) return;
    // One frame as playback runs it: its actions run, and the frame is
    // drawn with the mouse, so the buttons under it are found. A step is
    // silent: a frame's worth of sound started and cut at once is a click.
    const bool sound = player_->soundEnabled;
    player_->SetSoundEnabled(false);
    root.SetPlaying(true);
    if (draw_->viewMode != kViewStandard) {
        player_->Tick(&frame_, -1, -1, false, true);
    } else {
        player_->Tick(&frame_, mouseX_, mouseY_, mouseDown_, true);
    }
    root.SetPlaying(false);
    player_->SetSoundEnabled(sound);
    FollowButtonCursor();
}

void OrvoRenderer::StepBack() {
    if (!player_ || !draw_ || !player_->rootClip) return;
    SetPlaying(false);
    VqMovieClip& root = *player_->rootClip;
    root.Seek(uint32_t(std::max<int32_t>(root.currentFrame, 2) - 1));
    Repaint();
}

QImage OrvoRenderer::FrameImage(bool windowSize) {
    if (!player_ || !draw_) return QImage();
    if (windowSize) return graphics_->FrameImage(draw_, 0, 0);
    const QSize stage = OrvoStagePixels(player_->frameRect);
    return graphics_->FrameImage(draw_, stage.width(), stage.height());
}

// Paused is tested before the end, so a movie stopped on its last frame reports paused. Ended is
// only possible for a root clip that does not loop.
int32_t OrvoRenderer::GetPlayState() const {
    if (!player_ || !draw_ || !player_->rootClip) return kPlayStateNoMovie;
    const VqMovieClip& root = *player_->rootClip;
    if (!root.playing) return kPlayStatePaused;
    if (root.loop) return kPlayStatePlaying;
    if (root.currentFrame >= player_->FrameCount()) return kPlayStateEnded;
    return kPlayStatePlaying;
}

void OrvoRenderer::SetFastPlay(bool on) {
    if (fastMode_ == on) return;
    fastMode_ = on;
    // Fast play ignores the clock, so normal timing has to begin again from now.
    if (!on) RestartClock();
    if (player_) player_->SetSoundEnabled(!on);
}

// A different look leaves nothing of the previous one: the whole frame is
// drawn again.
void OrvoRenderer::SetOutline(bool on) {
    if (!draw_) return;
    draw_->outline = on;
    draw_->blackAndWhite = false;
    draw_->fullRedraw = true;
}

void OrvoRenderer::SetBWOutline(bool on) {
    if (!draw_) return;
    draw_->outline = on;
    draw_->blackAndWhite = on;
    draw_->fullRedraw = true;
}

bool OrvoRenderer::Outline() const { return draw_ && draw_->outline; }
// Both flags are needed, because SetOutline shares the outline flag and clears the black-and-white
// one.
bool OrvoRenderer::BWOutline() const { return draw_ && draw_->outline && draw_->blackAndWhite; }

void OrvoRenderer::SetViewMode(int32_t mode) {
    if (!draw_) return;
    if (draw_->dragging3D) EndDrag();
    draw_->SetViewMode(mode);
}

void OrvoRenderer::EndDrag() {
    draw_->EndDrag(Now());
    SetCapture(false);
}

int32_t OrvoRenderer::ViewMode() const { return draw_ ? draw_->viewMode : kViewStandard; }

void OrvoRenderer::SetFeedback(VqUIFeedBack* feedback) {
    if (feedback == feedback_) return;
    feedback_ = feedback;
    // A listener attached after loading would otherwise miss the frame count, which LoadStream
    // sends once.
    if (feedback_ && player_) feedback_->ShowFrameCount(player_->FrameCount());
}

void OrvoRenderer::GetMovieSize(int32_t* width, int32_t* height) const {
    *width = *height = 0;
    if (!player_) return;
    *width = (player_->frameRect.xMax - player_->frameRect.xMin) / 20;
    *height = (player_->frameRect.yMax - player_->frameRect.yMin) / 20;
}

float OrvoRenderer::GetFrameRate() const { return player_ ? player_->frameRate : 12.0f; }
uint16_t OrvoRenderer::GetFrameCount() const { return player_ ? player_->FrameCount() : 0; }
uint16_t OrvoRenderer::GetCurrentFrame() const { return player_ ? player_->CurrentFrame() : 0; }

void OrvoRenderer::HandleMouse(int32_t button, QPoint screenPoint, int32_t phase, uint32_t keys,
                               bool own) {
    QPoint client = mapFromGlobal(screenPoint);
    if (client.x() >= 0 && client.x() < areaW_ && client.y() >= 0 && client.y() < areaH_) {
        // The movie is drawn in device pixels, more than one a point on a
        // high-density screen.
        const qreal ratio = window_ ? window_->devicePixelRatio() : devicePixelRatioF();
        mouseX_ = int32_t(client.x() * ratio);
        mouseY_ = int32_t(client.y() * ratio);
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
    if (cursor_.shape() == Qt::BlankCursor) SetCursorNow(QCursor(Qt::ArrowCursor));
    FollowButtonCursor();
    if (draw_ && draw_->viewMode != kViewStandard) {
        // In a 3D view the left button turns the camera, zooming it with
        // Ctrl held; the movie does not see the mouse.
        const float fx = areaW_ > 0 ? float(client.x()) / float(areaW_) : 0;
        const float fy = areaH_ > 0 ? float(client.y()) / float(areaH_) : 0;
        if (button == 1 && phase == kMouseDown) {
            SetCapture(true);
            draw_->BeginDrag(fx, fy, (keys & kKeyControl) != 0, Now());
        } else if (phase == kMouseMove && draw_->dragging3D) {
            draw_->Drag(fx, fy);
        } else if (button == 1 && phase == kMouseUp) {
            draw_->EndDrag(Now());
            SetCapture(false);
        }
        return;
    }
    if (!own) return;
    if (phase == kMouseMove) lastMouse_ = screenPoint;
    if (button == 1 && phase == kMouseDown) {
        lastMouse_ = screenPoint;
        SetCapture(true);
    } else if (button == 1 && phase == kMouseUp) {
        SetCapture(false);
    }
}

void OrvoRenderer::SetCapture(bool on) {
    if (captured_ == on) return;
    captured_ = on;
    // With the grab, a release still arrives after the pointer has left the window, and mouseDown_
    // gets cleared.
    if (window_) window_->setMouseGrabEnabled(on);
}

// Only shapes are compared, so repeated moves cost nothing. The widget, the native window and the
// parent each need the cursor set for it to look the same over the movie and its margins.
void OrvoRenderer::SetCursorNow(const QCursor& cursor) {
    if (cursor.shape() == cursor_.shape()) return;
    cursor_ = cursor;
    setCursor(cursor_);
    if (window_) window_->setCursor(cursor_);
    if (parentWidget()) parentWidget()->setCursor(cursor_);
}

void OrvoRenderer::FollowButtonCursor() {
    if (!player_ || cursor_.shape() == Qt::BlankCursor) return;
    // The button under the mouse is known only after a tick has hit-tested
    // the mouse's point; off the movie area there is none.
    bool onButton = player_->currentButton && mouseX_ >= 0;
    SetCursorNow(QCursor(onButton ? Qt::PointingHandCursor : Qt::ArrowCursor));
}

void OrvoRenderer::MouseLeft() {
    if (captured_) return;  // a held button keeps the mouse with the movie
    mouseX_ = mouseY_ = -1;
    FollowButtonCursor();
}

// The timer and the limit are both 2000 ms, so hiding comes two to four seconds after the last
// activity: a move 500 ms after one check has been idle 1500 ms at the next and 3500 at the one
// after.
void OrvoRenderer::CheckCursorHide() {
    if (!IsFullScreen() || !isVisible()) return;
    if (Now() - lastMouseActivity_ < kCursorHideMs) return;
    SetCursorNow(QCursor(Qt::BlankCursor));
}

void OrvoRenderer::FullScreenCommand() {
    if (toggleFullScreen_) toggleFullScreen_(viewContext_);
    // Counts as activity, so the cursor is not hidden straight after the switch.
    lastMouseActivity_ = Now();
}

// The state is read before the pause, which would change it. Each call needs its ExitMenuLoop
// before the next, or the paused state is what gets recorded.
void OrvoRenderer::EnterMenuLoop() {
    if (!player_) return;
    gPlayingBeforeMenu = GetPlayState() == kPlayStatePlaying;
    SetPlaying(false);
}

void OrvoRenderer::ExitMenuLoop() {
    if (player_ && gPlayingBeforeMenu) TogglePlaying();
    gPlayingBeforeMenu = false;
}

// Draws without a Tick, so an exposure does not advance the movie. With no backend the widget
// paints itself black instead.
void OrvoRenderer::Repaint() {
    if (draw_) {
        draw_->RenderFrame(nullptr, -1, -1, true);
    } else {
        update();
    }
}

void OrvoRenderer::SetDropHandler(void (*handler)(void*, const QString&), void* context) {
    dropHandler_ = handler;
    dropContext_ = context;
}

void OrvoRenderer::DropFile(const QString& path) const {
    if (dropHandler_) dropHandler_(dropContext_, path);
}

void OrvoRenderer::paintEvent(QPaintEvent*) {
    // The GL window covers the movie area; this shows only while it is not
    // drawn yet or has nothing to draw.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void OrvoRenderer::FsCommand(const char* command, int32_t commandLength, const char* args, int32_t argsLength) {
    // Delivered once the step that ran it is over, as the control does.
    const QString c = QString::fromUtf8(command, commandLength), a = QString::fromUtf8(args, argsLength);
    QTimer::singleShot(0, this, [this, c, a] {
        if (feedback_) feedback_->MovieCommand(c, a);
    });
}
