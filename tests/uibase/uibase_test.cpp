// The base library under Qt's offscreen platform: the class registry, hooks
// on one window, machine-wide keys over an in-memory store, the movie
// control's host and the version it reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

#include "control/movie_control.h"
#include "uibase/class_registry.h"
#include "uibase/flash_control.h"
#include "uibase/flash_wnd.h"
#include "uibase/reg_key.h"
#include "uibase/subclass_wnd.h"

#include "tests/support/offscreen_app.h"

namespace {

QApplication& App() { return OffscreenApp(); }

// Counts constructions, so a test can tell a new object for each call from one that is shared.
struct Thing : WrUnknown {
    static int made;
    Thing() { ++made; }
};
int Thing::made = 0;

// Records each event type it sees; consumes those of one type.
class Recorder : public WrCSubclassWnd {
public:
    // The log is held by reference and shared with the other hooks and the window, so it must
    // outlive them; the order of the ids in it is the order of delivery.
    Recorder(std::vector<int>& log, int id, QEvent::Type consumed) : log_(log), id_(id), consumed_(consumed) {}

protected:
    // Returning true consumes the event; false lets it go on to the next older hook and at last to
    // the window.
    bool WindowProc(QEvent* event) override {
        // Qt sends a widget events of its own, which would upset the expected order, so only the
        // two types the test sends are logged.
        if (event->type() != QEvent::User && event->type() != QEvent::Type(QEvent::User + 1)) return false;
        // Logged before the decision, so the hook that consumes an event still appears in the log.
        log_.push_back(id_);
        return event->type() == consumed_;
    }

private:
    std::vector<int>& log_;
    int id_;
    QEvent::Type consumed_;
};

// The end of the chain: it logs 0 where the hooks log their ids, and a 0 missing from the log
// means that a hook consumed the event.
class Window : public QWidget {
public:
    explicit Window(std::vector<int>& log) : log_(log) {}
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User || event->type() == QEvent::Type(QEvent::User + 1))
            log_.push_back(0);
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        return QWidget::event(event);
    }
    int presses = 0;

private:
    std::vector<int>& log_;
};

// sendEvent delivers before it returns and does not take the event over, so the event can live on
// the stack and the log is complete afterwards.
void Send(QWidget& w, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(&w, &event);
}

void Press(QWidget& w, Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

WrRegValue Text(const char* text) {
    WrRegValue v;
    v.type = WrRegValue::kString;
    v.text = text;
    return v;
}

// The machine store holds what a test put in it, and is empty again after.
struct StoreScope {
    // Keeps only the store's address, so the store has to be declared before the scope and thus be
    // destroyed after it. The destructor clears the global pointer even when an ASSERT leaves the
    // test early.
    explicit StoreScope(WrMemoryKeyStore& store) { WrSetMachineStore(&store); }
    ~StoreScope() { WrSetMachineStore(nullptr); }
};

// Ends in a backslash because the tests append a product's key name; the Active Setup path below
// is a complete key.
const char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kActiveSetup[] =
    "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";

QString Root(const QString& path) { return QString("HKEY_LOCAL_MACHINE\\") + path; }

}  // namespace

TEST(ClassRegistry, MakesRegisteredClassesByIdentifierInAnyCase) {
    const char id[] = "{AAAAAAAA-2222-3333-4444-555555555555}";
    EXPECT_EQ(WrCreateInstance(id), nullptr);
    // An empty identifier and a missing factory are both refused, and the second refusal leaves
    // the identifier free for the real registration that follows.
    EXPECT_FALSE(WrRegisterClassObject("", [] () -> WrUnknown* { return new Thing; }));
    EXPECT_FALSE(WrRegisterClassObject(id, nullptr));
    ASSERT_TRUE(WrRegisterClassObject(id, [] () -> WrUnknown* { return new Thing; }));
    Thing::made = 0;
    WrUnknown* a = WrCreateInstance(id);
    WrUnknown* b = WrCreateInstance(id);
    ASSERT_NE(a, nullptr);
    // Two calls give two objects, and the caller owns each of them, hence the deletes.
    EXPECT_NE(a, b);
    EXPECT_EQ(Thing::made, 2);
    delete a;
    delete b;
    WrUnknown* lower = WrCreateInstance("{aaaaaaaa-2222-3333-4444-555555555555}");
    EXPECT_NE(lower, nullptr);
    delete lower;
    // The registry is shared by the whole process, so the class is taken out again, which also
    // shows that a revoked identifier makes nothing.
    WrRevokeClassObject(id);
    EXPECT_FALSE(WrIsClassRegistered(id));
    EXPECT_EQ(WrCreateInstance(id), nullptr);
}

