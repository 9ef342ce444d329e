// The few message boxes the player shows, and the texts they carry.
#pragma once
#include <QString>

class QWidget;

inline const char kTextInitFailed[] = "Pellix Player 初始化失败。";
inline const char kTextCannotOpenPath[] = "无法打开影片 %1";
inline const char kTextCannotOpen[] = "无法打开影片";
inline const char kProductName[] = "Pellix Player";

// An error box with the error icon, owned by owner (none when null), with
// no title of its own.
void OrvoShowError(QWidget* owner, const QString& text);
