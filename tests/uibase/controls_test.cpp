// The slider's geometry and hit rules as arithmetic, the slider and the
// link label as widgets under Qt's offscreen platform, and Qt's own texts
// in Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <vector>

#include "uibase/label.h"
#include "uibase/qt_translations.h"
#include "uibase/slider.h"

#include "tests/support/offscreen_app.h"

namespace {

QApplication& App() { return OffscreenApp(); }

VqSliderGeometry Client(int32_t width, int32_t height = 22) {
    VqSliderGeometry g;
    g.right = width;
    g.bottom = height;
    return g;
}

struct Moves : CVqSliderCallback {
    void OnSliderChange(int32_t code, int32_t position, CVqSlider*) override {
        EXPECT_EQ(code, kPositionChanged);
        positions.push_back(position);
    }
    std::vector<int32_t> positions;
};

}  // namespace

TEST(SliderGeometry, ClicksMapToPositionsAcrossTheTrack) {
    // 374 pixels wide, 0 to 99: the thumb's centre runs from 7 to 367.
    const VqSliderGeometry g = Client(374);
    struct Case {
        int32_t x, position;
    } cases[] = {
        {7, 0}, {367, 99}, {187, 49},  // both ends and the middle
        {-40, 0}, {0, 0}, {6, 0},      // left of the track: the minimum
        {368, 99}, {2000, 99},         // dragged past the end: the maximum
        {8, 0}, {11, 1}, {366, 98},    // one pixel is 0.275 positions
    };
    for (const Case& c : cases) EXPECT_EQ(g.PositionAt(0, 99, c.x), c.position) << "x = " << c.x;
    EXPECT_EQ(g.ThumbX(0, 99, 0), 7);
    EXPECT_EQ(g.ThumbX(0, 99, 99), 367);
    EXPECT_EQ(g.Thumb(0, 99, 0), QRect(1, 4, 12, 14));  // centred on the track
    EXPECT_EQ(g.Track(), QRect(6, 8, 363, 7));  // 6 to 369, (22 - 6) / 2 down
    // An empty range keeps the thumb at the start; a range of 65,535
    // frames over a wide slider does not overflow.
    EXPECT_EQ(g.ThumbX(5, 5, 5), 7);
    EXPECT_EQ(g.PositionAt(5, 5, 300), 5);
    const VqSliderGeometry wide = Client(4000);
    EXPECT_EQ(wide.PositionAt(0, 65534, 3993), 65534);
    EXPECT_EQ(wide.ThumbX(0, 65534, 65534), 3993);
    // Too narrow to choose: the minimum, never a division by zero.
    EXPECT_EQ(Client(14).PositionAt(0, 99, 7), 0);
    EXPECT_EQ(Client(3).PositionAt(0, 99, 7), 0);
}

TEST(SliderGeometry, PageStepIsATenthOfTheRange) {
    struct Case {
        int32_t minimum, maximum, page;
    } cases[] = {{0, 0, 1}, {0, 5, 1}, {0, 99, 10}, {0, 100, 10}, {0, 101, 11}, {0, 65534, 6554}};
    for (const Case& c : cases)
        EXPECT_EQ(VqSliderGeometry::PageStep(c.minimum, c.maximum), c.page) << c.maximum;
}

struct AppHolder {
    AppHolder() { App(); }
};

class SliderWidget : public ::testing::Test, private AppHolder {
protected:
    SliderWidget() {
        slider.resize(374, 22);
        slider.SetRange(0, 99, false);
        slider.SetCallback(&moves);
        slider.show();
    }
    void Click(int x) { QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 11)); }
    CVqSlider slider;
    Moves moves;
};

TEST_F(SliderWidget, ClicksAndDragsReportEachNewPositionOnce) {
    Click(187);
    Click(187);  // the same position again: nothing to report
    Click(367);
    Click(7);
    EXPECT_EQ(moves.positions, (std::vector<int32_t>{49, 99, 0}));
    moves.positions.clear();
    // A drag that leaves the slider to the right sends the maximum once.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(100, 11));
    EXPECT_TRUE(slider.Dragging());
    for (int x : {200, 400, 600, 900}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 11), slider.mapToGlobal(QPointF(x, 11)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(900, 11));
    EXPECT_FALSE(slider.Dragging());
    EXPECT_EQ(moves.positions, (std::vector<int32_t>{25, 53, 99}));
    EXPECT_EQ(slider.Pos(), 99);
}

