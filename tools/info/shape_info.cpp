/*
 * Turns the shapes of a dictionary into InfoNode trees holding their bounds, style arrays and
 * edges. An edge names its styles by their position in the style lists printed above it instead of
 * repeating them, so those lists must keep the order and the empty entries of the shape's own
 * arrays. DescribeShapes gathers all shapes in one tree, while PrintShapes hands them to the
 * stream one by one; both walk the slots in id order through ShapeAt.
 */
#include "tools/info/shape_info.h"

#include "swf/dictionary.h"
#include "swf/shape.h"
#include "tools/info/movie_info.h"

namespace {

InfoNode Color(const VqColor& c) {
    InfoNode n;
    n.Set("r", int32_t(c.red));
    n.Set("g", int32_t(c.green));
    n.Set("b", int32_t(c.blue));
    n.Set("a", int32_t(c.alpha));
    return n;
}

const char* FillTypeName(uint8_t type) {
    switch (type) {
        case kFillSolid: return "solid";
        case kFillLinearGradient: return "linear gradient";
        case kFillRadialGradient: return "radial gradient";
        case kFillRepeatingBitmap: return "repeating bitmap";
        case kFillClippedBitmap: return "clipped bitmap";
        default: return "unknown";
    }
}

// The type decides which fields are read: a color, a gradient with its stops, or a bitmap id.
// Fields that do not belong to the type are not shown.
InfoNode Fill(const VqFillStyle& f) {
    InfoNode n;
    n.Set("type", FillTypeName(f.type));
    if (f.type == kFillSolid) {
        n.Set("color", Color(f.color));
    } else if (f.type == kFillLinearGradient || f.type == kFillRadialGradient) {
        n.Set("matrix", DescribeMatrix(f.matrix));
        n.Set("opaque", f.gradient.opaque != 0);
        InfoNode& stops = n.List("stops");
        for (int i = 0; i < f.gradient.count; ++i) {
            InfoNode s;
            s.Set("ratio", int32_t(f.gradient.ratios[i]));
            s.Set("color", Color(f.gradient.colors[i]));
            stops.Push(std::move(s));
        }
    } else {
        // Both bitmap kinds end here, and so does a type that FillTypeName calls unknown.
        n.Set("bitmap", int32_t(f.bitmapId));
        n.Set("matrix", DescribeMatrix(f.matrix));
    }
    return n;
}

// A style pointer as "array.index" (both from 1), or null for none.
template <typename Array, typename Style>
InfoNode StyleRef(const VqTArray<Array*>& arrays, const Style* style) {
    // An edge holds a plain pointer into one of the shape's style arrays, so the array is found by
    // testing which address range contains it.
    if (!style) return InfoNode::Null();
    for (int32_t a = 0; a < arrays.Count(); ++a) {
        const Array* arr = arrays[a];
        if (arr->count > 0 && style >= arr->styles && style < arr->styles + arr->count) {
            // With a single array the array number would say nothing, so the result is a plain
            // integer. The third style of an only array gives 3; the third style of the second of
            // several gives the string "2.3".
            if (arrays.Count() == 1) return InfoNode::Int(style - arr->styles + 1);
            return InfoNode::Str(std::to_string(a + 1) + "." + std::to_string(style - arr->styles + 1));
        }
    }
    // The pointer lies in none of the arrays; the mark keeps this apart from null, which means no
    // style.
    return InfoNode::Str("?");
}

InfoNode Edge(const VqShape& shape, const VqShapeEdge& e) {
    InfoNode n;
    n.Set("kind", e.straight ? "straight" : "curve");
    InfoNode& from = n.List("from");
    from.Push(InfoNode::Int(e.x0));
    from.Push(InfoNode::Int(e.y0));
    // Only a curve has a control point; a straight edge goes without the field.
    if (!e.straight) {
        InfoNode& control = n.List("control");
        control.Push(InfoNode::Int(e.cx));
        control.Push(InfoNode::Int(e.cy));
    }
    InfoNode& to = n.List("to");
    to.Push(InfoNode::Int(e.x1));
    to.Push(InfoNode::Int(e.y1));
    n.Set("fill0", StyleRef(shape.fillStyles, e.fill0));
    n.Set("fill1", StyleRef(shape.fillStyles, e.fill1));
    n.Set("line", StyleRef(shape.lineStyles, e.line));
    return n;
}

}  // namespace

