#include "app/player_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "app/about_dialog.h"
#include "app/icons.h"
#include "app/messages.h"
#include "app/player_app.h"
#include "app/player_view.h"
#include "app/properties_dialog.h"
#include "app/recent_files.h"
#include "app/screenshot.h"
#include "app/status_bar.h"
#include "app/toolbar.h"
#include "render/draw.h"
#include "uibase/placement.h"
#include "uibase/profile.h"

namespace {

QList<QKeySequence> Keys(std::initializer_list<QKeySequence> keys) { return QList<QKeySequence>(keys); }

}  // namespace

COrvoPlayerFrame::COrvoPlayerFrame(COrvoPlayerApp& app, OrvoGraphics* graphics, VqClock* clock,
                                   VqSleeper* sleeper)
    : app_(app) {
    setWindowTitle(kProductName);
    setWindowIcon(OrvoAppIcon());
    view_ = new COrvoPlayerView(*this, graphics, clock, sleeper);
    setCentralWidget(view_);
    view_->Renderer().SetDropHandler(
        [](void* context, const QString& path) { static_cast<COrvoPlayerApp*>(context)->OpenDocumentFile(path); },
        &app_);
    BuildMenus();
    BuildBars();
    setAcceptDrops(true);
    qApp->installEventFilter(this);
    // However small the movie, the menu and the bars' panes keep their
    // room.
    setMinimumWidth(MinimumFrameWidth());
    // The stored placement's normal rectangle, else the default size; on
    // the screen either way (a screen may have gone, or shrunk).
    const VqWndPlacement& placement = app_.Placement();
    if (placement.Valid() && placement.NormalRect().width() > 0 && placement.NormalRect().height() > 0) {
        const QRect stored = placement.NormalRect();
        QScreen* shown = QGuiApplication::screenAt(stored.center());
        if (!shown) shown = QGuiApplication::primaryScreen();
        setGeometry(shown ? VqFitOnScreen(stored, QMargins(), shown->availableGeometry()) : stored);
    } else {
        resize(kDefaultWidth, kDefaultHeight);
    }
}

COrvoPlayerFrame::~COrvoPlayerFrame() { qApp->removeEventFilter(this); }

QAction* COrvoPlayerFrame::AddCommand(QMenu* menu, int32_t id, const QString& text,
                                      const QList<QKeySequence>& keys, bool repeat) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    if (!keys.isEmpty()) {
        action->setShortcuts(keys);
        action->setAutoRepeat(repeat);
        addAction(action);  // the keys work while the menu bar is hidden too
    }
    QObject::connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    actions_.insert(id, action);
    return action;
}

void COrvoPlayerFrame::WatchMenu(QMenu* menu) {
    // Playback pauses while any menu is open and resumes after the last one
    // closes, whichever order Qt opens and closes them in.
    QObject::connect(menu, &QMenu::aboutToShow, this, [this] {
        // Refreshed at the moment of opening, because play and renderer state can change without
        // passing through Execute.
        UpdateCommandUI();
        // The counter lets just the step from 0 to 1 enter the menu loop and the step from 1 to 0
        // leave it. If a second menu opens before the first hides, the count runs 1, 2, 1, 0 and
        // playback stays paused throughout.
        if (menusOpen_++ == 0) view_->Renderer().EnterMenuLoop();
    });
    QObject::connect(menu, &QMenu::aboutToHide, this, [this] {
        if (menusOpen_ > 0 && --menusOpen_ == 0) view_->Renderer().ExitMenuLoop();
    });
}