TEST_F(SliderWidget, KeysStepPageAndJumpToTheEnds) {
    slider.setFocus();
    slider.SetPos(50);
    struct Case {
        Qt::Key key;
        int32_t position;
    } cases[] = {
        {Qt::Key_Right, 51}, {Qt::Key_Left, 50}, {Qt::Key_PageDown, 60}, {Qt::Key_PageUp, 50},
        {Qt::Key_End, 99},   {Qt::Key_Right, 99}, {Qt::Key_PageDown, 99}, {Qt::Key_Home, 0},
        {Qt::Key_Left, 0},   {Qt::Key_PageUp, 0},
    };
    for (const Case& c : cases) {
        QTest::keyClick(&slider, c.key);
        EXPECT_EQ(slider.Pos(), c.position) << "after key " << c.key;
    }
    // Keys at an end change nothing and report nothing.
    EXPECT_EQ(moves.positions, (std::vector<int32_t>{51, 50, 60, 50, 99, 0}));
}

TEST_F(SliderWidget, DisabledIgnoresTheUserAndSettersKeepTheRange) {
    slider.setEnabled(false);
    Click(300);
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_TRUE(moves.positions.empty());
    EXPECT_EQ(slider.Pos(), 0);
    // A disabled slider draws a flat track: no thumb, no white.
    QImage picture = slider.grab().toImage();
    EXPECT_EQ(picture.pixelColor(slider.Geometry().ThumbX(0, 99, 0), 11), picture.pixelColor(100, 11));
    EXPECT_NE(picture.pixelColor(100, 11), QColor(Qt::white));
    slider.setEnabled(true);
    picture = slider.grab().toImage();
    EXPECT_EQ(picture.pixelColor(200, 11), QColor(Qt::white)) << "the track ahead of the thumb";
    // Programmatic moves clamp and report nothing.
    slider.SetPos(500);
    EXPECT_EQ(slider.Pos(), 99);
    slider.SetPos(-3);
    EXPECT_EQ(slider.Pos(), 0);
    EXPECT_TRUE(moves.positions.empty());
    // Refused ranges leave the slider as it was; a smaller range pulls the
    // thumb back onto the track.
    slider.SetPos(80);
    slider.SetMinimum(120, false);
    slider.SetMaximum(-1, false);
    slider.SetRange(10, 5, false);
    EXPECT_EQ(slider.Minimum(), 0);
    EXPECT_EQ(slider.Maximum(), 99);
    slider.SetRange(0, 9, false);
    EXPECT_EQ(slider.Pos(), 9);
    slider.SetRange(200, 300, false);
    EXPECT_EQ(slider.Minimum(), 200);
    EXPECT_EQ(slider.Maximum(), 300);
    EXPECT_EQ(slider.Pos(), 200);
}

namespace {

struct RecordingLabel : CVqLabel {
    using CVqLabel::CVqLabel;
    void OpenLink(const QString& address) override { opened.push_back(address); }
    std::vector<QString> opened;
};

void SendMove(QWidget& widget, QPoint at, Qt::MouseButtons held) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton, held,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

}  // namespace

TEST(LinkLabel, OpensOnlyWhenReleasedInside) {
    App();
    RecordingLabel label("https://www.tarvune.example/");
    label.resize(200, 20);
    label.show();
    label.SetLink(true, QString());
    EXPECT_EQ(label.TextColour(), CVqLabel::kLinkColour);
    EXPECT_TRUE(label.Underlined());
    label.SetUnderline(false);  // as the About dialog shows it at first
    // Hovering turns it red.
    SendMove(label, QPoint(10, 10), Qt::NoButton);
    EXPECT_TRUE(label.Hovering());
    EXPECT_EQ(label.TextColour(), CVqLabel::kHoverColour);
    // Pressed and dragged outside: underlined while outside, and letting
    // go there opens nothing.
    QTest::mousePress(&label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(label.Underlined());
    SendMove(label, QPoint(300, 10), Qt::LeftButton);
    EXPECT_TRUE(label.Underlined());
    SendMove(label, QPoint(20, 10), Qt::LeftButton);
    EXPECT_FALSE(label.Underlined());
    SendMove(label, QPoint(300, 10), Qt::LeftButton);
    QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    EXPECT_TRUE(label.opened.empty());
    EXPECT_TRUE(label.Underlined()) << "a clicked link stays underlined";
    EXPECT_EQ(label.TextColour(), CVqLabel::kLinkColour);
    // Released inside: the label's own text, as no address was given.
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(label.opened.size(), 1u);
    EXPECT_EQ(label.opened[0], "https://www.tarvune.example/");
    label.SetLink(true, "https://flash.example/");
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(label.opened.size(), 2u);
    EXPECT_EQ(label.opened[1], "https://flash.example/");
    // A plain label is window text and opens nothing.
    label.SetLink(false, QString());
    EXPECT_NE(label.TextColour(), CVqLabel::kLinkColour);
    EXPECT_FALSE(label.Underlined());
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(label.opened.size(), 2u);
}

TEST(QtTranslations, StandardButtonsSpeakChinese) {
    App();
    if (!WrLoadQtTranslations()) GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) are not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "查找范围：");
    EXPECT_TRUE(WrLoadQtTranslations()) << "a second call keeps the first";
}
