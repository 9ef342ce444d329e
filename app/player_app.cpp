#include "app/player_app.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cstdio>

#include "app/association.h"
#include "app/command_line.h"
#include "app/icons.h"
#include "app/messages.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "audio/decoder.h"
#include "control/movie_control.h"
#include "core/thread.h"
#include "uibase/flash_wnd.h"
#include "uibase/qt_translations.h"
#include "uibase/profile.h"

COrvoPlayerApp::COrvoPlayerApp(OrvoGraphics* graphics, VqClock* clock, VqSleeper* sleeper)
    : graphics_(graphics), clock_(clock), sleeper_(sleeper) {
    // The movie control ships inside the program: it is installed in the
    // class registry before start-up looks for it.
    VqRegisterMovieControl();
    // Idle processing: a zero-interval timer runs the view's idle step while
    // a movie is loaded; the step's own sleeps pace it.
    idle_.setInterval(0);
    QObject::connect(&idle_, &QTimer::timeout, [this] { OnIdle(); });
}

COrvoPlayerApp::~COrvoPlayerApp() {
    idle_.stop();
    delete frame_;
    if (engineStarted_) EngineShutdown(true);
}

bool COrvoPlayerApp::InitInstance(const QStringList& arguments) {
    // The sound decoders are searched for when the engine path is first
    // chosen, and released with the engine at the end.
    VqInstallSoundDecoders();
    if (!EngineStartup(false)) {
        OrvoShowError(nullptr, kTextInitFailed);
        return false;
    }
    engineStarted_ = true;
    // Qt's own dialogs (the open dialog, the message boxes' buttons) speak
    // the interface's language; without the translations they stay English.
    WrLoadQtTranslations();
    QApplication::setWindowIcon(OrvoAppIcon());
    OrvoCommandLine line = ParseCommandLine(arguments);
    commandLinePath_ = line.path;
    // A file that then fails to load is still deleted at exit: it was
    // readable, which is all that /delete asks of it.
    if (line.deleteRequested && FileReadable(line.path)) deleteOnExit_.Arm(line.path);
    if (!IsFlashControlAvailable()) {
        OrvoShowError(nullptr, kTextNoFlashControl);
        return false;
    }
    recent_.Read();
    placement_.LoadPlacement("Settings");
    maintainAssoc_ = WrProfile::GetInt("Settings", "MaintainAssoc", 0) != 0;
    frame_ = new COrvoPlayerFrame(*this, graphics_, clock_, sleeper_);
    frame_->RebuildRecentMenu();
    bool opened = true;
    if (commandLinePath_.isEmpty()) {
        CloseDocument();
    } else {
        opened = OpenDocumentFile(commandLinePath_);
    }
    UpdateAccelerationMenu(true);
    return opened;
}

void COrvoPlayerApp::UpdateAccelerationMenu(bool flashPath) {
    if (frame_) frame_->ShowAccelerationMenu(!flashPath);
}

void COrvoPlayerApp::ExitInstance() {
    idle_.stop();
    if (frame_) {
        frame_->View().Renderer().Unload();
        frame_->View().Flash().Unload();
    }
    recent_.Write();
    QString failure;
    if (!WriteAssociation(maintainAssoc_, QCoreApplication::applicationFilePath(), &failure))
        std::fprintf(stderr, "pellix-player: cannot write the file association: %s\n", failure.toLocal8Bit().constData());
    deleteOnExit_.DeleteIfUnchanged();
}

bool COrvoPlayerApp::OpenDocumentFile(const QString& path) {
    if (!doc_.OnOpenDocument(path)) {
        recent_.Remove(path);
        frame_->RebuildRecentMenu();
        return false;
    }
    doc_.SetPathName(path, deleteOnExit_.Armed() ? nullptr : &recent_);
    frame_->RebuildRecentMenu();
    frame_->UpdateTitle();
    frame_->View().OnInitialUpdate(doc_.PathName());
    frame_->UpdateCommandUI();
    if (frame_->View().HasMovie()) idle_.start(frame_->View().IdleIntervalMs());
    return true;
}

void COrvoPlayerApp::CloseDocument() {
    doc_.Clear();
    frame_->UpdateTitle();
    frame_->View().OnInitialUpdate(QString());
    frame_->UpdateCommandUI();
}

QString COrvoPlayerApp::OpenDialogFolder() const {
    // The folder of the movie open, else of the last one played (this run
    // or an earlier one), else the working directory.
    QString last = doc_.HasPath() ? doc_.PathName() : QString();
    if (last.isEmpty() && !recent_.Entries().isEmpty()) last = recent_.Entries().first();
    if (last.isEmpty()) return QString();
    const QFileInfo info(last);
    return info.absoluteDir().exists() ? info.absolutePath() : QString();
}

void COrvoPlayerApp::OnFileOpen() {
    QString path = QFileDialog::getOpenFileName(frame_, "打开", OpenDialogFolder(), "Adobe Flash (*.swf)");
    if (!path.isEmpty()) OpenDocumentFile(path);
}

void COrvoPlayerApp::ToggleAssociation() {
    maintainAssoc_ = !maintainAssoc_;
    QString failure;
    const bool written = WriteAssociation(maintainAssoc_, QCoreApplication::applicationFilePath(), &failure);
    if (!frame_) return;
    if (written) {
        frame_->SetMessageText(maintainAssoc_ ? kTextAssociated : kTextNotAssociated);
    } else {
        frame_->SetMessageText(QString(kTextAssociationFailed).arg(failure));
    }
}

void COrvoPlayerApp::OnIdle() {
    if (!frame_ || !frame_->View().HasMovie()) {
        // CloseDocument leaves the timer running; it stops here, and OpenDocumentFile starts it
        // again.
        idle_.stop();
        return;
    }
    frame_->View().IdleStep();
}
