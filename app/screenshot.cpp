/*
 * Saves a picture as a PNG under a free name in the user's pictures folder. OrvoSaveScreenshot
 * makes sure the folder exists, has OrvoScreenshotPath pick the name, then writes the file. An
 * empty result means failure, and only then is *failed set.
 */
#include "app/screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr int kMaxSameName = 1000;

int32_t StageSide(int32_t minTwips, int32_t maxTwips) {
    // Widened to 64 bits because the difference of two 32-bit edges can overflow. There are 20
    // twips to a pixel, and adding 10 rounds: 11010 twips give 551. An empty or reversed stage
    // ends up as 1.
    const int64_t twips = int64_t(maxTwips) - minTwips;
    return int32_t(std::clamp<int64_t>((twips + 10) / 20, 1, 8192));
}

}  // namespace

QSize OrvoStagePixels(const VqRect& stage) {
    return QSize(StageSide(stage.xMin, stage.xMax), StageSide(stage.yMin, stage.yMax));
}

QString OrvoScreenshotPath(const QString& dir, const QString& moviePath, uint32_t frame, QSize windowSize) {
    // Only the last suffix is dropped: "a.b.swf" gives "a.b".
    QString name = QFileInfo(moviePath).completeBaseName();
    if (name.isEmpty()) name = "movie";
    QString stem = QString("%1-frame%2").arg(name).arg(frame);
    if (!windowSize.isEmpty()) stem += QString("-%1x%2").arg(windowSize.width()).arg(windowSize.height());
    const QDir folder(dir);
    for (int n = 1; n <= kMaxSameName; ++n) {
        const QString file = n == 1 ? stem + ".png" : QString("%1-%2.png").arg(stem).arg(n);
        const QString path = folder.filePath(file);
        if (!QFileInfo::exists(path)) return path;
    }
    return QString();
}

QString OrvoPicturesFolder() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }

QString OrvoSaveScreenshot(const QImage& image, const QString& moviePath, uint32_t frame, bool windowSize,
                           QString* failed) {
    const QString dir = OrvoPicturesFolder();
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        *failed = dir;
        return QString();
    }
    // A default QSize is empty, which leaves the size out of the name.
    const QString path = OrvoScreenshotPath(dir, moviePath, frame, windowSize ? image.size() : QSize());
    if (path.isEmpty()) {
        *failed = dir;
        return QString();
    }
    // Written whole or not at all: a full disk leaves no broken picture.
    QSaveFile file(path);
    // The order matters: commit puts the file in place only after opening and encoding have
    // succeeded.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        *failed = path;
        return QString();
    }
    return path;
}
