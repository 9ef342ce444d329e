// The player as the drawing backend sees it: its root display list, stage,
// background colour and the changed area its display lists collect.
#pragma once

#include "render/draw_scene.h"

class VqPlayer;

class VqPlayerScene : public VqDrawScene {
public:
    explicit VqPlayerScene(VqPlayer& player) : player_(player) {}

    const VqDrawList* RootList() const override;
    VqRect Stage() const override;
    VqColor Background() const override;
    VqDrawBox TakeChangedArea() override;
    bool HighQuality() const override;
    VqDeviceFaces* DeviceFaces() override;

private:
    VqPlayer& player_;
};
