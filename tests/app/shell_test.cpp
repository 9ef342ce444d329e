// The application's pure logic: the command line, the files it opens and
// deletes, the recent-file list and the main window's size for a movie.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QFile>

#include "app/command_line.h"
#include "app/player_doc.h"
#include "app/player_view.h"
#include "uibase/placement.h"
#include "app/recent_files.h"

// Deletion is requested only when the switch, in any letter case, is the second of exactly two
// arguments. A near match such as /deleted or an extra third argument drops the request but still
// opens the movie.
TEST(CommandLine, AcceptedForms) {
    struct Case {
        QStringList args;
        OrvoCommandLine::Action action;
        QString path;
        bool deleteRequested;
    } cases[] = {
        {{}, OrvoCommandLine::kRun, "", false},
        {{"movie.swf"}, OrvoCommandLine::kRun, "movie.swf", false},
        {{"movie.swf", "/delete"}, OrvoCommandLine::kRun, "movie.swf", true},
        {{"movie.swf", "/DeLeTe"}, OrvoCommandLine::kRun, "movie.swf", true},
        {{"movie.swf", "/deleted"}, OrvoCommandLine::kRun, "movie.swf", false},
        {{"movie.swf", "delete"}, OrvoCommandLine::kRun, "movie.swf", false},
        {{"movie.swf", "/delete", "x"}, OrvoCommandLine::kRun, "movie.swf", false},
        {{"--help"}, OrvoCommandLine::kHelp, "", false},
        {{"-h"}, OrvoCommandLine::kHelp, "", false},
        {{"--version"}, OrvoCommandLine::kVersion, "", false},
    };
    for (const Case& c : cases) {
        OrvoCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << c.args.join(' ').toStdString();
        EXPECT_EQ(line.path, c.path) << c.args.join(' ').toStdString();
        EXPECT_EQ(line.deleteRequested, c.deleteRequested) << c.args.join(' ').toStdString();
    }
    EXPECT_TRUE(UsageText("pellix-player").contains("/delete"));
    EXPECT_TRUE(VersionText().contains("1.7"));
}

TEST(CommandLineFile, OnlyTheRegularFileThatWasOpenedIsDeleted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto make = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.path() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    // The file that was armed, still in place: deleted.
    const QString movie = make("movie.swf", "FWS");
    OrvoFileToDelete same;
    ASSERT_TRUE(same.Arm(movie));
    EXPECT_TRUE(same.DeleteIfUnchanged());
    EXPECT_FALSE(QFile::exists(movie));
    // Another file moved to the path while the movie played: kept.
    const QString played = make("played.swf", "FWS");
    OrvoFileToDelete moved;
    ASSERT_TRUE(moved.Arm(played));
    const QString other = make("other.swf", "other");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(played).constData()), 0);
    EXPECT_FALSE(moved.DeleteIfUnchanged());
    EXPECT_TRUE(QFile::exists(played));
    // The played file removed while it played and a new one written at its
    // path (the file system may give it the freed inode): kept.
    const QString gone = make("gone.swf", "FWS");
    OrvoFileToDelete removed;
    ASSERT_TRUE(removed.Arm(gone));
    ASSERT_TRUE(QFile::remove(gone));
    for (int i = 0; i < 8; ++i) make(QString("new%1.swf").arg(i), "new");
    make("gone.swf", "new");
    EXPECT_FALSE(removed.DeleteIfUnchanged());
    EXPECT_TRUE(QFile::exists(gone));
    // Armed again on another file, the first is let go.
    OrvoFileToDelete twice;
    ASSERT_TRUE(twice.Arm(gone));
    const QString second = make("second.swf", "FWS");
    ASSERT_TRUE(twice.Arm(second));
    EXPECT_TRUE(twice.DeleteIfUnchanged());
    EXPECT_TRUE(QFile::exists(gone));
    EXPECT_FALSE(QFile::exists(second));
    // What is not a regular file is never armed: a device, a directory, a
    // symbolic link (even to a movie), a missing path.
    const QString link = dir.path() + "/link.swf";
    ASSERT_TRUE(QFile::link(played, link));
    for (const QString& path : {QString("/dev/null"), dir.path(), link, dir.path() + "/missing.swf"}) {
        OrvoFileToDelete none;
        EXPECT_FALSE(none.Arm(path)) << path.toStdString();
        EXPECT_FALSE(none.DeleteIfUnchanged()) << path.toStdString();
    }
    EXPECT_TRUE(QFile::exists("/dev/null"));
    EXPECT_TRUE(QFile::exists(link));
}

