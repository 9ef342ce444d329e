// COrvoPlayerView: the document's view. It owns the renderer windows, shows
// the one in use (the own engine's OrvoRenderer; the movie control's
// renderer joins it with the control path) and forwards commands, sizes,
// clicks and cursor queries to it. Its own area is black.
#pragma once
#include <QSize>
#include <QWidget>

#include <cstdint>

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
    float GetFrameRate() const { return renderer_.GetFrameRate(); }
    uint16_t GetFrameCount() const { return renderer_.GetFrameCount(); }
    uint16_t GetCurrentFrame() const { return renderer_.GetCurrentFrame(); }
    void GetMovieSize(int32_t* width, int32_t* height) const { renderer_.GetMovieSize(width, height); }
    uint8_t GetSwfVersion() const { return renderer_.SwfVersion(); }
    bool IsCompressed() const { return renderer_.Compressed(); }
    // Which playback path plays, and the movie control's version text.
    bool UsingFlashControl() const { return false; }
    QString ControlVersionText() const { return QString(); }
    void SetPlaying(bool on) { renderer_.SetPlaying(on); }
    void TogglePlaying() { renderer_.TogglePlaying(); }
    void Seek(uint32_t frame) { renderer_.Seek(frame); }
    void Stop();
    void ToggleLoop();
    bool Looping() const { return looping_; }
    void SetFeedback(VqUIFeedBack* feedback) { renderer_.SetFeedback(feedback); }
    void FullScreenCommand() { renderer_.FullScreenCommand(); }
    void IdleStep() { renderer_.IdleStep(); }
    bool HasMovie() const { return renderer_.Player() != nullptr; }
    OrvoRenderer& Renderer() { return renderer_; }

    // The main window's outer size for a movie of w by h pixels: the movie
    // plus the margins, the menu and 45 pixels for the bars, limited to
    // the desktop's area.
    static QSize MainWindowSizeFor(int32_t w, int32_t h, int32_t marginW, int32_t marginH,
                                   int32_t menuHeight, QSize desktop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FitMainWindow();

    COrvoPlayerFrame& frame_;
    OrvoRenderer renderer_;
    bool looping_;
};
