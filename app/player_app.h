// COrvoPlayerApp: start-up with the engine's process-wide state, the command
// line, the single document with its frame and view, the recent-file list,
// the idle processing that plays a loaded movie, and shut-down.
#pragma once
#include <QString>
#include <QStringList>
#include <QTimer>

#include "app/player_doc.h"
#include "app/recent_files.h"
#include "uibase/placement.h"

class COrvoPlayerFrame;
class OrvoGraphics;
class VqClock;
class VqSleeper;

class COrvoPlayerApp {
public:
    // graphics, clock and sleeper: null takes the real ones.
    explicit COrvoPlayerApp(OrvoGraphics* graphics = nullptr, VqClock* clock = nullptr,
                            VqSleeper* sleeper = nullptr);
    ~COrvoPlayerApp();
    COrvoPlayerApp(const COrvoPlayerApp&) = delete;
    COrvoPlayerApp& operator=(const COrvoPlayerApp&) = delete;

    // arguments without the program name. False when the program must end.
    bool InitInstance(const QStringList& arguments);
    // Deletes the command-line file when asked to and shuts the engine down.
    void ExitInstance();

    // Opens a movie as the document; false when the file cannot be read.
    bool OpenDocumentFile(const QString& path);
    // Opens an empty document, which unloads the movie.
    void CloseDocument();
    // The open dialog, which starts in OpenDialogFolder.
    void OnFileOpen();
    QString OpenDialogFolder() const;
    // The acceleration menu is hidden on the movie control's path and shown
    // on the own engine's.
    void UpdateAccelerationMenu(bool flashPath);

    COrvoPlayerFrame* Frame() const { return frame_; }
    COrvoPlayerDoc& Doc() { return doc_; }
    VqRecentFileList& Recent() { return recent_; }
    bool DeleteOnExit() const { return deleteOnExit_.Armed(); }
    const QString& CommandLinePath() const { return commandLinePath_; }
    const VqWndPlacement& Placement() const { return placement_; }
    // The association option; it is written at exit.
    bool MaintainAssociation() const { return maintainAssoc_; }
    void SetMaintainAssociation(bool on) { maintainAssoc_ = on; }
    // Turns the option over and writes the association at once (it is
    // written again at exit); the message pane says whether that worked.
    void ToggleAssociation();

private:
    void OnIdle();

    OrvoGraphics* graphics_;
    VqClock* clock_;
    VqSleeper* sleeper_;
    bool engineStarted_ = false;
    VqWndPlacement placement_;
    bool maintainAssoc_ = false;
    QString commandLinePath_;
    OrvoFileToDelete deleteOnExit_;
    COrvoPlayerDoc doc_;
    VqRecentFileList recent_;
    COrvoPlayerFrame* frame_ = nullptr;
    QTimer idle_;
};
