// The few message boxes the player shows, and the texts they carry.
#pragma once
#include <QString>

class QWidget;

inline const char kTextInitFailed[] = "Pellix Player 初始化失败。";
inline const char kTextCannotOpenPath[] = "无法打开影片 %1";
inline const char kTextCannotOpen[] = "无法打开影片";
inline const char kTextNoFlashControl[] =
    "系统中没有安装 Flash Player 。 Pellix Player 需要它来\n播放 Flash 动画。\n"
    "请访问 Flash Player 厂商的网站下载并安装 Flash Player 。";
inline const char kProductName[] = "Pellix Player";
inline const char kTextAssociated[] = "SWF 文件已关联到 Pellix Player";
inline const char kTextNotAssociated[] = "SWF 文件不再关联到 Pellix Player";
inline const char kTextAssociationFailed[] = "无法关联 SWF 文件: %1";

class QDialog;

// A dialog's frame has a title and a close button, no minimise or maximise
// button, and the dialog keeps the size its contents ask for.
void OrvoDialogFrame(QDialog& dialog);

// An error box with the error icon, owned by owner (none when null), with
// no title of its own.
void OrvoShowError(QWidget* owner, const QString& text);