void COrvoPlayerFrame::BuildMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu("文件(&F)");
    AddCommand(fileMenu_, kCmdOpen, "打开(&O)...\tCtrl+O", Keys({QKeySequence("Ctrl+O")}));
    AddCommand(fileMenu_, kCmdClose, "关闭(&C)", {});
    fileMenu_->addSeparator();
    AddCommand(fileMenu_, kCmdProperties, "影片属性(&P)...\tCtrl+Enter",
               Keys({QKeySequence("Ctrl+Return"), QKeySequence("Ctrl+Enter")}));
    fileMenu_->addSeparator();
    AddCommand(fileMenu_, kCmdScreenshot, "保存截图(&S)\tCtrl+Shift+S", Keys({QKeySequence("Ctrl+Shift+S")}));
    AddCommand(fileMenu_, kCmdScreenshotWindow, "按窗口大小保存截图(&W)\tCtrl+Alt+Shift+S",
               Keys({QKeySequence("Ctrl+Alt+Shift+S")}));
    fileMenu_->addSeparator();
    AddCommand(fileMenu_, kCmdAssociate, "关联 Flash 影片(*.swf)", {})->setCheckable(true);
    AddCommand(fileMenu_, kCmdAcceleration, "使用硬件加速(实验)(&H)", {})->setCheckable(true);
    fileMenu_->addSeparator();
    recentAnchor_ = AddCommand(fileMenu_, kCmdRecentNone, "没有最近文件", {});
    fileMenu_->addSeparator();
    AddCommand(fileMenu_, kCmdExit, "退出(&X)", {});

    QMenu* view = bar->addMenu("查看(&V)");
    AddCommand(view, kCmdToolBar, "工具栏(&B)", {})->setCheckable(true);
    AddCommand(view, kCmdStatusBar, "状态栏(&S)", {})->setCheckable(true);
    view->addSeparator();
    AddCommand(view, kCmdFullScreen, "全屏(&F)\tAlt+Enter",
               Keys({QKeySequence("Alt+Return"), QKeySequence("Alt+Enter")}));

    QMenu* play = bar->addMenu("播放(&P)");
    AddCommand(play, kCmdPlayPause, "播放/暂停(&P)\t空格键或Enter",
               Keys({QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}));
    AddCommand(play, kCmdStop, "停止(&S)\tEsc", {});  // Escape is caught before any key handler
    AddCommand(play, kCmdRewind, "回放(&R)\tHome", Keys({QKeySequence(Qt::Key_Home)}));
    play->addSeparator();
    AddCommand(play, kCmdNextFrame, "下一帧(&N)\t右方向键或 .",
               Keys({QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Period)}), true);
    AddCommand(play, kCmdPrevFrame, "上一帧(&B)\t左方向键或 ,",
               Keys({QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Comma)}), true);
    play->addSeparator();
    AddCommand(play, kCmdLoop, "循环(&L)", {})->setCheckable(true);

    QMenu* speed = bar->addMenu("加速(&G)");
    accelerationMenu_ = speed;
    AddCommand(speed, kCmdFastPlay, "尽可能快地播放(&P)\tF3", Keys({QKeySequence(Qt::Key_F3)}))->setCheckable(true);
    speed->addSeparator();
    AddCommand(speed, kCmdOutline, "仅显示轮廓(&O)\tF4", Keys({QKeySequence(Qt::Key_F4)}))->setCheckable(true);
    AddCommand(speed, kCmdBWOutline, "仅显示黑白轮廓\tF5", Keys({QKeySequence(Qt::Key_F5)}))->setCheckable(true);
    speed->addSeparator();
    AddCommand(speed, kCmdViewStandard, "标准视图(&N)\tF6", Keys({QKeySequence(Qt::Key_F6)}))->setCheckable(true);
    AddCommand(speed, kCmdViewPlane, "3D 平面视图(&V)\tF7", Keys({QKeySequence(Qt::Key_F7)}))->setCheckable(true);
    AddCommand(speed, kCmdViewCut, "3D 切面视图(&V)\tF8", Keys({QKeySequence(Qt::Key_F8)}))->setCheckable(true);
    AddCommand(speed, kCmdViewCube, "3D 立方视图(&V)\tF9", Keys({QKeySequence(Qt::Key_F9)}))->setCheckable(true);

    QMenu* help = bar->addMenu("帮助(&H)");
    AddCommand(help, kCmdWebSite, "&Tarvune 在线...", {});
    help->addSeparator();
    AddCommand(help, kCmdAbout, "关于 Pellix Player(&S)...", {});

    for (QMenu* menu : {fileMenu_, view, play, speed, help}) WatchMenu(menu);
    UpdateCommandUI();
}

void COrvoPlayerFrame::BuildBars() {
    // The toolbar docks at the bottom too, so it sits right above the
    // status bar.
    statusBar_ = new VqWStatusBar(this);
    setStatusBar(statusBar_);
    toolBar_ = new VqWToolBar(this);
    addToolBar(Qt::BottomToolBarArea, toolBar_);
    for (int32_t id : {kCmdPlayPause, kCmdPause, kCmdStop})
        QObject::connect(toolBar_->Button(id), &QAction::triggered, this, [this, id] { Execute(id); });
    toolBar_->InitBars(view_);
    toolBar_->UpdateButtons();
    feedback_.Connect(view_, toolBar_, statusBar_, this);
    view_->SetFeedback(&feedback_);
    feedback_.ShowFrame(0);
    if (WrProfile::GetInt("Settings", "StatusBar", 1) == 0) statusBar_->hide();
    if (WrProfile::GetInt("Settings", "ToolBar", 1) == 0) toolBar_->hide();
}

