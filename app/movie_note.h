// The line the status bar adds to the play state for a movie that shows
// less than its file holds: a file cut short (how much of it was read), a
// movie of ActionScript 3, whose scripts the engine does not run, and
// video, which it does not play.
#pragma once
#include <QString>

class VqSwfReader;

inline const char kNoteTruncated[] = "文件不完整: 只读到 %1 / %2 字节";
inline const char kNoteAs3[] = "ActionScript 3 影片: 其脚本无法运行";
inline const char kNoteVideo[] = "影片中的视频无法播放";

// From a reader that has read the file (its header and body, and the walk
// when walked is set); empty when there is nothing to say.
QString OrvoMovieNote(const VqSwfReader& reader, bool walked);
