#include "control/movie_control.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

#include "player/button_clip.h"
#include "player/frame_rate.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/raster/raster_draw.h"
#include "swf/reader.h"
#include "swf/stream.h"
#include "uibase/profile.h"

namespace {

float UsableRate(float rate) { return VqPlayedFrameRate(rate); }

}  // namespace

// ---- the window ----

VqMovieControlWindow::VqMovieControlWindow(VqMovieControl& control, QWidget* parent)
    : QWidget(parent), control_(control) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Keys stay with the frame, whose commands they drive.
    setFocusPolicy(Qt::NoFocus);
}

void VqMovieControlWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    int32_t w = 0, h = 0, stride = 0;
    const uint32_t* pixels = control_.Pixels(&w, &h, &stride);
    if (!pixels) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    QImage image(reinterpret_cast<const uchar*>(pixels), w, h, stride, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    painter.drawImage(QPointF(0, 0), image);
}

void VqMovieControlWindow::resizeEvent(QResizeEvent*) {
    const qreal ratio = devicePixelRatioF();
    control_.Resize(int32_t(std::lround(width() * ratio)), int32_t(std::lround(height() * ratio)));
}

void VqMovieControlWindow::mousePressEvent(QMouseEvent* event) {
    const qreal ratio = devicePixelRatioF();
    control_.MouseAt(int32_t(event->position().x() * ratio), int32_t(event->position().y() * ratio));
    if (event->button() == Qt::LeftButton) control_.MouseButton(true);
}

void VqMovieControlWindow::mouseReleaseEvent(QMouseEvent* event) {
    const qreal ratio = devicePixelRatioF();
    control_.MouseAt(int32_t(event->position().x() * ratio), int32_t(event->position().y() * ratio));
    if (event->button() == Qt::LeftButton) control_.MouseButton(false);
}

void VqMovieControlWindow::mouseMoveEvent(QMouseEvent* event) {
    const qreal ratio = devicePixelRatioF();
    control_.MouseAt(int32_t(event->position().x() * ratio), int32_t(event->position().y() * ratio));
}

void VqMovieControlWindow::leaveEvent(QEvent*) {
    // A held button keeps the mouse (Qt grabs it), so this is a real exit.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) control_.MouseAt(-1, -1);
}

// ---- the control ----

void VqMovieControl::FrameDrawer::RenderFrame(int32_t mouseX, int32_t mouseY) {
    if (draw) draw->DrawFrame(mouseX, mouseY, false);
}

VqButtonClip* VqMovieControl::FrameDrawer::HitResult() const {
    // The walk reports the clip of the button entry it found.
    if (!draw || !draw->hitResult) return nullptr;
    auto* clip = static_cast<VqMovieClip*>(const_cast<void*>(draw->hitResult));
    return static_cast<VqButtonClip*>(clip);
}

VqMovieControl::VqMovieControl(VqClock* clock) : clock_(clock ? clock : &VqSystemClock()) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { OnTimer(); });
}

VqMovieControl::~VqMovieControl() {
    timer_.stop();
    Unload();
    delete window_.data();
}

QWidget* VqMovieControl::CreateWindow(QWidget* parent) {
    if (window_) return window_;
    window_ = new (std::nothrow) VqMovieControlWindow(*this, parent);
    if (window_) window_->show();
    return window_;
}

void VqMovieControl::SetMovie(const QString& path) {
    Unload();
    if (!Load(path)) {
        Unload();
        if (window_) window_->update();
        return;
    }
    // Like the system's control, a new movie plays at once.
    Tick();
    RestartClock();
    ScheduleNextFrame();
}

bool VqMovieControl::Load(const QString& path) {
    VqInFileStream stream;
    if (path.isEmpty() || !stream.Open(QFile::encodeName(path).constData())) return false;
    player_ = new (std::nothrow) VqPlayer(clock_);
    if (!player_ || !player_->Init()) return false;
    player_->loop = loop_;
    player_->scripts.reportUnsupported = true;
    player_->scripts.fsCommandSink = this;
    player_->scripts.Configure(VqProfileScriptSettings());
    bool loaded;
    {
        VqSwfReader reader;
        loaded = reader.LoadMovie(stream, *player_);
    }
    stream.Close();
    if (!loaded || !player_->rootClip) return false;
    rate_ = UsableRate(player_->frameRate);
    scene_ = new (std::nothrow) VqPlayerScene(*player_);
    if (!scene_) return false;
    draw_ = new (std::nothrow) VqRasterDraw(player_, scene_);
    if (!draw_ || !draw_->Init()) return false;
    // Bitmap fills and texts find their characters here.
    draw_->dictionary = &player_->dictionary;
    frame_.draw = draw_;
    if (width_ > 0 && height_ > 0) draw_->SetSize(width_, height_);
    // The stream sound plays through the player's audio manager on the
    // default sound device; without one the movie plays silently.
    player_->InitAudio(nullptr);
    return true;
}