TEST(CommandLineFile, AFifoIsRefusedWithoutWaitingForAWriter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.path() + "/fifo.swf");
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    // Should the open wait, a writer after a second lets it go on, and the
    // time it took shows it.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FileReadable(QString::fromLocal8Bit(fifo)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writer.join();
    EXPECT_LT(seconds, 0.5);
    EXPECT_TRUE(FileReadable(QString(PELLIX_BINARY_DIR) + "/demo.swf"));
    EXPECT_FALSE(FileReadable("/dev/null"));
}

TEST(RecentFiles, MostRecentFirstEachOnceAtMostEight) {
    VqRecentFileList list;
    // Ten additions into a list of eight push out the two oldest, leaving 9 down to 2.
    for (int i = 0; i < 10; ++i) list.Add(QString("/m/%1.swf").arg(i));
    ASSERT_EQ(list.Entries().size(), 8);
    EXPECT_EQ(list.Entries().first(), "/m/9.swf");
    EXPECT_EQ(list.Entries().last(), "/m/2.swf");
    // Adding a path that is already listed moves it to the front, so the size stays at 8.
    list.Add("/m/5.swf");
    EXPECT_EQ(list.Entries().size(), 8);
    EXPECT_EQ(list.Entries()[0], "/m/5.swf");
    EXPECT_EQ(list.Entries().count("/m/5.swf"), 1);
    list.Remove("/m/9.swf");
    EXPECT_FALSE(list.Entries().contains("/m/9.swf"));
    // An empty path is ignored: the size remains the 7 left by the removal.
    list.Add("");
    EXPECT_EQ(list.Entries().size(), 7);
}

TEST(RecentFiles, SurviveInTheSettingsStore) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Has to come before the first Write, so that the entries land in the temporary directory and
    // not in the user's own settings.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so one is made only if none exists. Otherwise
    // app is null, and the delete at the end does nothing.
    QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    VqRecentFileList written;
    written.Add("/m/a.swf");
    written.Add("/m/b.swf");
    written.Write();
    VqRecentFileList read;
    read.Read();
    EXPECT_EQ(read.Entries(), QStringList({"/m/b.swf", "/m/a.swf"}));
    written.Remove("/m/b.swf");
    written.Write();
    // Reading into a list that already has entries replaces them, and the path removed before the
    // second Write is gone from the store as well.
    read.Read();
    EXPECT_EQ(read.Entries(), QStringList({"/m/a.swf"}));
    delete app;
}

TEST(MainWindowSize, TheMovieWholeInsideItsMarginsAndTheWindowOnTheScreen) {
    // 550 by 400 with margins 20 across and 30 down, and 70 pixels of menu
    // and bars: the view holds the movie at its own size.
    EXPECT_EQ(COrvoPlayerView::MainWindowSizeFor(550, 400, 20, 30, QSize(0, 70), 300), QSize(570, 500));
    // A tiny movie gets the window's narrowest width.
    EXPECT_EQ(COrvoPlayerView::MainWindowSizeFor(20, 10, 20, 30, QSize(0, 70), 300), QSize(300, 110));

    const QRect screen(0, 0, 1280, 900);
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        const char* what;
        QRect client, expect;
    } cases[] = {
        {"fits: stays", QRect(100, 100, 600, 500), QRect(100, 100, 600, 500)},
        {"below the bottom: moved up", QRect(100, 400, 820, 700), QRect(100, 196, 820, 700)},
        {"off the left and top", QRect(-300, -50, 400, 300), QRect(4, 30, 400, 300)},
        {"off the right", QRect(1200, 10, 400, 300), QRect(876, 30, 400, 300)},
        {"larger than the screen: shrunk", QRect(0, 0, 2000, 1200), QRect(4, 30, 1272, 866)},
    };
    for (const Case& c : cases) EXPECT_EQ(VqFitOnScreen(c.client, frame, screen), c.expect) << c.what;
    // A work area that does not start at the origin (a panel at the top).
    EXPECT_EQ(VqFitOnScreen(QRect(0, 0, 400, 300), QMargins(), QRect(0, 40, 1280, 860)), QRect(0, 40, 400, 300));
}
