// A small scene that exercises the stencil buffer through the GL table:
// a blue background and a red rectangle that only shows where a smaller
// mask rectangle, drawn with colour writes off, lets it through.
#pragma once
#include "platform/gl.h"

// The mask covers pixels [8, 32) x [8, 24), rows counted from the bottom.
inline void DrawMaskedScene(int width, int height) {
    static const GLubyte kRed[] = {255, 0, 0, 255};
    gGL.Viewport(0, 0, width, height);
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.Ortho(0, width, 0, height, -1, 1);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    gGL.ClearColor(0, 0, 1, 1);
    gGL.ClearStencil(0);
    gGL.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gGL.Enable(GL_STENCIL_TEST);
    gGL.StencilFunc(GL_ALWAYS, 1, 0xFF);
    gGL.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    gGL.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gGL.Rectf(8, 8, 32, 24);
    gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gGL.StencilFunc(GL_EQUAL, 1, 0xFF);
    gGL.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gGL.Color4ubv(kRed);
    gGL.Rectf(0, 0, width, height);
    gGL.Disable(GL_STENCIL_TEST);
}
