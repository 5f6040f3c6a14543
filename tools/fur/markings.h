// What a coat pattern gives at one point, shared by the map's coat, a
// body's coat and the shapes they are both made of (pattern.h).
#pragma once

// How much of the marking colour and of the second colour (each 0..1) the
// pattern puts at a point; the base colour takes the rest.
struct Markings {
    double marking, second;
};