InfoNode DescribeShape(const VqShape& shape) {
    InfoNode n;
    n.Set("id", int32_t(shape.id));
    InfoNode& b = n.Object("bounds");
    b.Set("xMin", shape.bounds.xMin);
    b.Set("xMax", shape.bounds.xMax);
    b.Set("yMin", shape.bounds.yMin);
    b.Set("yMax", shape.bounds.yMax);
    InfoNode& fills = n.List("fill styles");
    // One inner list per array, an empty one included, so that the array number in "2.3" also
    // counts the entries here.
    for (const VqFillStyleArray* arr : shape.fillStyles) {
        InfoNode& list = fills.Push(InfoNode::Array());
        for (int32_t i = 0; i < arr->count; ++i) list.Push(Fill(arr->styles[i]));
    }
    InfoNode& lines = n.List("line styles");
    for (const VqLineStyleArray* arr : shape.lineStyles) {
        InfoNode& list = lines.Push(InfoNode::Array());
        for (int32_t i = 0; i < arr->count; ++i) {
            InfoNode l;
            l.Set("width", arr->styles[i].width);
            l.Set("color", Color(arr->styles[i].color));
            list.Push(std::move(l));
        }
    }
    n.Set("edge count", shape.EdgeCount());
    InfoNode& groups = n.List("edge groups");
    InfoNode* group = nullptr;
    int32_t described = 0;
    const VqShapeEdge* e = shape.EdgeHead();
    for (; e && described < kMaxDescribedEdges; e = e->next, ++described) {
        // The first edge opens a group even when it is not marked as a start, so group is set
        // before it is used. Marks on the first and fourth of five edges give groups of three and
        // two.
        if (!group || e->groupStart) group = &groups.Push(InfoNode::Array());
        group->Push(Edge(shape, *e));
    }
    // An edge is left over only when the cap ended the loop. A shape of exactly 16384 edges gets
    // no such field; one of 16390 reports 6.
    if (e) n.Set("edges not described", shape.EdgeCount() - described);
    return n;
}

namespace {

// Null for an empty slot and for a character of another kind; the test of kind is what makes the
// cast valid.
const VqShape* ShapeAt(const VqDictionary& dictionary, int32_t id) {
    const VqChar* c = dictionary.GetChar(uint32_t(id));
    return c && c->kind == kCharShape ? static_cast<const VqShape*>(c) : nullptr;
}

}  // namespace

InfoNode DescribeShapes(const VqDictionary& dictionary) {
    InfoNode list = InfoNode::Array();
    for (int32_t id = 0; id < dictionary.SlotCount(); ++id)
        if (const VqShape* shape = ShapeAt(dictionary, id)) list.Push(DescribeShape(*shape));
    return list;
}

void PrintShapes(InfoStream& out, const VqDictionary& dictionary) {
    bool any = false;
    // BeginList has to be told beforehand whether the list is empty, so a first pass looks for a
    // shape and stops at the first one found.
    for (int32_t id = 0; id < dictionary.SlotCount() && !any; ++id) any = ShapeAt(dictionary, id) != nullptr;
    out.BeginList("shapes", !any);
    // Each description is a temporary that is gone after its Item call, so memory holds one
    // shape's tree at a time.
    for (int32_t id = 0; id < dictionary.SlotCount(); ++id)
        if (const VqShape* shape = ShapeAt(dictionary, id)) out.Item(DescribeShape(*shape));
    out.EndList();
}