TEST(SubclassWnd, NewestHookFirstThenOlderThenTheWindow) {
    App();
    std::vector<int> log;
    // On the heap, as are the older hook's contents, because the test destroys both partway
    // through while the newer hook lives on.
    auto* window = new Window(log);
    auto* older = new Recorder(log, 1, QEvent::Type(QEvent::User + 1));
    // No event of type None is sent, so this hook sees everything and consumes nothing.
    Recorder newer(log, 2, QEvent::None);
    older->Attach(window);
    newer.Attach(window);
    Send(*window, QEvent::User);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
    log.clear();
    Send(*window, QEvent::Type(QEvent::User + 1));  // the older one consumes it
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    // Detaching the older one keeps the newer one working.
    log.clear();
    // Deleting a hook must take it out of the window's chain; the next event would otherwise reach
    // a destroyed object.
    delete older;
    Send(*window, QEvent::User);
    EXPECT_EQ(log, (std::vector<int>{2, 0}));
    // A destroyed window leaves its hook detached.
    delete window;
    EXPECT_EQ(newer.Window(), nullptr);
}

TEST(RegKey, NormalisedPathsAndTypedValues) {
    // Three backslashes in a row become one, and the one at the end is dropped.
    EXPECT_EQ(NormalizeKeyPath("a\\\\\\b\\"), "a\\b");
    EXPECT_EQ(NormalizeKeyPath("plain"), "plain");
    EXPECT_EQ(NormalizeKeyPath("a\\b"), "a\\b");
    // The machine store is empty on this system.
    EXPECT_EQ(WrRegKey::OpenSoftwareKey("Microsoft"), nullptr);

    WrMemoryKeyStore store;
    StoreScope scope(store);
    WrRegValue number;
    number.type = WrRegValue::kNumber;
    number.number = 7;
    store.SetValue(Root("SOFTWARE\\Vendor\\Product"), "Name", Text("x"));
    store.SetValue(Root("SOFTWARE\\Vendor\\Product"), "Count", number);
    // No value was stored in this key itself; it exists because Vendor\Product lies below it. It
    // is found in lower case although it was stored with a capital.
    auto vendor = WrRegKey::OpenSoftwareKey("vendor");
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(vendor->OpenSubKey("Missing"), nullptr);
    auto product = vendor->OpenSubKey("\\\\PRODUCT\\");
    ASSERT_NE(product, nullptr);
    // The path keeps the spelling it was opened with, not the stored one, and loses the stray
    // backslashes.
    EXPECT_EQ(product->Path(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\vendor\\PRODUCT");
    QString text;
    EXPECT_TRUE(product->QueryString("name", &text));
    EXPECT_EQ(text, "x");
    EXPECT_FALSE(product->QueryString("Count", &text));  // a number is not text
    WrRegValue value;
    EXPECT_TRUE(product->QueryValue("Count", &value));
    EXPECT_EQ(value.number, 7u);
    EXPECT_FALSE(product->QueryValue("None", &value));
}

TEST(FlashVersion, ParsesTwoToFourParts) {
    // The first two parts must start with digits, or the whole text is refused. A third or fourth
    // part that cannot be read, or is absent, becomes -1 without spoiling the others, so
    // "11.2.x.5" still yields build 5.
    struct Case {
        const char* text;
        bool ok;
        int32_t major, minor, revision, build;
    } cases[] = {
        {"10.1.85.3", true, 10, 1, 85, 3},
        {"10,1,85,3", true, 10, 1, 85, 3},
        {"9.0", true, 9, 0, -1, -1},
        {"11.2.202", true, 11, 2, 202, -1},
        {"11.2.x.5", true, 11, 2, -1, 5},
        {"11.2.-4", true, 11, 2, -1, -1},
        {"12r.3", true, 12, 3, -1, -1},  // a number needs only leading digits
        {"v10.1", false, -1, -1, -1, -1},
        {"10", false, -1, -1, -1, -1},
        {"1.2.3.4.5", false, -1, -1, -1, -1},
        {"-1.2", false, -1, -1, -1, -1},
        {"10..1", false, -1, -1, -1, -1},
        {"", false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // Starting from 7 shows that all four outputs are written, with -1 on failure, and not
        // left as they were.
        int32_t v[4] = {7, 7, 7, 7};
        EXPECT_EQ(ParseVersion(c.text, &v[0], &v[1], &v[2], &v[3]), c.ok) << c.text;
        EXPECT_EQ(v[0], c.major) << c.text;
        EXPECT_EQ(v[1], c.minor) << c.text;
        EXPECT_EQ(v[2], c.revision) << c.text;
        EXPECT_EQ(v[3], c.build) << c.text;
    }
}

TEST(FlashWnd, UnregisteredControlCannotBeMadeOrHosted) {
    App();
    // Another test in this process may have registered the control, so it is revoked first to make
    // the result independent of the order of tests.
    WrRevokeClassObject(kFlashControlClassId);
    EXPECT_FALSE(IsFlashControlAvailable());
    QWidget parent;
    WrCFlashWnd host;
    EXPECT_FALSE(host.Create(&parent, QRect()));
    EXPECT_EQ(host.Window(), nullptr);
    // A host without a control still answers: not playing, and frame 0.
    EXPECT_FALSE(host.IsPlaying());
    EXPECT_EQ(host.QueryCurrentFrame(), 0);
    VqRegisterMovieControl();
    EXPECT_TRUE(IsFlashControlAvailable());
}

TEST(FlashWnd, HostsTheControlAndSwallowsItsRightButton) {
    App();
    VqRegisterMovieControl();
    QWidget parent;
    WrCFlashWnd host;
    ASSERT_TRUE(host.Create(&parent, QRect(0, 0, 40, 30)));
    QWidget* control = host.Window();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), &parent);
    EXPECT_EQ(control->geometry(), QRect(0, 0, 40, 30));
    // The parent is never shown, so isVisible would be false; isVisibleTo asks whether the control
    // would appear once the parent does.
    EXPECT_TRUE(control->isVisibleTo(&parent));
    host.DestroyWindow();
    EXPECT_EQ(host.Window(), nullptr);

    // The host's hook in front of a window and an older hook: right-button
    // presses reach neither, left ones reach both.
    std::vector<int> log;
    Window window(log);
    // Counts presses by button and consumes none, so whatever reaches this hook goes on to the
    // window.
    struct Presses : WrCSubclassWnd {
        int left = 0, right = 0;
        bool WindowProc(QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress)
                (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton ? right : left)++;
            return false;
        }
    };
    Presses older;
    // Attached before the host's hook, which makes that one the newest and the first to see each
    // press.
    older.Attach(&window);
    WrCFlashHooked hook(host);
    hook.Attach(&window);
    Press(window, Qt::RightButton);
    Press(window, Qt::LeftButton);
    EXPECT_EQ(older.right, 0);
    EXPECT_EQ(older.left, 1);
    // The single press is the left one; the right one was consumed before it got here.
    EXPECT_EQ(window.presses, 1);
}