int32_t COrvoPlayerFrame::MinimumFrameWidth() const {
    // The whole menu bar on one line, the status bar's fixed panes beside
    // room for a message (a long one keeps its start and its file name),
    // and the toolbar's buttons beside a short slider.
    constexpr int32_t kMessageRoom = 120;
    const int32_t menu = menuBar()->sizeHint().width();
    const int32_t status = statusBar_ ? statusBar_->minimumSizeHint().width() + kMessageRoom : 0;
    int32_t tools = 0;
    if (toolBar_ && toolBar_->Slider())
        tools = toolBar_->sizeHint().width() - toolBar_->Slider()->sizeHint().width() +
                toolBar_->Slider()->minimumSizeHint().width();
    return std::max({menu, status, tools, 1});
}

void COrvoPlayerFrame::SetMessageText(const QString& text) {
    statusBar_->SetPaneText(VqWStatusBar::kPaneMessage, text);
    // Shown at once: a load that follows keeps the event loop waiting.
    statusBar_->PaneLabel(VqWStatusBar::kPaneMessage)->repaint();
}

void COrvoPlayerFrame::ToggleBar(QWidget* bar) {
    bar->setVisible(!bar->isVisibleTo(this));
}

bool COrvoPlayerFrame::HasDocument() const { return app_.Doc().HasPath(); }

void COrvoPlayerFrame::Execute(int32_t id) {
    OrvoRenderer& renderer = view_->Renderer();
    // Commands that need a document do nothing without one, whether they
    // come from the menu or from a key.
    switch (id) {
        case kCmdClose:
        case kCmdPlayPause:
        case kCmdPause:
        case kCmdStop:
        case kCmdRewind:
        case kCmdLoop:
        case kCmdProperties:
        case kCmdScreenshot:
        case kCmdScreenshotWindow:
        case kCmdNextFrame:
        case kCmdPrevFrame:
            if (!HasDocument()) {
                UpdateCommandUI();  // a toolbar button may have checked itself
                return;
            }
            break;
        default: break;
    }
    switch (id) {
        case kCmdOpen: app_.OnFileOpen(); break;
        case kCmdClose: app_.CloseDocument(); break;
        case kCmdExit: close(); break;
        case kCmdToolBar: ToggleBar(toolBar_); break;
        case kCmdStatusBar: ToggleBar(statusBar_); break;
        case kCmdFullScreen: view_->FullScreenCommand(); break;
        case kCmdPlayPause:
        case kCmdPause: view_->TogglePlaying(); break;
        case kCmdStop: StopCommand(); break;
        case kCmdRewind: view_->Seek(0); break;
        case kCmdLoop: view_->ToggleLoop(); break;
        case kCmdNextFrame: view_->StepFrame(true); break;
        case kCmdPrevFrame: view_->StepFrame(false); break;
        case kCmdScreenshot: ScreenshotCommand(false); break;
        case kCmdScreenshotWindow: ScreenshotCommand(true); break;
        case kCmdAcceleration: view_->SwitchPlaybackPath(!view_->UseFlashControl()); break;
        case kCmdFastPlay: renderer.SetFastPlay(!renderer.FastPlay()); break;
        case kCmdOutline:
            renderer.SetOutline(!renderer.Outline() || renderer.BWOutline());
            break;
        case kCmdBWOutline: renderer.SetBWOutline(!renderer.BWOutline()); break;
        case kCmdViewStandard: renderer.SetViewMode(kViewStandard); break;
        case kCmdViewPlane: renderer.SetViewMode(kViewPlane3D); break;
        case kCmdViewCut: renderer.SetViewMode(kViewCut3D); break;
        case kCmdViewCube: renderer.SetViewMode(kViewCube3D); break;
        case kCmdWebSite: QDesktopServices::openUrl(QUrl(kMakerSite)); break;
        case kCmdAbout: {
            COrvoAboutDialog about(view_);
            about.exec();
            break;
        }
        case kCmdProperties: {
            VqMoviePropertiesDlg properties(VqMoviePropertiesDlg::FactsOf(*view_, app_.Doc().PathName()), this);
            properties.exec();
            break;
        }
        case kCmdAssociate: app_.ToggleAssociation(); break;
        default: break;
    }
    UpdateCommandUI();
}

