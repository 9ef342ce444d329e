// The application's pure logic: the command line, the recent-file list and
// the main window's size for a movie.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/command_line.h"
#include "app/player_view.h"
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

// The arguments 20 and 30 are the sums of the margins across and down, and 22 is the menu's
// height: 550 + 20 + 4 = 574 and 400 + 30 + 45 + 2 + 22 = 499.
TEST(MainWindowSize, MovieAreaPlusMarginsMenuAndBarsWithinTheDesktop) {
    // 550 by 400 with margins 10, 10: 20 + 4 wider, 45 + 30 + 2 taller
    // (and the menu's height), limited to the desktop.
    EXPECT_EQ(COrvoPlayerView::MainWindowSizeFor(550, 400, 20, 30, 22, QSize(1920, 1080)),
              QSize(574, 499));
    // Both 574 and 499 exceed this desktop, so each is cut to its limit and the movie's
    // proportions are not kept.
    EXPECT_EQ(COrvoPlayerView::MainWindowSizeFor(550, 400, 20, 30, 22, QSize(500, 300)), QSize(500, 300));
}