void VqMovieControl::Unload() {
    timer_.stop();
    frame_.draw = nullptr;
    delete draw_;
    draw_ = nullptr;
    delete scene_;
    scene_ = nullptr;
    delete player_;
    player_ = nullptr;
    ticks_ = 0;
    mouseDown_ = pressUnseen_ = releasePending_ = false;
    rate_ = kDefaultFrameRate;
    UpdateCursor();
}

bool VqMovieControl::IsPlaying() const { return player_ && player_->rootClip && player_->rootClip->playing; }

void VqMovieControl::PutLoop(bool on) {
    loop_ = on;
    if (!player_) return;
    player_->loop = on;
    if (player_->rootClip) player_->rootClip->loop = on;
}

void VqMovieControl::Play() {
    if (!player_ || !player_->rootClip || IsPlaying()) return;
    VqMovieClip& root = *player_->rootClip;
    // Playing a movie that has ended starts it again.
    const uint32_t count = player_->FrameCount();
    if ((!root.loop || count <= 1) && root.currentFrame >= count) root.Seek(0);
    root.SetPlaying(true);
    RestartClock();
}

void VqMovieControl::Stop() {
    if (IsPlaying()) player_->rootClip->SetPlaying(false);
}

void VqMovieControl::GotoFrame(int32_t frame) {
    if (!player_ || !player_->rootClip) return;
    player_->rootClip->Seek(uint32_t(std::max(frame, 0)));
    Redraw(false);
}

int32_t VqMovieControl::QueryCurrentFrame() const { return player_ ? player_->CurrentFrame() : 0; }

void VqMovieControl::Forward() {
    if (!player_ || !player_->rootClip) return;
    VqMovieClip& root = *player_->rootClip;
    root.SetPlaying(false);
    if (root.currentFrame >= player_->FrameCount()) return;
    // One frame as playback runs it: its actions run, and the frame is
    // drawn with the mouse, so the buttons under it are found. A step is
    // silent: a frame's worth of sound started and cut at once is a click.
    const bool sound = player_->soundEnabled;
    player_->SetSoundEnabled(false);
    root.SetPlaying(true);
    Tick();
    root.SetPlaying(false);
    player_->SetSoundEnabled(sound);
}

void VqMovieControl::Back() {
    if (!player_ || !player_->rootClip) return;
    player_->rootClip->SetPlaying(false);
    // The timeline only runs forward: the frame before is reached by a seek.
    GotoFrame(std::max(QueryCurrentFrame(), 2) - 1);
}

QImage VqMovieControl::FrameImage(int32_t width, int32_t height) {
    if (!player_ || !player_->rootClip || !draw_) return QImage();
    VqRasterDraw* source = draw_;
    VqRasterDraw fresh(player_, scene_);
    if (width > 0 || height > 0) {
        // Drawn whole into a target of its own, as a headless drawing of the
        // same frame is; the window's pixels stay as they are.
        if (!fresh.SetSize(width, height) || !fresh.Init()) return QImage();
        fresh.dictionary = &player_->dictionary;
        fresh.DrawFrame(-1, -1, true);
        // That frame took the changed area the window's next frame needs.
        draw_->fullRedraw = true;
        source = &fresh;
    }
    if (!source->Pixels()) return QImage();
    QImage image(source->Width(), source->Height(), QImage::Format_RGBA8888);
    if (image.isNull() || !source->ReadRgba(image.bits())) return QImage();
    // The stage is opaque: what blending left in the alpha channel is not
    // part of the picture.
    uchar* bytes = image.bits();
    for (qsizetype i = 3; i < image.sizeInBytes(); i += 4) bytes[i] = 255;
    return image;
}

void VqMovieControl::RestartClock() {
    clockStart_ = clock_->TickCount();
    framesShown_ = 0;
}

void VqMovieControl::Tick() {
    if (!player_ || !player_->rootClip) return;
    player_->Tick(&frame_, mouseX_, mouseY_, mouseDown_, true);
    ++ticks_;
    pressUnseen_ = false;
    if (releasePending_) {
        releasePending_ = false;
        mouseDown_ = false;
    }
    // Without looping the movie stops on its last frame, and says so. A
    // movie of one frame has nothing to play again: it stops there too
    // (its clips play on, as the timer keeps ticking).
    VqMovieClip& root = *player_->rootClip;
    const uint32_t count = player_->FrameCount();
    if ((!root.loop || count <= 1) && root.playing && root.currentFrame >= count) root.SetPlaying(false);
    ShowDrawn();
    UpdateCursor();
}

bool VqMovieControl::StreamPaced() const {
    return player_ && player_->rootClip && player_->rootClip->streamSound && player_->rootClip->playing;
}

uint32_t VqMovieControl::StreamNextDueMs() const {
    // The next frame is due when the sound has played up to its time.
    const VqMovieClip& root = *player_->rootClip;
    const uint16_t framesSinceStart = uint16_t(root.currentFrame - root.streamStartFrame);
    return uint32_t(double(framesSinceStart + 1) * 1000.0 / rate_ + 0.5);
}

