// A movie clip: the run-time instance of one timeline (the main movie, a
// placed sprite or a button's state movie). It owns a frame counter and a
// display list and brings the list up to date by applying the frame
// records of its movie.
#pragma once
#include <cstdint>

#include "core/refcount.h"
#include "core/string.h"
#include "player/display_list.h"

class VqActionBlock;
class VqObject;
class VqActionVM;
class VqAudio;
class VqChar;
class VqMovie;
class VqPlayer;
struct VqFrameRecord;
struct VqPlaceRecord;

class VqMovieClip : public VqRefCounted {
public:
    // Clips nested deeper than this are not created: a sprite that places
    // itself, directly or through others, would otherwise nest without end.
    // Authored movies stay far below it.
    static constexpr int32_t kMaxNesting = 64;

    explicit VqMovieClip(VqPlayer* player);
    ~VqMovieClip() override;

    // name may be null for an unnamed clip.
    bool Init(const VqString* name, VqMovieClip* parent, VqMovie* movie, bool loop);

    // Applies frame currentFrame, then runs every nested clip one step.
    // False only when applying a record failed.
    bool ExecuteFrame();
    // One tick of this clip: ExecuteFrame, except that a clip which stopped
    // after advancing keeps showing the frame it stopped on. It applies
    // nothing (and queues no actions again) until it plays or is moved; its
    // nested clips still run.
    bool Step();
    // The frame whose records were applied last, or -1 after a rewind.
    int32_t AppliedFrame() const { return appliedFrame_; }
    void NextFrame();
    void PrevFrame();
    void SetPlaying(bool on);
    // Applies the frames up to frame (queuing its actions when asked) and
    // plays on from there. Returns the work done (frames stepped plus records
    // applied) so that the action interpreter can bound what one run costs.
    uint32_t GotoFrame(uint32_t frame, bool queueTargetActions = true);
    void Seek(uint32_t frame);
    void Rewind();

    void ApplyDefinitions(uint32_t frame, uint32_t& work);
    bool ApplyRecord(const VqFrameRecord& record, bool runActions, bool startSound);
    // Queues a block to run on this clip.
    bool QueueActions(VqActionVM& vm, VqActionBlock* actions);
    VqMovieClip* FindChild(const char* name, int32_t length) const;

    uint16_t FrameCount() const;

    VqPlayer* player;
    VqString name;
    VqMovieClip* parent = nullptr;  // not owned
    VqMovie* movie = nullptr;       // counted reference
    uint16_t currentFrame = 0;
    VqDisplayList displayList;

private:
    int32_t appliedFrame_ = -1;

public:
    bool loop = false;
    bool playing = true;
    bool isButton = false;
    int32_t nesting = 0;  // 0 for the root, one more per enclosing clip
    VqAudio* streamSound = nullptr;  // not owned
    uint16_t streamStartFrame = 0;
    uint32_t streamStartTick = 0;
    // The clip's object in the movie's script machine, once a script met it.
    VqObject* scriptObject = nullptr;

private:
    // Applies every record of one frame; counts the records into work.
    bool ApplyFrame(uint32_t frame, bool runActions, bool startSound, bool stopAtFailure,
                    uint32_t& work);
    bool ApplyPlace(const VqPlaceRecord& record);
    bool ReplaceCharacter(VqDListObject& object, VqChar* placed, const VqPlaceRecord& record,
                          bool& morphChanged);
    bool PlaceField(VqDListObject& object);
    bool PlaceSprite(VqDListObject& object, const VqPlaceRecord& record);
    bool PlaceButton(VqDListObject& object, const VqPlaceRecord& record);
    void KeepFirstFramePlacements();
    void StartStream(VqAudio* sound);
    void StopStream();
    void StartStreamInEffect();
    void RunNestedClips();
};
