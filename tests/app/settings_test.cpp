// Settings that outlive a run (window placement, the association option),
// the association files as freedesktop tools read them, and the texts of
// the movie properties dialog. Every test runs with temporary XDG homes, so
// the real user's files are never touched.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/association.h"
#include "tests/app/app_fixture.h"
#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "app/status_bar.h"
#include "app/toolbar.h"
#include "app/properties_dialog.h"
#include "uibase/placement.h"
#include "uibase/profile.h"

namespace {

// A temporary home with its own data and config homes for one test.
class TempHomes {
public:
    // The constructor body runs after dir_ has been created, so the four variables point at a
    // folder that exists. XDG_DATA_DIRS names the same folder as XDG_DATA_HOME, which keeps
    // system-wide desktop entries out of what xdg-mime looks up. The variables are not restored
    // afterwards; the next TempHomes overwrites them.
    TempHomes() {
        EXPECT_TRUE(dir_.isValid());
        qputenv("HOME", dir_.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (dir_.path() + "/data").toLocal8Bit());
    }
    QString Path() const { return dir_.path(); }
    // The config folder is not made by the constructor. WriteAll makes it, and a test that creates
    // this path by other means has to call mkpath first.
    QString Mimeapps() const { return dir_.path() + "/config/mimeapps.list"; }

private:
    QTemporaryDir dir_;
};

// A missing or unreadable file gives the same empty text as an empty one, so a check that
// something is absent also passes when there is no file at all.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes the parent folders first and replaces the old content, since WriteOnly on a QFile
// truncates. Success compares bytes of UTF-8, not characters. The result of mkpath is not looked
// at: a folder that could not be made shows up as a failed open.
bool WriteAll(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace

// The third number is the show command and the last four are left, top, right and bottom. In the
// first row 530 - 30 and 440 - 40 give the size 500 x 400; in the second, 1024 - (-8) and 760 -
// (-8) give 1032 x 768.
TEST(WindowPlacement, TextHoldsExactlyElevenNumbers) {
    struct Case {
        const char* text;
        bool valid;
        int32_t show;
        QRect normal;
    } cases[] = {
        {"0,0,1,-1,-1,-1,-1,30,40,530,440", true, 1, QRect(30, 40, 500, 400)},
        {"44,0,3,0,0,400,400,-8,-8,1024,760", true, 3, QRect(-8, -8, 1032, 768)},  // first number ignored
        {"0,0,1,-1,-1,-1,-1,30,40,530", false, 0, {}},                          // ten numbers
        {"0,0,1,-1,-1,-1,-1,30,40,530,440,7", false, 0, {}},                    // twelve
        {"0,0,1,-1,-1,-1,-1,30,40,x,440", false, 0, {}},
        {"a,b,c,d,e,f,g,h,i,j,k", false, 0, {}},
        {"0,0,1,-1,-1,-1,-1,30,40,530,", false, 0, {}},
        {"0, 0,1,-1,-1,-1,-1,30,40,530,440", false, 0, {}},
        {"", false, 0, {}},
    };
    for (const Case& c : cases) {
        VqWndPlacement placement;
        EXPECT_EQ(placement.FromText(c.text), c.valid) << c.text;
        EXPECT_EQ(placement.Valid(), c.valid) << c.text;
        // The remaining fields of a rejected row are only fillers, so they must not be compared.
        if (!c.valid) continue;
        EXPECT_EQ(placement.ShowCommand(), c.show) << c.text;
        EXPECT_EQ(placement.NormalRect(), c.normal) << c.text;
        // Written back, the text starts with 0 and keeps every other number.
        QString again = placement.ToText();
        // section(',', 1) is the text from the second number on. For the row starting with 44 that
        // is "0,3,0,0,400,400,-8,-8,1024,760", so the numbers between the show command and the
        // rectangle must survive the round trip too.
        EXPECT_EQ(again.section(',', 1), QString(c.text).section(',', 1)) << c.text;
        EXPECT_TRUE(again.startsWith("0,")) << again.toStdString();
    }
}

// The homes_ member is constructed before SetUp runs, so the environment already names the
// temporary folders when the application object is asked for and when a player starts. Each test
// gets a fresh set of folders.
class SettingsTest : public ::testing::Test {
protected:
    // Tests that start no player still need an application object, because
    // QCoreApplication::applicationFilePath relies on one.
    void SetUp() override { OffscreenApp(); }
    // One run of the application's start-up and shut-down around body.
    template <typename Body>
    void Run(Body body, const QStringList& args = {}) {
        // The player is a local, so nothing in its memory reaches the next run; what comes back
        // has to have been stored. The frame is closed in whatever state body left it, before
        // ExitInstance, and the tests read the stored values after that. A failed ASSERT here
        // leaves Run only, and the calling test goes on.
        COrvoPlayerApp app;
        ASSERT_TRUE(app.InitInstance(args));
        body(app);
        app.Frame()->close();
        app.ExitInstance();
    }
    TempHomes homes_;
};

TEST_F(SettingsTest, FirstRunDefaultsAndWhatTheNextRunReads) {
    // The first run must find none of these values, otherwise the defaults checked below would not
    // be what is tested.
    WrProfile::Remove("Settings", "WindowPlacement");
    WrProfile::Remove("Settings", "MaintainAssoc");
    WrProfile::Remove("Settings", "looping");
    Run([](COrvoPlayerApp& app) {
        EXPECT_FALSE(app.Placement().Valid());
        EXPECT_FALSE(app.MaintainAssociation());
        EXPECT_FALSE(app.Frame()->View().Looping());
        // The default size, or the narrowest the menu and bars allow.
        EXPECT_EQ(app.Frame()->size(), QSize(std::max(COrvoPlayerFrame::kDefaultWidth, app.Frame()->minimumWidth()),
                                             COrvoPlayerFrame::kDefaultHeight));
        EXPECT_FALSE(app.Frame()->Action(kCmdAssociate)->isChecked());
        // A user's changes in this run...
        app.Frame()->setGeometry(70, 80, 520, 410);
        app.Frame()->Execute(kCmdAssociate);
        EXPECT_TRUE(app.Frame()->Action(kCmdAssociate)->isChecked());
    });
    // Right and bottom are stored, not width and height: 70 + 520 = 590 and 80 + 410 = 490.
    EXPECT_EQ(WrProfile::GetString("Settings", "WindowPlacement"), "0,0,1,-1,-1,-1,-1,70,80,590,490");
    // The fallback -1 tells a value that was never written from a stored 0 or 1.
    EXPECT_EQ(WrProfile::GetInt("Settings", "MaintainAssoc", -1), 1);
    // ...come back in the next.
    Run([](COrvoPlayerApp& app) {
        EXPECT_TRUE(app.Placement().Valid());
        EXPECT_EQ(app.Frame()->geometry(), QRect(70, 80, 520, 410));
        EXPECT_TRUE(app.MaintainAssociation());
        EXPECT_TRUE(app.Frame()->Action(kCmdAssociate)->isChecked());
        // The same command switches the option off again, which must reach the profile as 0 and
        // not as a missing value.
        app.Frame()->Execute(kCmdAssociate);
    });
    EXPECT_EQ(WrProfile::GetInt("Settings", "MaintainAssoc", -1), 0);
}

TEST_F(SettingsTest, BarsComeBackAsTheUserLeftThem) {
    Run([](COrvoPlayerApp& app) {
        // isVisibleTo asks whether the bar would show if the frame did, so the answer does not
        // depend on the frame being on the screen.
        EXPECT_TRUE(app.Frame()->ToolBar()->isVisibleTo(app.Frame())) << "shown on a first run";
        EXPECT_TRUE(app.Frame()->StatusBar()->isVisibleTo(app.Frame()));
        app.Frame()->Execute(kCmdStatusBar);
    });
    EXPECT_EQ(WrProfile::GetInt("Settings", "StatusBar", -1), 0);
    EXPECT_EQ(WrProfile::GetInt("Settings", "ToolBar", -1), 1);
    // Closed in full screen, which hides both bars for its own time only.
    Run([](COrvoPlayerApp& app) {
        EXPECT_FALSE(app.Frame()->StatusBar()->isVisibleTo(app.Frame()));
        EXPECT_FALSE(app.Frame()->Action(kCmdStatusBar)->isChecked());
        EXPECT_TRUE(app.Frame()->ToolBar()->isVisibleTo(app.Frame()));
        app.Frame()->setGeometry(60, 70, 480, 360);
        // The geometry is set before this call because that rectangle is the one expected in the
        // stored placement.
        app.Frame()->ToggleFullScreen();
        EXPECT_FALSE(app.Frame()->ToolBar()->isVisibleTo(app.Frame()));
    });
    EXPECT_EQ(WrProfile::GetInt("Settings", "StatusBar", -1), 0);
    // The toolbar was hidden when the frame closed, yet 1 is stored. Saving the plain visibility
    // at closing time would lose the bar for the next run.
    EXPECT_EQ(WrProfile::GetInt("Settings", "ToolBar", -1), 1);
    VqWndPlacement stored;
    ASSERT_TRUE(stored.LoadPlacement("Settings"));
    // Full screen has no show command of its own here: a frame closed in that state is stored as
    // maximised.
    EXPECT_EQ(stored.ShowCommand(), VqWndPlacement::kShowMaximized);
    EXPECT_EQ(stored.NormalRect(), QRect(60, 70, 480, 360)) << "the rectangle from before full screen";
}

TEST_F(SettingsTest, MalformedPlacementGivesTheDefaultWindow) {
    // Ten numbers, a word in place of the first number, and an empty text. The value of the first
    // number is ignored when read, but it still has to be a number, so "zero" spoils the whole
    // text.
    for (const char* text : {"0,0,1,-1,-1,-1,-1,70,80,590", "zero,0,1,-1,-1,-1,-1,70,80,590,490", ""}) {
        WrProfile::WriteString("Settings", "WindowPlacement", text);
        COrvoPlayerApp app;
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_FALSE(app.Placement().Valid()) << text;
        EXPECT_EQ(app.Frame()->size(), QSize(std::max(COrvoPlayerFrame::kDefaultWidth, app.Frame()->minimumWidth()),
                                             COrvoPlayerFrame::kDefaultHeight))
            << text;
        // The frame is not closed as Run would do it, and the next pass writes its own text before
        // starting another player.
        app.ExitInstance();
    }
}

TEST_F(SettingsTest, MaximisedComesBackMaximisedAndMinimisedKeepsTheOldPlacement) {
    Run([](COrvoPlayerApp& app) {
        app.Frame()->setGeometry(40, 50, 500, 380);
        // Maximising comes after setGeometry, so the frame has a normal rectangle to go back to.
        app.Frame()->showMaximized();
    });
    VqWndPlacement stored;
    ASSERT_TRUE(stored.LoadPlacement("Settings"));
    EXPECT_EQ(stored.ShowCommand(), VqWndPlacement::kShowMaximized);
    Run([](COrvoPlayerApp& app) {
        // The maximised state is checked after this call, which shows the frame with the placement
        // read at start-up.
        app.Frame()->ShowMainWindow();
        EXPECT_TRUE(app.Frame()->isMaximized());
        app.Frame()->showMinimized();
    });
    // Closing while minimised wrote nothing.
    VqWndPlacement after;
    ASSERT_TRUE(after.LoadPlacement("Settings"));
    // Comparing the whole text catches a changed rectangle as well as a changed show command.
    EXPECT_EQ(after.ToText(), stored.ToText());
    VqWndPlacement none;
    // Without a window there is nothing to save, and without a section name nothing to load. Both
    // are reported as false.
    EXPECT_FALSE(none.SavePlacement("Settings", nullptr));
    EXPECT_FALSE(none.LoadPlacement(QString()));
}

TEST(Association, MimeappsEditsKeepWhatOthersSet) {
    const QString ours = "pellix-player.desktop";
    struct Case {
        const char* before;
        const char* set;      // after SetDefaultsIn
        const char* removed;  // after RemoveDefaultsFrom(set)
    } cases[] = {
        {"",
         "[Default Applications]\napplication/x-shockwave-flash=pellix-player.desktop;\n"
         "application/vnd.adobe.flash.movie=pellix-player.desktop;\n",
         "[Default Applications]\n"},
        {"[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "application/x-shockwave-flash=pellix-player.desktop;\n"
         "application/vnd.adobe.flash.movie=pellix-player.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"},
        {"[Default Applications]\napplication/x-shockwave-flash=other.desktop;\ntext/html=web.desktop\n"
         "[Removed Associations]\nimage/png=x.desktop;\n",
         "[Default Applications]\napplication/x-shockwave-flash=pellix-player.desktop;other.desktop;\n"
         "text/html=web.desktop\napplication/vnd.adobe.flash.movie=pellix-player.desktop;\n"
         "[Removed Associations]\nimage/png=x.desktop;\n",
         "[Default Applications]\napplication/x-shockwave-flash=other.desktop;\ntext/html=web.desktop\n"
         "[Removed Associations]\nimage/png=x.desktop;\n"},
    };
    // Removal is run on the result of setting, not on the original text. In the third row our
    // entry goes in front of other.desktop, and the missing type is added at the end of its
    // section, before [Removed Associations]. Removing then restores the original text. In the
    // first two rows the new section header stays behind, empty.
    for (const Case& c : cases) {
        QString set = SetDefaultsIn(c.before);
        EXPECT_EQ(set, c.set) << c.before;
        // The association is written again at every exit with the option on, so a repeated call
        // must not add our name a second time.
        EXPECT_EQ(SetDefaultsIn(set), set) << "setting twice changes nothing";
        EXPECT_EQ(RemoveDefaultsFrom(set), c.removed) << c.before;
    }
    // A list without our entry must come through removal with the other program still in it.
    EXPECT_TRUE(RemoveDefaultsFrom("[Default Applications]\napplication/x-shockwave-flash=other.desktop;\n")
                    .contains("other.desktop"));
    EXPECT_FALSE(RemoveDefaultsFrom(SetDefaultsIn("")).contains(ours));
}

TEST(Association, ExecLineQuotesThePath) {
    // The space and the dollar sign force quotes around the path. The four backslashes in the C++
    // literal below are two in the file: one escapes the dollar sign inside the quotes, and the
    // string rules of desktop entries double it.
    QString text = DesktopEntryText("/opt/my player/$bin/pellix-player", "pellix-player");
    EXPECT_TRUE(text.contains("Exec=\"/opt/my player/\\\\$bin/pellix-player\" %f\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("MimeType=application/x-shockwave-flash;application/vnd.adobe.flash.movie;\n"));
    // A percent sign starts a field code such as %f in an Exec line, so one that belongs to the
    // path is doubled. It does not call for quotes.
    EXPECT_TRUE(DesktopEntryText("/a/100%/p", "i").contains("Exec=/a/100%%/p %f"));
    EXPECT_TRUE(DesktopEntryText("/usr/bin/pellix-player", "i").contains("Exec=/usr/bin/pellix-player %f\n"));
}

TEST_F(SettingsTest, AssociationAsFreedesktopToolsReadIt) {
    // The test binary itself stands in as the program to associate, so the path is an existing
    // executable.
    const QString exe = QCoreApplication::applicationFilePath();
    // Another program's default for the second type, set by the user.
    ASSERT_TRUE(WriteAll(homes_.Path() + "/data/applications/other.desktop",
                         "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                         "MimeType=application/x-shockwave-flash;\n"));
    ASSERT_TRUE(WriteAll(homes_.Mimeapps(), "[Default Applications]\napplication/vnd.adobe.flash.movie=other.desktop;\n"));
    ASSERT_TRUE(WriteAssociation(true, exe));
    EXPECT_EQ(WrProfile::GetInt("Settings", "MaintainAssoc", -1), 1);
    QString entry = ReadAll(homes_.Path() + "/data/applications/pellix-player.desktop");
    // This expects the path unquoted, so the test needs a build folder whose path has no spaces or
    // other characters that the Exec line quotes or escapes.
    EXPECT_TRUE(entry.contains("Exec=" + exe + " %f")) << entry.toStdString();
    EXPECT_TRUE(QFile::exists(homes_.Path() + "/data/icons/hicolor/256x256/apps/pellix-player.png"));
    QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (!xdgMime.isEmpty()) {
        // The child process inherits the temporary homes from the environment, so the tool reads
        // the files written here. The output is trimmed because it ends in a line break, and the
        // wait is limited to ten seconds.
        auto query = [&](const char* type) {
            QProcess process;
            process.start(xdgMime, {"query", "default", type});
            process.waitForFinished(10000);
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        };
        EXPECT_EQ(query("application/x-shockwave-flash"), "pellix-player.desktop");
        // The user's other.desktop held this type before, so the answer shows that our entry now
        // comes first in the list.
        EXPECT_EQ(query("application/vnd.adobe.flash.movie"), "pellix-player.desktop");
        // Every exit with the option on writes it again, also after another
        // program took the default in between.
        ASSERT_TRUE(WriteAll(homes_.Mimeapps(), "[Default Applications]\napplication/x-shockwave-flash=other.desktop;\n"));
        ASSERT_TRUE(WriteAssociation(true, exe));
        EXPECT_EQ(query("application/x-shockwave-flash"), "pellix-player.desktop");
        // Off: our defaults go, the other program's stays.
        ASSERT_TRUE(WriteAssociation(false, exe));
        EXPECT_EQ(query("application/x-shockwave-flash"), "other.desktop");
        // Only the absence of our entry is checked. The rewritten mimeapps.list above no longer
        // named other.desktop for this type, and that program's MimeType line does not list it
        // either.
        EXPECT_NE(query("application/vnd.adobe.flash.movie"), "pellix-player.desktop");
    } else {
        std::fprintf(stderr, "xdg-mime not installed: the query part is skipped\n");
        // Switching off happens on this path too, because the checks after the branch expect our
        // files and defaults to be gone.
        ASSERT_TRUE(WriteAssociation(false, exe));
    }
    EXPECT_FALSE(ReadAll(homes_.Mimeapps()).contains("pellix-player.desktop"));
    EXPECT_FALSE(QFile::exists(homes_.Path() + "/data/applications/pellix-player.desktop"));
    // Removing our entry must leave the neighbouring one in the same folder alone.
    EXPECT_TRUE(QFile::exists(homes_.Path() + "/data/applications/other.desktop"));
    EXPECT_EQ(WrProfile::GetInt("Settings", "MaintainAssoc", -1), 0);
    // With the option off and nothing of ours in it, the file is not touched.
    ASSERT_TRUE(WriteAll(homes_.Mimeapps(), "# the user's own\n"));
    ASSERT_TRUE(WriteAssociation(false, exe));
    EXPECT_EQ(ReadAll(homes_.Mimeapps()), "# the user's own\n");
}

TEST(MovieProperties, GroupedSizesLengthsAndLocations) {
    struct Grouped {
        int64_t value;
        const char* text;
    } grouped[] = {{0, "0"}, {999, "999"}, {1000, "1 000"}, {1234567, "1 234 567"}, {-1, "-1"},
                   {20971520, "20 971 520"}};
    // Digits are grouped in threes from the right with a space between, so 1234567 reads "1 234
    // 567" and 999 stays as it is.
    for (const Grouped& g : grouped) EXPECT_EQ(FormatGrouped(g.value), g.text) << g.value;

    struct Length {
        uint16_t frames;
        float rate;
        const char* text;
    } lengths[] = {
        {120, 12, "10 秒"},
        {7200, 12, "10 分钟 "},
        {43200, 12, "1 小时 "},
        {1, 30, "1 秒"},
        {0, 12, "1 秒"},
        {65535, 1, "18 小时 12 分钟 15 秒"},
        {90, 24.5f, "4 秒"},
        {10, 0, ""},
    };
    // The length is frames divided by rate. 65535 frames at 1 a second are 18 hours (64800 s) with
    // 735 s left, which is 12 minutes 15 seconds. Parts that are zero are left out, though the
    // space after hours or minutes stays. 90 / 24.5 is about 3.67 and gives 4; less than a second,
    // even no frames, gives 1; a rate of 0 gives an empty text.
    for (const Length& l : lengths) EXPECT_EQ(LengthText(l.frames, l.rate), l.text) << l.frames << "@" << l.rate;

    // The folder comes without a final slash, except for the root itself. A bare file name has no
    // folder to show, and the current one is not filled in.
    EXPECT_EQ(LocationText("/home/user/movies/a.swf"), "/home/user/movies");
    EXPECT_EQ(LocationText("/a.swf"), "/");
    EXPECT_EQ(LocationText("a.swf"), "");

    // Facts that nobody filled in still give texts: the rate starts at 12 and the file size at -1.
    VqMovieFacts none;
    VqMovieProperties empty = DescribeMovie(none);
    EXPECT_EQ(empty.size, "0 x 0");
    EXPECT_EQ(empty.frameRate, "12 帧/秒");
    EXPECT_EQ(empty.frameCount, "0 帧");
    EXPECT_EQ(empty.fileSize, "-1 字节");
    VqMovieFacts movie;
    movie.path = "/m/clip.swf";
    movie.width = 550;
    movie.height = 400;
    movie.frameRate = 24.5f;
    movie.frameCount = 49;
    movie.swfVersion = 6;
    VqMovieProperties texts = DescribeMovie(movie);
    EXPECT_EQ(texts.fileName, "clip.swf");
    EXPECT_EQ(texts.size, "550 x 400");
    // The rate is shown as a whole number, so 24.5 reads 24.
    EXPECT_EQ(texts.frameRate, "24 帧/秒");
    EXPECT_EQ(texts.version, "需要 Flash 6 或更高版本");
    EXPECT_EQ(texts.playback, "实验性硬件加速");
    movie.flashControl = true;
    movie.controlVersion = "1.7.0";
    // With flashControl set, the playback text gives the control's version in place of the
    // hardware text expected above.
    EXPECT_EQ(DescribeMovie(movie).playback, "Flash Player 1.7.0");
}

TEST(Association, OnlySmallRegularFilesAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.path() + "/small", large = dir.path() + "/large", fifo = dir.path() + "/fifo";
    const QString zero = dir.path() + "/zero", folder = dir.path() + "/folder";
    ASSERT_TRUE(WriteAll(small, "[Default Applications]\n"));
    ASSERT_TRUE(WriteAll(large, QString(2000, 'x')));
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so reading
    // it like a plain file would hang the test. /dev/zero, linked below, would never come to an
    // end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        QString path;
        bool ok;
        // The 23 is the length of "[Default Applications]" plus the line break. A missing file
        // counts as read and empty, while the other paths that give no bytes are failures.
        int size;
    } cases[] = {
        {small, true, 23}, {dir.path() + "/missing", true, 0}, {large, false, 0},
        {fifo, false, 0},  {zero, false, 0},                  {folder, false, 0},
    };
    for (const Case& c : cases) {
        // The old content shows that the buffer is emptied for a missing file and on failure, not
        // left as it was.
        QByteArray bytes = "old";
        QString reason;
        // The limit is 1000 bytes: the small file has 23 and the large one 2000. A reason is
        // expected exactly when the call fails.
        EXPECT_EQ(ReadSmallFile(c.path, 1000, &bytes, &reason), c.ok) << c.path.toStdString();
        EXPECT_EQ(bytes.size(), c.size) << c.path.toStdString();
        EXPECT_EQ(reason.isEmpty(), c.ok) << reason.toStdString();
    }
}

// What stands where the association is written: a FIFO or a device as
// mimeapps.list is never read (nor waited on) and stays; an applications
// folder that is a file, or a link to nowhere, gives no entry, and then no
// default that names one. Each says why.
TEST_F(SettingsTest, AssociationFilesThatCannotBeWrittenSaySo) {
    const QString exe = QCoreApplication::applicationFilePath();
    const QString mimeapps = homes_.Mimeapps();
    QDir().mkpath(QFileInfo(mimeapps).absolutePath());
    // Mode 0600 gives the user both read and write access, so the refusal has to come from the
    // kind of file and not from its permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(mimeapps).constData(), 0600), 0);
    QString failure;
    EXPECT_FALSE(WriteAssociation(true, exe, &failure));
    EXPECT_TRUE(failure.contains("mimeapps.list")) << failure.toStdString();
    // Switching off has to read the same file to take our defaults out, so it fails as well.
    EXPECT_FALSE(WriteAssociation(false, exe, &failure));
    // isFile is false for a FIFO. Writing a new file and renaming it over this path would make it
    // true.
    EXPECT_TRUE(QFileInfo(mimeapps).exists() && !QFileInfo(mimeapps).isFile()) << "the FIFO was replaced";
    ASSERT_TRUE(QFile::remove(mimeapps));
    ASSERT_TRUE(QFile::link("/dev/zero", mimeapps));
    EXPECT_FALSE(WriteAssociation(true, exe, &failure));
    // This removes the link, not the device it points to, and frees the path for the plain file
    // written in the loop.
    ASSERT_TRUE(QFile::remove(mimeapps));

    const QString applications = homes_.Path() + "/data/applications";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a dangling link" : "a file");
        // Whatever stands at the path has to go before the next obstacle is put there:
        // removeRecursively clears a real folder, and the remove after it clears the plain file
        // left by the first pass.
        QDir(applications).removeRecursively();
        QFile::remove(applications);
        if (dangling) {
            // The target does not exist, so the name is taken although there is no folder behind
            // it.
            ASSERT_TRUE(QFile::link(homes_.Path() + "/nowhere", applications));
        } else {
            ASSERT_TRUE(WriteAll(applications, "not a folder"));
        }
        ASSERT_TRUE(WriteAll(mimeapps, "[Default Applications]\ntext/plain=gedit.desktop;\n"));
        EXPECT_FALSE(WriteAssociation(true, exe, &failure));
        EXPECT_TRUE(failure.contains("applications")) << failure.toStdString();
        // The list must stay exactly as written above: when the desktop entry fails, no default is
        // set that would point at it.
        EXPECT_EQ(ReadAll(mimeapps), "[Default Applications]\ntext/plain=gedit.desktop;\n")
            << "a default for an entry that was never written";
    }
    // The last pass left the dangling link here. Once it is gone the same call succeeds, which
    // shows that the obstacle was the cause of the failures.
    QFile::remove(applications);
    EXPECT_TRUE(WriteAssociation(true, exe, &failure)) << failure.toStdString();
    EXPECT_TRUE(ReadAll(mimeapps).contains("pellix-player.desktop"));
    EXPECT_TRUE(WriteAssociation(false, exe, &failure)) << failure.toStdString();
}
