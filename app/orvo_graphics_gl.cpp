// The engine window's drawing: Qt's GL context on the window, a WGLView on
// it and the OpenGL backend reading the player's scene.
#include <new>

#include "app/orvo_graphics.h"
#include "platform/gl_context_qt.h"
#include "platform/gl_view.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"

namespace {

// The scene must exist before the backend that reads it is built.
struct SceneHolder {
    explicit SceneHolder(VqPlayer& player) : scene(player) {}
    VqPlayerScene scene;
};

class WindowGLDraw : private SceneHolder, public VqGLDraw {
public:
    WindowGLDraw(VqPlayer* player, WGLView* view)
        : SceneHolder(*player), VqGLDraw(player, &scene, view) {
        // Bitmap fills and texts find their characters here.
        dictionary = &player->dictionary;
    }
};

class GLGraphics : public OrvoGraphics {
public:
    VqGLSurface* CreateSurface(QWindow* window) override { return QtCreateSurface(window); }
    void DestroySurface(VqGLSurface* surface) override { QtDestroySurface(surface); }

    WGLView* CreateView(VqGLSurface* surface) override {
        if (!surface) return nullptr;
        WGLView* view = new (std::nothrow) WGLView(surface);
        if (view && view->Create(16, true) != 0) {
            delete view;
            return nullptr;
        }
        if (view) view->ReleaseCurrent();
        return view;
    }

    VqDraw* CreateDraw(VqPlayer* player, WGLView* view) override {
        WindowGLDraw* draw = new (std::nothrow) WindowGLDraw(player, view);
        if (!draw) return nullptr;
        bool ready = view->MakeCurrent(view->Surface()) && draw->Init();
        view->ReleaseCurrent();
        if (!ready) {
            draw->TakeView();  // the caller keeps the view
            delete draw;
            return nullptr;
        }
        return draw;
    }

    QImage FrameImage(VqDraw* draw, int32_t width, int32_t height) override {
        auto* gl = static_cast<WindowGLDraw*>(draw);
        WGLView* view = gl ? gl->View() : nullptr;
        if (!view) return QImage();
        VqGLSurface* surface = view->Surface();
        const bool still = width > 0 && height > 0;
        bool drawn = true;
        if (still) {
            // The frame drawn whole at that size with the window's context,
            // the way a headless drawing of it is made.
            QtSetStillSize(surface, width, height);
            gl->RenderFrame(nullptr, -1, -1, true);
            drawn = gl->stats.drew;
        }
        QImage image;
        if (drawn && view->MakeCurrent(surface)) {
            image = ReadPresented(surface);
            view->ReleaseCurrent();
        }
        if (still) {
            QtSetStillSize(surface, 0, 0);
            // The window's retained pixels went with the change of size.
            gl->RenderFrame(nullptr, -1, -1, true);
        }
        return image;
    }

private:
    // What the surface presented last, top row first and opaque.
    static QImage ReadPresented(VqGLSurface* surface) {
        int32_t w = 0, h = 0;
        QtReadPresented(surface, nullptr, 0, &w, &h);  // learns the size
        if (w <= 0 || h <= 0) return QImage();
        QImage image(w, h, QImage::Format_RGBA8888);
        if (image.isNull() || !QtReadPresented(surface, image.bits(), size_t(image.sizeInBytes()), &w, &h))
            return QImage();
        // The stage is opaque: what blending left in the alpha channel is
        // not part of the picture.
        uchar* bytes = image.bits();
        for (qsizetype i = 3; i < image.sizeInBytes(); i += 4) bytes[i] = 255;
        return image.mirrored();  // GL gives the bottom row first
    }
};

}  // namespace

OrvoGraphics& OrvoGLGraphics() {
    static GLGraphics graphics;
    return graphics;
}
