#pragma once

// The artwork line renderer: draws the dots of the imported artwork, or of
// the built-in wave when there is none, and animates them line by line. Every
// line gets its own staggered start and speed and is revealed from one end
// (Draw On), erased (Draw Off) or shown whole (Static), carries the frame's
// data-flow pulses and, while it is being revealed, a glowing head. Flow
// Through frames are handed to the flow-through renderer.

#include "artwork/artwork.h"
#include "render/dot_bands.h"
#include "render/render_settings.h"

// The pass run after every dot is drawn and before the background, e.g.
// applyGlow; null for none.
using PostStep = void (*)(const RenderSettings& settings, float* buffer, int width, int height);

// recordArtworkFrame()
//
// Records every dot the frame of `settings` draws for `artwork`, pulses and
// head glows included, in draw order into `list` (made for the frame's
// width and height); replaying the list into a cleared buffer draws the
// frame's dots.
void recordArtworkFrame(const RenderSettings& settings, const Artwork& artwork,
                        DotDrawList& list);

// recordFrameArtwork()
//
// Empties `list` (keeping its storage) for a width x height frame and
// records into it the frame of `settings.importedArtwork`, or of
// builtInArtwork() when that is null; with no artwork at all the list stays
// empty.
void recordFrameArtwork(const RenderSettings& settings, int width, int height,
                        DotDrawList& list);

// renderArtwork()
//
// Clears `buffer` (width x height pixels of premultiplied R, G, B, A floats)
// and draws the frame of `settings.importedArtwork`, or of builtInArtwork()
// when that is null, then runs `postStep` and the background composite.
// Dots on no line are never drawn; dots and lines that point past the
// artwork's tables are ignored. With no artwork at all only the post step
// and the background run.
void renderArtwork(const RenderSettings& settings, float* buffer, int width, int height,
                   PostStep postStep);
