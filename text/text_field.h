// VqTextField: the text field that each placed DefineEditText gets. It
// holds the field's current text (plain or HTML), reads it into styled
// text with the definition's font, size, colour and layout, lays it out in
// its box (auto size grows the box) and keeps what drawing needs: placed
// glyphs, the background and border, the underlines. Setting the text lays
// it out again; the script side binds the definition's variable name to a
// timeline variable through SetText and Text.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/string.h"
#include "swf/types.h"
#include "text/html_text.h"
#include "text/styled_text.h"
#include "text/text_layout.h"

class VqDictionary;
class VqEditText;
class VqFace;
class VqFont;
class VqShape;

// Where fields find faces beyond the movie's embedded fonts: device fonts
// by name, and the glyphs of fonts that embed no outlines. May be null.
class VqDeviceFaces {
public:
    virtual ~VqDeviceFaces() = default;
    virtual const VqFace* Find(const char* name, int32_t length, bool bold, bool italic) = 0;
};

// How many characters all fields of one player may hold laid out together:
// one definition of a long text placed many times must not claim memory
// without end. A field that would pass the limit shows nothing.
struct VqTextBudget {
    int64_t used = 0;
    int64_t limit = 0;
};

class VqTextField : private VqFaceResolver {
public:
    // Neither is owned; both outlive the field.
    VqTextField(const VqEditText& definition, const VqDictionary* dictionary, VqDeviceFaces* devices = nullptr,
                VqTextBudget* budget = nullptr);
    ~VqTextField() override;
    VqTextField(const VqTextField&) = delete;
    VqTextField& operator=(const VqTextField&) = delete;

    // Takes the definition's initial text; false when memory runs out.
    bool Init();
    // The text as the field shows it: plain, or HTML when the definition
    // says so. False when memory runs out (the field is empty then).
    bool SetText(const char* utf8, int32_t length);
    bool SetHtmlText(const char* html, int32_t length);
    // The text last set, as it was given, and whether it was HTML.
    const VqString& Text() const { return source_; }
    bool IsHtml() const { return html_; }
    const VqString& VariableName() const;
    const VqEditText& Definition() const { return definition_; }

    // The box in the field's own twips, grown by auto size.
    const VqRect& Bounds() const { return bounds_; }
    const VqTextLayout& Layout() const { return layout_; }
    // The first line shown (1-based) and the last that can be first.
    int32_t scroll = 1;
    int32_t MaxScroll() const;
    // The border (a box the background covers but for its edge), the
    // background and the underlines; null when none.
    const VqShape* Frame() const { return frame_; }
    const VqShape* Background() const { return background_; }
    const VqShape* Underlines() const { return underlines_; }
    // Set by every change of the text; the owner clears it once redrawn.
    bool changed = true;

private:
    const VqFace* Resolve(const char* name, int32_t length, bool bold, bool italic) override;
    const VqFace* FaceOf(const VqFont* font);
    const VqFace* BaseFace();
    VqTextFormat BaseFormat();
    bool Relayout();
    // Takes the styled text's characters from the budget, giving back what
    // the field held; false (with the text emptied) past the limit.
    bool Charge();
    bool BuildShapes();

    const VqEditText& definition_;
    const VqDictionary* dictionary_;
    VqDeviceFaces* devices_;
    VqTextBudget* budget_;
    int64_t charged_ = 0;
    VqString source_;
    bool html_ = false;
    VqStyledText styled_;
    VqTArray<VqHtmlLink> links_;
    VqTextLayout layout_;
    VqRect bounds_;
    VqShape* frame_ = nullptr;
    VqShape* background_ = nullptr;
    VqShape* underlines_ = nullptr;
    // Faces made for the embedded fonts this field uses, owned.
    VqTArray<VqFace*> faces_;
    VqTArray<const VqFont*> faceFonts_;
    VqTArray<const VqFont*> fonts_;  // the dictionary's fonts, gathered once
    bool fontsGathered_ = false;
};
