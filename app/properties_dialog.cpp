/*
 * Turns facts about a movie into display strings and lays them out as rows of selectable text.
 * FactsOf copies values out of the player view, DescribeMovie formats them without touching a
 * widget, and the constructor places the results. The file on disk is asked only for its length,
 * during formatting; the rest comes from the facts passed in. The texts are made once, so an open
 * dialog does not follow later changes of the movie.
 */
#include "app/properties_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/messages.h"
#include "app/player_view.h"

namespace {

QFrame* EtchedLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A read-only, borderless field that can be selected and copied.
QLineEdit* Field(const QString& name, const QString& text, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFrame(false);
    // Setting text leaves the cursor at its end, which would scroll a long path to its tail;
    // position 0 shows the start.
    field->setCursorPosition(0);
    field->setStyleSheet("QLineEdit { background: transparent; }");
    // A long path or name scrolls inside the field; the tooltip shows it
    // whole.
    field->setToolTip(text);
    return field;
}

}  // namespace

QString FormatGrouped(int64_t value) {
    QString digits = QString::number(value);
    // The minus sign would count as a digit below: -123456 would become "- 123 456".
    if (value < 0) return digits;
    // Goes from right to left, so an inserted space never shifts the places still to be filled.
    // 1234567 has 7 digits: spaces go in at 4, then at 1. Stopping above 0 keeps 123 free of a
    // leading space.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ' ');
    return digits;
}

QString LengthText(uint16_t count, float rate) {
    // Written as a negation so that NaN, which fails every comparison, is turned away as well.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return QString();
    // Adding a half before the cast rounds to the nearest second: 100 frames at 12 give 8.33 +
    // 0.5, cut to 8.
    double seconds = double(count) / double(rate) + 0.5;
    int64_t s = int64_t(seconds);
    if (s == 0) s = 1;
    QString text;
    // Parts that are zero are left out. 44700 frames at 12 are 3725 seconds: 1 hour, 2 minutes and
    // 5 seconds.
    if (s / 3600 > 0) text += QString("%1 小时").arg(s / 3600) + ' ';
    if ((s % 3600) / 60 > 0) text += QString("%1 分钟").arg((s % 3600) / 60) + ' ';
    if (s % 60 > 0) text += QString("%1 秒").arg(s % 60);
    return text;
}

QString LocationText(const QString& path) {
    if (path.isEmpty()) return QString();
    int slash = int(path.lastIndexOf('/'));
    if (slash < 0) return QString();
    // For "/a.swf" the text before the slash is empty, so the root is named explicitly.
    if (slash == 0) return "/";
    return path.left(slash);
}

int64_t FileLength(const QString& path) {
    QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) return -1;
    return info.size();
}

VqMovieProperties DescribeMovie(const VqMovieFacts& facts) {
    VqMovieProperties texts;
    texts.fileName = QFileInfo(facts.path).fileName();
    texts.location = LocationText(facts.path);
    texts.size = QString("%1 x %2").arg(facts.width).arg(facts.height);
    // The cast drops the fraction, so 29.97 reads 29; the length below is still worked out from
    // the full rate.
    texts.frameRate = QString("%1 帧/秒").arg(int32_t(facts.frameRate));
    texts.frameCount = QString("%1 帧").arg(facts.frameCount);
    texts.version = QString("需要 Flash %1 或更高版本").arg(facts.swfVersion);
    texts.compression = facts.compressed ? "已压缩 (CWS)" : "未压缩 (FWS)";
    texts.fileSize = FormatGrouped(FileLength(facts.path)) + " 字节";
    texts.length = LengthText(facts.frameCount, facts.frameRate);
    texts.playback = facts.flashControl ? "Flash Player " + facts.controlVersion : QString("实验性硬件加速");
    return texts;
}

VqMovieFacts VqMoviePropertiesDlg::FactsOf(COrvoPlayerView& view, const QString& path) {
    VqMovieFacts facts;
    facts.path = path;
    view.GetMovieSize(&facts.width, &facts.height);
    facts.frameRate = view.GetFrameRate();
    facts.frameCount = view.GetFrameCount();
    facts.swfVersion = view.GetSwfVersion();
    facts.compressed = view.IsCompressed();
    facts.flashControl = view.UseFlashControl();
    // The control is asked for its version only when it plays the movie; otherwise the text stays
    // empty.
    facts.controlVersion = facts.flashControl ? view.Flash().GetVersionString() : QString();
    return facts;
}

VqMoviePropertiesDlg::VqMoviePropertiesDlg(const VqMovieFacts& facts, QWidget* parent) : QDialog(parent) {
    setWindowTitle("影片属性");
    setObjectName("MovieProperties");
    VqMovieProperties texts = DescribeMovie(facts);

    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    head->addWidget(icon);
    head->addWidget(Field("fileName", texts.fileName, this), 1);
    layout->addLayout(head);
    layout->addWidget(EtchedLine(this));

    // The name becomes the field's object name, by which a row can be found whatever its label
    // says.
    struct Row {
        const char* label;
        const char* name;
        QString text;
    };
    // Groups of rows, each group under an etched line.
    const QList<QList<Row>> groups = {
        {{"尺寸:", "size", texts.size}, {"帧速:", "frameRate", texts.frameRate},
         {"帧数:", "frameCount", texts.frameCount}, {"版本:", "version", texts.version},
         {"压缩:", "compression", texts.compression}},
        {{"大小:", "fileSize", texts.fileSize}, {"长度:", "length", texts.length}},
        {{"位置:", "location", texts.location}},
        {{"播放:", "playback", texts.playback}},
    };
    for (int g = 0; g < groups.size(); ++g) {
        // Each group has its own grid, so label widths line up within a group, not across groups.
        // The grid has no parent until addLayout hands it to the dialog's layout.
        auto* grid = new QGridLayout;
        for (int r = 0; r < groups[g].size(); ++r) {
            grid->addWidget(new QLabel(groups[g][r].label, this), r, 0);
            grid->addWidget(Field(groups[g][r].name, groups[g][r].text, this), r, 1);
        }
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        if (g + 1 < groups.size()) layout->addWidget(EtchedLine(this));
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton("关闭(&C)", QDialogButtonBox::AcceptRole);
    close->setObjectName("close");
    close->setDefault(true);
    // The button has the accept role, so a click raises accepted, not rejected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    OrvoDialogFrame(*this);
}
