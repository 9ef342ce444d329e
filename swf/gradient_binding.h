// Binds the gradient fills of a shape to the movie's gradient textures when
// the shape enters the dictionary.
#pragma once

#include "graphics/gradient.h"

class VqGradTexList;
class VqShape;
struct VqGradient;

// The stops of a gradient as the texture cache keeps them.
VqGradTexStops VqGradientStops(const VqGradient& gradient);

// False when a texture cannot be had; the shape then fails to load.
bool VqBindShapeGradients(VqGradTexList& list, VqShape& shape);
