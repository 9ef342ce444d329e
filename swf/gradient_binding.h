// Binds the gradient fills of a shape to the movie's gradient textures when
// the shape enters the dictionary.
#pragma once

class VqGradTexList;
class VqShape;

// False when a texture cannot be had; the shape then fails to load.
bool VqBindShapeGradients(VqGradTexList& list, VqShape& shape);
