// Screenshots of the frame shown: where they go (the user's pictures
// folder), what they are called (after the movie and the frame) and how
// they are written.
#pragma once
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

#include "swf/types.h"

inline const char kTextScreenshotSaved[] = "截图已保存到 %1";
inline const char kTextScreenshotFailed[] = "无法保存截图 %1";
inline const char kTextNoScreenshot[] = "无法截图";

// The stage in whole pixels, as a headless drawing of the movie sizes it:
// rounded, from 1 to 8192 on each side.
QSize OrvoStagePixels(const VqRect& stage);

// The file in dir for a screenshot of frame of the movie at moviePath:
// "<name>-frame<N>.png", with "-<W>x<H>" after the frame for a picture of
// the window's size (when windowSize is not empty), and "-2", "-3" and so
// on after that when the name is taken. Empty when a thousand are.
QString OrvoScreenshotPath(const QString& dir, const QString& moviePath, uint32_t frame, QSize windowSize);

// The user's pictures folder (XDG_PICTURES_DIR, else ~/Pictures).
QString OrvoPicturesFolder();

// Writes image as a PNG into the pictures folder, which is made when it is
// missing. The path written, or empty with failed naming the folder or the
// file that could not be written.
QString OrvoSaveScreenshot(const QImage& image, const QString& moviePath, uint32_t frame, bool windowSize,
                           QString* failed);
