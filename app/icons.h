// The application's icon and the toolbar's button images, drawn in code so
// that they stay sharp at every size the desktop asks for.
#pragma once
#include <QIcon>

QIcon OrvoAppIcon();
QIcon OrvoPlayIcon();
QIcon OrvoPauseIcon();
QIcon OrvoStopIcon();