void VqMovieControl::OnTimer() {
    if (!player_) return;
    const uint32_t now = clock_->TickCount();
    if (StreamPaced()) {
        // While a stream sound plays, frames keep time with it rather than
        // with the control's own clock.
        if (uint32_t(now - player_->rootClip->streamStartTick) >= StreamNextDueMs()) Tick();
        RestartClock();
        ScheduleNextFrame();
        return;
    }
    const uint32_t due = uint32_t(double(uint32_t(now - clockStart_)) * rate_ / 1000.0);
    if (due > framesShown_) {
        Tick();
        // A control that fell behind (a stalled machine, a slow frame)
        // does not rush through the frames it missed.
        if (due > framesShown_ + 1) {
            RestartClock();
        } else {
            ++framesShown_;
        }
    }
    ScheduleNextFrame();
}

void VqMovieControl::ScheduleNextFrame() {
    if (!player_) return;
    if (StreamPaced()) {
        const uint32_t elapsed = clock_->TickCount() - player_->rootClip->streamStartTick;
        const uint32_t due = StreamNextDueMs();
        timer_.start(int(std::clamp<int64_t>(int64_t(due) - int64_t(elapsed), 1, 10000)));
        return;
    }
    const double next = double(framesShown_ + 1) * 1000.0 / rate_;
    const double elapsed = double(uint32_t(clock_->TickCount() - clockStart_));
    timer_.start(int(std::clamp(std::ceil(next - elapsed), 1.0, 10000.0)));
}

void VqMovieControl::Redraw(bool full) {
    if (!draw_ || !draw_->Pixels()) return;
    draw_->DrawFrame(-1, -1, full);
    ShowDrawn();
}

void VqMovieControl::ShowDrawn() {
    if (!window_ || !draw_ || !draw_->stats.drew) return;
    const VqRasterFrameStats& s = draw_->stats;
    const qreal ratio = window_->devicePixelRatioF();
    if (s.partial) {
        window_->update(QRectF(s.areaX / ratio, s.areaY / ratio, s.areaWidth / ratio, s.areaHeight / ratio)
                            .toAlignedRect());
    } else {
        window_->update();
    }
}

void VqMovieControl::Resize(int32_t width, int32_t height) {
    width_ = std::clamp(width, 0, VqRasterDraw::kMaxSide);
    height_ = std::clamp(height, 0, VqRasterDraw::kMaxSide);
    if (!draw_ || width_ <= 0 || height_ <= 0) return;
    if (draw_->Width() == width_ && draw_->Height() == height_) return;
    if (draw_->SetSize(width_, height_)) Redraw(true);
}

const uint32_t* VqMovieControl::Pixels(int32_t* width, int32_t* height, int32_t* stride) const {
    if (!draw_ || !draw_->Pixels()) return nullptr;
    *width = draw_->Width();
    *height = draw_->Height();
    *stride = draw_->Stride();
    return draw_->Pixels();
}

void VqMovieControl::MouseAt(int32_t x, int32_t y) {
    const bool inside = x >= 0 && y >= 0 && x < width_ && y < height_;
    mouseX_ = inside ? x : -1;
    mouseY_ = inside ? y : -1;
}

void VqMovieControl::MouseButton(bool down) {
    if (down) {
        mouseDown_ = true;
        pressUnseen_ = true;
        releasePending_ = false;
    } else if (pressUnseen_) {
        releasePending_ = true;
    } else {
        mouseDown_ = false;
    }
}

void VqMovieControl::UpdateCursor() {
    if (!window_) return;
    // A host that hid the pointer (full screen, no mouse for a while) keeps
    // it hidden until it shows it again; the frames do not bring it back.
    const Qt::CursorShape shown = window_->cursor().shape();
    if (shown == Qt::BlankCursor) return;
    const bool overButton = player_ && player_->currentButton;
    const Qt::CursorShape wanted = overButton ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (shown != wanted) window_->setCursor(wanted);
}

void VqRegisterMovieControl() {
    WrRegisterClassObject(kFlashControlClassId,
                          []() -> WrUnknown* { return new (std::nothrow) VqMovieControl; });
}

void VqMovieControl::FsCommand(const char* command, int32_t commandLength, const char* args, int32_t argsLength) {
    if (!commands_) return;
    // Delivered once the frame that ran it is over: the host may end the
    // movie (quit) or the window (full screen) in answer.
    const QString c = QString::fromUtf8(command, commandLength), a = QString::fromUtf8(args, argsLength);
    QTimer::singleShot(0, &timer_, [handler = commands_, c, a] { handler(c, a); });
}

VqScriptSettings VqProfileScriptSettings() {
    VqScriptSettings s;
    const int seconds = std::clamp(WrProfile::GetInt("Scripts", "TimeLimitSeconds", 15), 1, 600);
    const int megabytes = std::clamp(WrProfile::GetInt("Scripts", "HeapLimitMB", 256), 16, 4096);
    s.timeLimitMs = uint32_t(seconds) * 1000u;
    s.heapLimitBytes = size_t(megabytes) << 20;
    return s;
}
