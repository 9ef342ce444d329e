// The display list as the drawing walk sees it.
#include "player/button_clip.h"
#include "player/display_list.h"
#include "player/movie_clip.h"
#include "swf/morph.h"

bool VqDisplayList::DrawEntryAt(int32_t index, VqDrawEntry& entry) const {
    const VqDListObject* object = At(index);
    if (!object) return false;
    entry = VqDrawEntry();
    entry.character = object->character;
    entry.matrix = object->matrix;
    entry.cxform = object->cxform;
    entry.clipDepth = object->clipDepth;
    if (object->character && object->character->kind == kCharMorph && object->morphShape)
        entry.morphShape = &object->morphShape->shape;
    entry.textField = object->field;
    if (object->clip) {
        entry.children = &object->clip->displayList;
        entry.instance = object->clip;
        // A button's hit state is tested, never drawn; the instance the
        // hit reports is the button clip itself (see VqDrawnFrame).
        if (object->clip->isButton) {
            const auto* button = static_cast<const VqButtonClip*>(object->clip);
            if (button->hitClip) entry.hitArea = &button->hitClip->displayList;
        }
    }
    return true;
}
