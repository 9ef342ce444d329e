// COrvoPlayerView: the document's view. It owns both renderer windows, the
// movie control's FlashRenderer (the default path) and the own engine's
// OrvoRenderer (hardware acceleration), shows the one in use and forwards
// commands, sizes, clicks and cursor queries to it. Its own area is black.
#pragma once
#include <QImage>
#include <QSize>
#include <QWidget>

#include <cstdint>

#include "app/flash_renderer.h"
#include "app/orvo_renderer.h"

class COrvoPlayerFrame;
class OrvoGraphics;
class VqUIFeedBack;

class COrvoPlayerView : public QWidget {
public:
    static constexpr int32_t kMargin = 10;

    COrvoPlayerView(COrvoPlayerFrame& frame, OrvoGraphics* graphics, VqClock* clock,
                    VqSleeper* sleeper);
    ~COrvoPlayerView() override;

    // After a document is opened or closed: shows the main window and
    // starts the movie, or unloads it for an empty path.
    void OnInitialUpdate(const QString& path);
    // true, false, or -1 when the renderer window could not be made.
    int32_t StartMovie(const QString& path);

    int32_t GetPlayState() const;
    float GetFrameRate() const { return path_->GetFrameRate(); }
    uint16_t GetFrameCount() const { return path_->GetFrameCount(); }
    uint16_t GetCurrentFrame() const { return path_->GetCurrentFrame(); }
    void GetMovieSize(int32_t* width, int32_t* height) const { path_->GetMovieSize(width, height); }
    void SetPlaying(bool on) { path_->SetPlaying(on); }
    void TogglePlaying() { path_->TogglePlaying(); }
    void Seek(uint32_t frame) { path_->Seek(frame); }
    // Pauses and shows the next frame (forward) or the previous one.
    void StepFrame(bool forward);
    // The frame shown at the movie's stage size, or as the window shows it
    // (in device pixels) when windowSize is set; null without a movie.
    QImage FrameImage(bool windowSize) { return HasMovie() ? path_->FrameImage(windowSize) : QImage(); }
    int32_t GetSwfVersion() const { return path_->SwfVersion(); }
    // What the movie holds that is not shown, for the status bar.
    QString MovieNote() const { return HasMovie() ? path_->MovieNote() : QString(); }
    bool IsCompressed() const { return path_->Compressed(); }
    void Stop() { path_->Stop(); }
    void ToggleLoop();
    bool Looping() const { return looping_; }
    void SetFeedback(VqUIFeedBack* feedback);
    void FullScreenCommand() { path_->FullScreenCommand(); }
    void IdleStep() { path_->IdleStep(); }
    // How often the application's idle processing runs the idle step: the
    // engine paces itself with sleeps inside it, the control's renderer
    // only polls.
    int IdleIntervalMs() const { return path_->IdleIntervalMs(); }
    bool HasMovie() const { return path_->HasMovie(); }
    // Plays documents with the movie control (true) or the own engine; a
    // movie that is open starts again in the other renderer.
    void SwitchPlaybackPath(bool useFlash);
    bool UseFlashControl() const { return path_ == &flash_; }
    // The path in use.
    OrvoPlaybackPath& Path() const { return *path_; }
    // The own engine's renderer, which the acceleration commands act on.
    OrvoRenderer& Renderer() { return renderer_; }
    FlashRenderer& Flash() { return flash_; }

    // The main window's size for a movie of w by h pixels shown whole: the
    // movie and the margins around it, plus chrome (what the window holds
    // beside the view: the menu and the bars), at least minWidth wide.
    static QSize MainWindowSizeFor(int32_t w, int32_t h, int32_t marginW, int32_t marginH, QSize chrome,
                                   int32_t minWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FitMainWindow();
    // The other path: the one not in use.
    OrvoPlaybackPath& OtherPath() { return path_ == &flash_ ? static_cast<OrvoPlaybackPath&>(renderer_) : flash_; }

    COrvoPlayerFrame& frame_;
    OrvoRenderer renderer_;
    FlashRenderer flash_;
    bool looping_;
    OrvoPlaybackPath* path_ = &flash_;  // every run starts on the control
};
