#include "app/movie_note.h"

#include <QStringList>

#include "app/properties_dialog.h"
#include "swf/features.h"
#include "swf/reader.h"

QString OrvoMovieNote(const VqSwfReader& reader, bool walked) {
    QStringList notes;
    // The header claims the file's length: fewer bytes came (a download cut
    // short), or a tag ran past those that came.
    const bool cut = reader.Size() < reader.FileLength() || (walked && reader.WalkEnd() == VqWalkEnd::Truncated);
    if (cut) {
        notes << QString(kNoteTruncated)
                     .arg(FormatGrouped(int64_t(reader.Size())), FormatGrouped(int64_t(reader.FileLength())));
    }
    const VqMovieFeatures features = VqScanMovieFeatures(reader.Body(), reader.Size());
    if (features.As3()) notes << kNoteAs3;
    if (features.video) notes << kNoteVideo;
    return notes.join("; ");
}
