// Heavy movies the speed figures are measured on, beside those of
// bench_scenes.h, on the same 800 by 600 stage: one shape of very many
// self-crossing edges, and hundreds of moving nested sprites with gradient
// fills.
#pragma once
#include "tests/support/shape_writer.h"
#include "tests/support/swf_writer.h"

// Random closed paths of 20 edges (a third of them curves) within 15
// pixels of their first point, with two fills, crossing each other all
// over the stage: a tangle whose fill sides no walk can make agree.
SwfShape TangleShape(int edges);
// Octagons in the cells of a square grid (400 twips a cell, as many as it
// takes), each drawn one way round or the other at random with its fill on
// the same side: paths drawn without regard to which side a fill lies on,
// whose sides the fill-side fix-up can make agree. Or all drawn one way,
// whose sides agree.
SwfShape ScatteredOctagons(int octagons, bool eitherWay = true);
// One shape of TangleShape's paths.
Bytes BigShapeMovie(int edges);
// sprites sprites that move every frame, each holding a turning sprite of
// a radial-gradient circle, a linear-gradient square and a solid triangle,
// at 30 frames a second.
Bytes MovingSpritesMovie(int sprites, int frames);
// `count` rectangles filled with a 32 by 32 translucent picture, each
// placed with a colour transform (a fade and an add) when `transformed`.
Bytes TransformedBitmapsMovie(int count, bool transformed);
