// Movies shaped to cost far more than their size when handled naively: each
// builder takes the count that scales it, so tests build small copies, the
// fuzz seeds smaller ones still, and measurements full-sized ones.
#pragma once
#include <cstdint>

#include "tests/support/swf_writer.h"

// One frame whose DoAction holds gotos back to that same frame, with a
// rectangle placed at depth.
Bytes GotoListMovie(int gotos, uint16_t depth = 1);
// A small baseline JPEG whose frame header is rewritten to claim width by
// height: the scan holds only the 16 by 16 picture that was encoded.
Bytes JpegClaimingSize(int width, int height);
// DefineBitsJPEG2 tags (or DefineBitsJPEG3 with a one-byte alpha block),
// each a JpegClaimingSize(4096, 4096).
Bytes OversizedJpegMovie(int tags, bool withAlpha = false);
// A sprite whose one frame places two copies of itself: the clips double
// with every level of nesting.
Bytes DoublingSpritesMovie();
// Many sprites of one record each, every one a timeline of its own.
Bytes TinyTimelinesMovie(int sprites);
// One shape of many short straight edges.
Bytes ManyEdgesMovie(int edges);
// Paths drawn with either side under PathsArePostScript, which has every
// shape's sides fixed up: scattered octagons the fix-up can make agree and
// a tangle it cannot.
Bytes PostScriptPathsMovie(int octagons, int tangleEdges);
// A DefineText whose one record holds many glyph entries.
Bytes ManyGlyphsMovie(int glyphs);
// A stage of width by height pixels with one rectangle on it.
Bytes StageMovie(int32_t widthPixels, int32_t heightPixels);

// A movie of SWF 7 whose frames run scripts that reach the machine's parts:
// functions and closures, function2 registers, objects, prototypes and
// enumeration, try and with, string building, paths and timeline actions;
// its last frame loops for ever and must be stopped by the time limit.
Bytes ScriptsMovie();

// Sound of every kind the decoders read, small: an ADPCM DefineSound of
// two packets started with loops, in and out points and an envelope, a
// Nellymoser one started twice with no-multiple, and a stereo PCM stream.
Bytes SoundsMovie();

// Text fields of every kind: an embedded DefineFont3 with layout and
// kerning, a font without outlines (device text), plain, HTML nested
// nesting deep, word-wrapped, auto-sized, bordered and password fields of
// characters long text each.
Bytes TextFieldsMovie(int nesting, int characters);
