// VqDraw: the drawing interface the player drives once per frame. The base
// keeps the per-frame state and does the part of the display-list walk that
// needs no graphics library (transform concatenation, culling, dispatch by
// character kind, the button hit pass); a backend does the drawing.
#pragma once
#include <cstdint>

#include "core/clock.h"
#include "render/draw_list.h"
#include "render/draw_math.h"
#include "swf/types.h"

struct VqGLSurface;
class VqPlayer;
class VqDictionary;
class VqShape;
class VqText;
class VqTextField;
class VqDrawScene;
class VqFace;
class VqFont;

enum VqViewMode : int32_t {
    kViewStandard = 0,
    kViewCut3D = 1,
    kViewPlane3D = 2,
    kViewCube3D = 3,
};

class VqDraw {
public:
    explicit VqDraw(VqPlayer* player, VqDrawScene* scene = nullptr) : player(player), textScene(scene) {}
    VqDraw(const VqDraw&) = delete;
    VqDraw& operator=(const VqDraw&) = delete;
    virtual ~VqDraw() = default;

    virtual bool Init() { return true; }
    virtual void ReleaseView() {}
    virtual void DeleteTextures() {}
    // Draws the player's root display list and presents it. surface may be
    // null: the backend then uses its own window's.
    virtual void RenderFrame(VqGLSurface* surface, int32_t mouseX, int32_t mouseY, bool forceFull) = 0;
    // Every entry of a list in depth order, with masks.
    virtual void DrawDisplayList(const VqDrawList& list, const VqMatrix& matrix, const VqCxform* cxform) = 0;
    // Fills and strokes one shape; false when memory ran out.
    virtual bool DrawShape(const VqMatrix& matrix, const VqCxform* cxform, const VqShape& shape) = 0;

    // One display-list entry under the incoming transforms. False only when
    // a morph entry has no current shape or a glyph of a text failed.
    bool DrawObject(const VqDrawEntry& entry, const VqMatrix& matrix, const VqCxform* cxform);
    // Static text glyph by glyph, with the fonts of dictionary; false when a
    // glyph failed to draw.
    bool DrawText(const VqMatrix& matrix, const VqCxform* cxform, const VqText& text);
    // A text field: its background and border, the glyphs of the lines it
    // shows from its scroll position, its underlines; false when a shape
    // failed to draw.
    bool DrawTextField(const VqMatrix& matrix, const VqCxform* cxform, const VqTextField& field);
    // Whether a box in window pixels lies outside the clip rectangle. A box
    // that touches its right or bottom edge is outside, one that touches the
    // left or top edge is inside.
    bool Culled(const VqDrawBox& box) const;
    // The mouse and viewport bookkeeping at the start of a frame.
    void BeginFrame(int32_t mouseX, int32_t mouseY, int32_t width, int32_t height);

    // A view mode, turning by itself in 3D, drawn whole next frame.
    void SetViewMode(int32_t mode);
    // The 3D camera's drags, in fractions of the window's width and height:
    // turning, or zooming with zoom set (the vertical motion counts). The
    // automatic motion stops while a drag lasts and for good after it.
    void BeginDrag(float x, float y, bool zoom, uint32_t now);
    void Drag(float x, float y);
    void EndDrag(uint32_t now);

    VqPlayer* player;  // not owned
    // Where static text finds its fonts when it is drawn; not owned. Texts
    // draw nothing while it is null.
    const VqDictionary* dictionary = nullptr;
    // Where static text finds device fonts; not owned, may be null.
    VqDrawScene* textScene;
    int32_t stageWidth = 0, stageHeight = 0;  // twips
    float viewportWidth = 10, viewportHeight = 10;
    bool drawingText = false;
    bool drawingMask = false;
    bool hitTestMode = false;
    bool mouseInside = false;
    int32_t mouseX = -1, mouseY = -1;
    float mouseXf = -1, mouseYf = -1;
    const void* hitTestButton = nullptr;
    const void* hitResult = nullptr;
    bool fullRedraw = true;
    float clipXMin = 0, clipYMin = 0, clipXMax = 10, clipYMax = 10;
    bool outline = false;
    bool blackAndWhite = false;
    int32_t viewMode = kViewStandard;
    bool in3D = false;
    bool countingPass = false;
    int32_t layerCount = 0;
    int32_t layerCounter = 0;
    // The 3D views' camera. Its time comes from clock (the system's when
    // null), so that a frame at a given time can be drawn again.
    VqClock* clock = nullptr;
    uint32_t Now() const { return clock ? clock->TickCount() : VqSystemClock().TickCount(); }
    uint32_t clockStart3D = 0, frozenTime3D = 0;
    float dragStartX = 0, dragStartY = 0;
    float dragYaw = 0, dragPitch = 0, zoom1 = 1;
    float currentDragYaw = 0, currentDragPitch = 0, zoom2 = 1;
    bool autoRotate = true;
    float autoYaw = 0, autoPitch = 0, zoom3 = 1;
    bool dragZooms = false;
    bool dragging3D = false;
    bool clock3DStarted = false;

private:
    const VqFace* DeviceFaceOf(const VqFont* font);
    static const VqShape* DeviceGlyph(const VqFace& face, const VqFont& font, uint32_t index);
    bool DrawShapeCulled(const VqShape* shape, const VqMatrix& matrix, const VqCxform* cxform);
    void HitPass(const VqDrawEntry& entry, const VqMatrix& matrix, const VqCxform* cxform);
};
