// What the application's tests share: one QApplication on Qt's offscreen
// platform for the whole process, and drawing that makes no GL surface or
// view and only counts the frames it is asked to draw.
#pragma once
#include <QApplication>

#include "tests/support/offscreen_app.h"

#include "app/orvo_graphics.h"
#include "platform/gl_view.h"
#include "render/draw.h"


struct OffscreenAppHolder {
    OffscreenAppHolder() { OffscreenApp(); }
};

class CountingDraw : public VqDraw {
public:
    CountingDraw(VqPlayer* player, int* frames) : VqDraw(player), frames_(frames) {}
    void RenderFrame(VqGLSurface*, int32_t x, int32_t y, bool) override {
        ++*frames_;
        lastX = x;
        lastY = y;
    }
    void DrawDisplayList(const VqDrawList&, const VqMatrix&, const VqCxform*) override {}
    bool DrawShape(const VqMatrix&, const VqCxform*, const VqShape&) override { return true; }
    int32_t lastX = -2, lastY = -2;

private:
    int* frames_;
};

class CountingGraphics : public OrvoGraphics {
public:
    VqGLSurface* CreateSurface(QWindow*) override { return nullptr; }
    void DestroySurface(VqGLSurface*) override {}
    WGLView* CreateView(VqGLSurface* surface) override {
        return failView ? nullptr : new WGLView(surface);
    }
    VqDraw* CreateDraw(VqPlayer* player, WGLView* view) override {
        if (failDraw) return nullptr;
        delete view;  // the backend owns the view from here
        return new CountingDraw(player, &frames);
    }
    int frames = 0;
    bool failView = false, failDraw = false;
};
