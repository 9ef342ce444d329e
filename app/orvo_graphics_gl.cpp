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
};

}  // namespace

OrvoGraphics& OrvoGLGraphics() {
    static GLGraphics graphics;
    return graphics;
}