// Execute does not get here without a document, but Escape calls this directly, so Escape leaves
// full screen even when no movie is open.
void COrvoPlayerFrame::StopCommand() {
    if (HasDocument()) view_->Stop();
    if (fullScreen_) ToggleFullScreen();
}

void COrvoPlayerFrame::ScreenshotCommand(bool windowSize) {
    // The name carries the frame the picture shows (the first one while
    // the movie stands before it); the bars are brought to that frame,
    // which they may not have polled yet, so both name the same one.
    const uint16_t current = view_->GetCurrentFrame();
    const QImage image = view_->FrameImage(windowSize);
    feedback_.ShowFrame(current);
    const uint32_t frame = std::max<uint32_t>(current, 1);
    if (image.isNull()) {
        SetMessageText(kTextNoScreenshot);
        return;
    }
    QString failed;
    const QString path = OrvoSaveScreenshot(image, app_.Doc().PathName(), frame, windowSize, &failed);
    if (path.isEmpty()) {
        SetMessageText(QString(kTextScreenshotFailed).arg(QDir::toNativeSeparators(failed)));
    } else {
        SetMessageText(QString(kTextScreenshotSaved).arg(QDir::toNativeSeparators(path)));
    }
}

void COrvoPlayerFrame::UpdateCommandUI() {
    bool doc = HasDocument();
    OrvoRenderer& renderer = view_->Renderer();
    for (int32_t id : {kCmdClose, kCmdPlayPause, kCmdStop, kCmdRewind, kCmdLoop, kCmdProperties, kCmdScreenshot,
                       kCmdScreenshotWindow, kCmdNextFrame, kCmdPrevFrame})
        actions_[id]->setEnabled(doc);
    actions_[kCmdAssociate]->setEnabled(true);
    actions_[kCmdAssociate]->setChecked(app_.MaintainAssociation());
    // Full screen hides the bars without changing what the menu says of them.
    actions_[kCmdToolBar]->setChecked(fullScreen_ ? toolBarWasVisible_ : toolBar_ && toolBar_->isVisibleTo(this));
    actions_[kCmdStatusBar]->setChecked(fullScreen_ ? statusBarWasVisible_ : statusBar_ && statusBar_->isVisibleTo(this));
    if (toolBar_) toolBar_->UpdateButtons();
    actions_[kCmdAcceleration]->setChecked(!view_->UseFlashControl());
    actions_[kCmdRecentNone]->setEnabled(false);
    actions_[kCmdLoop]->setChecked(view_->Looping());
    actions_[kCmdFastPlay]->setChecked(renderer.FastPlay());
    actions_[kCmdOutline]->setChecked(renderer.Outline() && !renderer.BWOutline());
    actions_[kCmdBWOutline]->setChecked(renderer.BWOutline());
    bool drawing = renderer.Draw() != nullptr;
    int32_t mode = renderer.ViewMode();
    actions_[kCmdViewStandard]->setChecked(drawing && mode == kViewStandard);
    actions_[kCmdViewPlane]->setChecked(drawing && mode == kViewPlane3D);
    actions_[kCmdViewCut]->setChecked(drawing && mode == kViewCut3D);
    actions_[kCmdViewCube]->setChecked(drawing && mode == kViewCube3D);
}

void COrvoPlayerFrame::RebuildRecentMenu() {
    for (QAction* action : recentActions_) {
        fileMenu_->removeAction(action);
        delete action;
    }
    recentActions_.clear();
    const QStringList& entries = app_.Recent().Entries();
    recentAnchor_->setVisible(entries.isEmpty());
    // The old entries are already gone from the menu here, so the action after the placeholder is
    // the separator again. Inserting each new entry before that same separator keeps the list's
    // order. A null pointer, left when nothing follows the placeholder, makes insertAction append.
    QAction* before = nullptr;
    const QList<QAction*> items = fileMenu_->actions();
    int anchor = int(items.indexOf(recentAnchor_));
    if (anchor >= 0 && anchor + 1 < items.size()) before = items[anchor + 1];
    for (int i = 0; i < entries.size(); ++i) {
        QString path = entries[i];
        // The ampersand makes the number the access key: the first entry reads "1" and then its
        // path, and pressing 1 in the open menu picks it.
        auto* action = new QAction(QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), fileMenu_);
        QObject::connect(action, &QAction::triggered, this, [this, path] { app_.OpenDocumentFile(path); });
        fileMenu_->insertAction(before, action);
        recentActions_.append(action);
    }
}

