// What a load fills in: the player, or a plain holder for tools and tests.
#pragma once
#include "swf/dictionary.h"
#include "swf/movie.h"
#include "swf/types.h"

class VqLoadTarget {
public:
    virtual ~VqLoadTarget() = default;
    virtual VqDictionary& Dictionary() = 0;
    virtual void SetStage(const VqRect& stage, float frameRate) = 0;
    // Takes the root timeline; false when it cannot be attached.
    virtual bool AttachMovie(VqMovie* movie) = 0;
};

// A loaded movie without a player: dictionary, stage and root timeline.
class VqLoadedMovie : public VqLoadTarget {
public:
    VqLoadedMovie() { dictionary.Init(); }
    ~VqLoadedMovie() override {
        VqReleaseRef(root);
        dictionary.FreeAll();
    }

    VqDictionary& Dictionary() override { return dictionary; }
    void SetStage(const VqRect& s, float rate) override {
        stage = s;
        frameRate = rate;
    }
    bool AttachMovie(VqMovie* movie) override {
        movie->AddRef();
        VqReleaseRef(root);
        root = movie;
        return true;
    }

    VqDictionary dictionary;
    VqRect stage;
    float frameRate = 0;
    VqMovie* root = nullptr;
};
