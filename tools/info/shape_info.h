// Describes the shapes of a dictionary for swfinfo --shapes.
#pragma once
#include "tools/info/info_tree.h"

class VqDictionary;
class VqShape;

InfoNode DescribeShape(const VqShape& shape);
// Every shape of the dictionary, by id.
InfoNode DescribeShapes(const VqDictionary& dictionary);