TEST(FlashWnd, VersionFromTheMachineKeysElseFromTheControl) {
    App();
    VqRegisterMovieControl();
    QWidget parent;
    {
        // Nothing recorded: the control's own version.
        WrCFlashWnd host;
        ASSERT_TRUE(host.Create(&parent, QRect()));
        // False says that no machine key gave a version; the string is still filled, from the
        // control's own numbers.
        EXPECT_FALSE(host.DetectVersion());
        EXPECT_EQ(host.GetVersionString(), QString("%1.%2").arg(VqMovieControl::kVersionMajor)
                                               .arg(VqMovieControl::kVersionMinor));
    }
    WrMemoryKeyStore store;
    StoreScope scope(store);
    // Only Active Setup records it (as 10,1,85,3); a DisplayVersion stored
    // as a number is passed over.
    WrRegValue number;
    number.type = WrRegValue::kNumber;
    number.number = 11;
    store.SetValue(Root(QString(kUninstall) + "Adobe Flash Player ActiveX"), "DisplayVersion", number);
    store.SetValue(Root(kActiveSetup), "Version", Text("10,1,85,3"));
    {
        WrCFlashWnd host;
        ASSERT_TRUE(host.Create(&parent, QRect()));
        // The commas of the stored text come back as dots, and the separate number fields are
        // filled along with the string.
        EXPECT_EQ(host.GetVersionString(), "10.1.85.3");
        EXPECT_EQ(host.major, 10);
        EXPECT_EQ(host.build, 3);
    }
    // An uninstall entry comes first; its text decides, whatever follows.
    store.SetValue(Root(QString(kUninstall) + "ShockwaveFlash"), "DisplayVersion", Text("9.0"));
    {
        WrCFlashWnd host;
        ASSERT_TRUE(host.Create(&parent, QRect()));
        // The uninstall entry wins although 9.0 is lower than the 10,1,85,3 still in the store, so
        // the order of the keys decides and not the higher version. Parts that are absent are left
        // out of the string.
        EXPECT_EQ(host.GetVersionString(), "9.0");
    }
}
