// Describes a loaded movie as an InfoNode tree for swfinfo.
#pragma once
#include <string>

#include "tools/info/info_tree.h"

class VqActionBlock;
class VqDictionary;
class VqMovie;
class VqSwfReader;
struct VqFrameRecord;
class VqLoadedMovie;

struct VqMatrix;
struct VqCxform;

InfoNode DescribeMatrix(const VqMatrix& matrix);
InfoNode DescribeCxform(const VqCxform& cxform);
// The records of an action block, each with its byte offset and operands.
void DescribeActions(const VqActionBlock* block, InfoNode& list);
InfoNode DescribeRecord(const VqFrameRecord& record);
InfoNode DescribeTimeline(const VqMovie& movie);
InfoNode DescribeDictionary(const VqDictionary& dictionary);
// Header, stage, rate, counts, how the tag walk ended and the background.
InfoNode DescribeMovieHead(const std::string& path, const VqSwfReader& reader, const VqLoadedMovie& movie);
// The head, then the dictionary and the frames.
InfoNode DescribeMovie(const std::string& path, const VqSwfReader& reader, const VqLoadedMovie& movie);
// What DescribeMovie describes, printed character by character and frame by
// frame, so memory stays that of the largest one of them.
void PrintMovie(InfoStream& out, const InfoNode& head, const VqLoadedMovie& movie);
