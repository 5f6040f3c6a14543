// The sample torus's shape, and what the tools take from it: the radius
// the import fits every model to, how far it leans models towards the
// view, and the texel density its fur is drawn at. The torus generator,
// the import and the check all take these from here. Constants only.
#pragma once

#include "geometry.h"
#include "viewer_facts.h"

// Sizes of the sample torus, worked out for the viewer's start view.
//
// The start view puts the centre 240 units in front of the eye with a 45
// degree vertical field of view, so the 512-pixel window spans
// 2 x 240 x tan(22.5) = 198.8 units: 2.575 pixels per unit. The viewer scales
// texture coordinates by 2 and the layer textures are 512 texels wide, so one
// unit of u or v is 1024 texels.
//
// Outer radius R + r = 70 fills 140 of the 199 visible units. With R = 47 and
// r = 23 (R / r close to 2) both directions get the same texel rate:
//   around the ring, at the tube's centre line: 2 pi 47 = 295 units = 760 px,
//     u over 0..1 = 1024 texels: 1.35 texels per pixel;
//   around the tube: 2 pi 23 = 145 units = 372 px,
//     v over 0..0.5 = 512 texels: 1.38 texels per pixel.
// u over 0..1 and v over 0..1 cannot both be near one texel per pixel on a
// ring of this size (the tube would need R = r), so v covers half the range:
// the texture still tiles across the seam, since 0.5 x 2 is one whole repeat.
// (A range must be a multiple of 0.5 to tile; u over 0..0.5 would magnify
// the strands to 0.67 texels per pixel along the ring and blur them.)
constexpr double kTorusMajorRadius = 47.0;  // from the torus centre to the centre of the tube
constexpr double kTorusMinorRadius = 23.0;  // of the tube
constexpr double kTorusURange = 1.0;        // u runs 0..1 around the ring
constexpr double kTorusVRange = 0.5;        // v runs 0..0.5 around the tube

// How far the sample torus leans its top (its axis) from upright towards
// the eye at the start view, in degrees; the import leans every model as
// far, so that the view sees its top as well as its front.
constexpr double kStartLeanDegrees = 30.0;

// The radius the import scales a model's bounding sphere to: the sample
// torus's, R + r, which the start view frames.
constexpr double kFitRadius = kTorusMajorRadius + kTorusMinorRadius;

// The viewer scales texture coordinates by kTexCoordScale (2) and the maps
// are kMapSize texels wide: one unit of u or v covers 1024 texels.
constexpr double kTexelsPerUv = kTexCoordScale * kMapSize;

// Texels per unit area of the sample torus: its uv square's texels over
// its area, 4 pi^2 R r.
constexpr double kTorusTexelDensity = kTorusURange * kTorusVRange * kTexelsPerUv * kTexelsPerUv /
                                      (4 * kPi * kPi * kTorusMajorRadius * kTorusMinorRadius);
