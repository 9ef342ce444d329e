// Binds the gradient fills of a shape to the movie's gradient textures when
// the shape enters the dictionary.
#pragma once

#include "graphics/gradient.h"

class VqGradTexList;
class VqShape;
struct VqFillStyle;
struct VqGradient;

// The stops of a gradient as the texture cache keeps them (a gradient
// without stops as opaque black).
VqGradTexStops VqGradientStops(const VqGradient& gradient);

// False when a texture cannot be had; the shape then fails to load.
bool VqBindShapeGradients(VqGradTexList& list, VqShape& shape);
// Binds one gradient fill to the texture of its stops as they are now,
// letting go of the one it held; false when no texture can be had.
bool VqRebindGradient(VqGradTexList& list, VqFillStyle& fill);
