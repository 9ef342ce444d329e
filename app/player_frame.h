// COrvoPlayerFrame: the main window with the menu bar and its accelerators,
// the toolbar and status bar at its bottom, files dropped on it, full
// screen, and the stop that every Escape runs.
#pragma once
#include <QHash>
#include <QMainWindow>

#include <cstdint>
#include <functional>

#include "app/bars_feedback.h"

class COrvoPlayerApp;
class COrvoPlayerView;
class OrvoGraphics;
class QAction;
class QMenu;
class VqClock;
class VqSleeper;
class VqWStatusBar;
class VqWToolBar;

// Command identifiers of the menu and the accelerators.
enum OrvoCommand : int32_t {
    kCmdOpen = 57601,
    kCmdClose = 57600,
    kCmdProperties = 32783,
    kCmdAssociate = 32798,
    kCmdAcceleration = 32797,
    kCmdRecentNone = 57616,
    kCmdExit = 57665,
    kCmdToolBar = 59392,
    kCmdStatusBar = 59393,
    kCmdFullScreen = 32774,
    kCmdPlayPause = 57646,
    kCmdPause = 57647,  // the toolbar's pause button
    kCmdStop = 57645,
    kCmdRewind = 32772,
    kCmdLoop = 32779,
    kCmdFastPlay = 32788,
    kCmdOutline = 32789,
    kCmdBWOutline = 32791,
    kCmdViewStandard = 32793,
    kCmdViewPlane = 32795,
    kCmdViewCut = 32794,
    kCmdViewCube = 32796,
    kCmdWebSite = 32780,
    kCmdAbout = 57664,
    kCmdScreenshot = 32800,
    kCmdScreenshotWindow = 32801,
    kCmdNextFrame = 32802,
    kCmdPrevFrame = 32803,
};

class COrvoPlayerFrame : public QMainWindow {
public:
    // The window's size when no placement is stored.
    static constexpr int kDefaultWidth = 480;
    static constexpr int kDefaultHeight = 300;

    COrvoPlayerFrame(COrvoPlayerApp& app, OrvoGraphics* graphics, VqClock* clock, VqSleeper* sleeper);
    ~COrvoPlayerFrame() override;

    COrvoPlayerView& View() { return *view_; }
    COrvoPlayerApp& App() const { return app_; }
    QAction* Action(int32_t id) const { return actions_.value(id); }
    // Runs a command as the menu or its key would.
    void Execute(int32_t id);
    // Enabled states and check marks from the document and the renderer.
    void UpdateCommandUI();
    void UpdateTitle();
    void RebuildRecentMenu();
    // Shows or hides the acceleration menu in the menu bar.
    void ShowAccelerationMenu(bool show);
    bool AccelerationMenuShown() const;

    void ShowMainWindow();
    void ToggleFullScreen();
    bool IsFullScreen() const { return fullScreen_; }
    VqUIFeedBack* Feedback() { return &feedback_; }
    VqWToolBar* ToolBar() const { return toolBar_; }
    VqWStatusBar* StatusBar() const { return statusBar_; }
    // The narrowest the window gets: its menu, toolbar and status panes
    // shown whole.
    int32_t MinimumFrameWidth() const;
    // The message pane's text (the play state, or that a movie loads).
    void SetMessageText(const QString& text);
    // The stop command, also run by every Escape.
    void StopCommand();
    // Writes the frame shown to the pictures folder, at the movie's size or
    // at the window's, and says where in the message pane.
    void ScreenshotCommand(bool windowSize);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildBars();
    // Shows or hides a bar from the View menu.
    void ToggleBar(QWidget* bar);
    // Held keys repeat the command only when repeat is set.
    QAction* AddCommand(QMenu* menu, int32_t id, const QString& text, const QList<QKeySequence>& keys,
                        bool repeat = false);
    void WatchMenu(QMenu* menu);
    bool HasDocument() const;
    bool BelongsToFrame(QObject* object) const;

    COrvoPlayerApp& app_;
    COrvoPlayerView* view_;
    VqWStatusBar* statusBar_ = nullptr;
    VqWToolBar* toolBar_ = nullptr;
    VqWUIFeedBack feedback_;
    QHash<int32_t, QAction*> actions_;
    QMenu* recentMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* accelerationMenu_ = nullptr;
    QAction* recentAnchor_ = nullptr;
    QList<QAction*> recentActions_;
    int32_t menusOpen_ = 0;
    bool fullScreen_ = false;
    // What full screen hid or changed, put back when it ends.
    bool wasMaximized_ = false;
    bool toolBarWasVisible_ = false;
    bool statusBarWasVisible_ = false;
    QRect normalGeometry_;
};