void COrvoPlayerFrame::ShowAccelerationMenu(bool show) {
    accelerationMenu_->menuAction()->setVisible(show);
    // The menu bar's width changed with it.
    setMinimumWidth(MinimumFrameWidth());
    menuBar()->update();
}

bool COrvoPlayerFrame::AccelerationMenuShown() const { return accelerationMenu_->menuAction()->isVisible(); }

void COrvoPlayerFrame::UpdateTitle() { setWindowTitle(app_.Doc().Title()); }

void COrvoPlayerFrame::ShowMainWindow() {
    if (isMinimized()) {
        showNormal();
    } else if (!isVisible()) {
        // The stored show command applies when the window first appears;
        // later opens leave the window as the user has set it.
        if (app_.Placement().Valid() && app_.Placement().ShowCommand() == VqWndPlacement::kShowMaximized) {
            showMaximized();
        } else {
            show();
        }
    }
}

void COrvoPlayerFrame::ToggleFullScreen() {
    if (fullScreen_) {
        fullScreen_ = false;
        if (wasMaximized_) {
            // Back through the normal rectangle, so that the window keeps
            // it for when it is restored (and for the placement saved at
            // exit), rather than taking the screen's.
            showNormal();
            if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
            showMaximized();
        } else {
            showNormal();
            // Without a window manager to remember it, the window would
            // keep the screen's size.
            if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
        }
        menuBar()->show();
        toolBar_->setVisible(toolBarWasVisible_);
        statusBar_->setVisible(statusBarWasVisible_);
    } else {
        fullScreen_ = true;
        toolBarWasVisible_ = toolBar_->isVisibleTo(this);
        statusBarWasVisible_ = statusBar_->isVisibleTo(this);
        wasMaximized_ = isMaximized();
        normalGeometry_ = wasMaximized_ ? normalGeometry() : geometry();
        toolBar_->hide();
        statusBar_->hide();
        menuBar()->hide();
        showFullScreen();
        // The whole screen even where no window manager acts on the
        // full-screen state.
        if (QScreen* shown = screen()) setGeometry(shown->geometry());
    }
    UpdateCommandUI();
}

// Accepts a drag with URLs of whatever kind; dropEvent then sorts out those that are not local
// files.
void COrvoPlayerFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void COrvoPlayerFrame::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        event->acceptProposedAction();
        activateWindow();
        // Opened once the drop has ended: a message box about the file
        // would otherwise hold the drag (and the source's window) until it
        // is closed.
        const QString path = url.toLocalFile();
        QTimer::singleShot(0, this, [this, path] { app_.OpenDocumentFile(path); });
        return;
    }
}

void COrvoPlayerFrame::closeEvent(QCloseEvent* event) {
    // A minimised window keeps the placement stored before; one in full
    // screen comes back maximised over the rectangle it had before.
    VqWndPlacement placement;
    if (fullScreen_) {
        const QRect normal = normalGeometry_.isValid() ? normalGeometry_ : normalGeometry();
        placement.SavePlacement("Settings", VqWndPlacement::kShowMaximized, normal);
    } else {
        placement.SavePlacement("Settings", this);
    }
    // The bars as the user left them: full screen hides them for its own
    // time only.
    const bool statusBar = fullScreen_ ? statusBarWasVisible_ : statusBar_->isVisibleTo(this);
    const bool toolBar = fullScreen_ ? toolBarWasVisible_ : toolBar_->isVisibleTo(this);
    WrProfile::WriteInt("Settings", "StatusBar", statusBar ? 1 : 0);
    WrProfile::WriteInt("Settings", "ToolBar", toolBar ? 1 : 0);
    view_->Renderer().Unload();
    event->accept();
}

// The renderer's surface is compared by identity because the widget test below need not recognise
// it. Widgets count when their top-level window is this frame, so dialogs and open menus, being
// windows of their own, keep their usual Escape.
bool COrvoPlayerFrame::BelongsToFrame(QObject* object) const {
    if (object == view_->Renderer().SurfaceWindow()) return true;
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->window() == this;
}

bool COrvoPlayerFrame::eventFilter(QObject* watched, QEvent* event) {
    // Every Escape addressed to the frame or its children stops the movie
    // and leaves full screen before any key handler sees it, repeats too.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        BelongsToFrame(watched)) {
        StopCommand();
        // StopCommand refreshes the menu only when it leaves full screen, so the refresh is
        // repeated here for the windowed case.
        UpdateCommandUI();
        // Returning true consumes the key, so neither the focused widget nor its parents receive
        // it.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
