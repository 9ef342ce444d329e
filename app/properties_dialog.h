// VqMoviePropertiesDlg: what is known about the open movie (file, location,
// size, frame rate, frame count, the version it needs, compression, file
// size, length and the playback path in use), read when the dialog opens.
#pragma once
#include <QDialog>
#include <QString>

#include <cstdint>

class COrvoPlayerView;

// The dialog's texts, made from what the view and the file report.
struct VqMovieProperties {
    QString fileName, location, size, frameRate, frameCount, version, compression, fileSize, length,
        playback;
};

struct VqMovieFacts {
    QString path;
    int32_t width = 0, height = 0;
    float frameRate = 12.0f;
    uint16_t frameCount = 0;
    uint8_t swfVersion = 0;
    bool compressed = false;
    bool flashControl = false;
    QString controlVersion;  // the movie control's version text
};

// 1234567 as "1 234 567"; negative numbers as they are.
QString FormatGrouped(int64_t value);
// The play length of count frames at rate frames per second, in hours,
// minutes and seconds (at least one second); empty for a rate of 0.
QString LengthText(uint16_t count, float rate);
// The folder of a path without its final separator ("/" for the root).
QString LocationText(const QString& path);
// The file's length in bytes, -1 when it cannot be read.
int64_t FileLength(const QString& path);
VqMovieProperties DescribeMovie(const VqMovieFacts& facts);

class VqMoviePropertiesDlg : public QDialog {
public:
    VqMoviePropertiesDlg(const VqMovieFacts& facts, QWidget* parent);
    // The facts of the view's open movie.
    static VqMovieFacts FactsOf(COrvoPlayerView& view, const QString& path);
};
