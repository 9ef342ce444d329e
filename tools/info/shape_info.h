// Describes the shapes of a dictionary for swfinfo --shapes.
#pragma once
#include "tools/info/info_tree.h"

class VqDictionary;
class VqShape;

// At most this many edges of a shape are described (about 25 MB of
// description); a larger shape tells how many it left out.
constexpr int32_t kMaxDescribedEdges = 16384;
InfoNode DescribeShape(const VqShape& shape);
// Every shape of the dictionary, by id.
InfoNode DescribeShapes(const VqDictionary& dictionary);
// The same list, printed shape by shape as the "shapes" field of out.
void PrintShapes(InfoStream& out, const VqDictionary& dictionary);
