// Screenshots some compositors write only as PNG: 8 bits a channel, RGB or
// RGBA, not interlaced, as their writers make them; and a screenshot of
// the tests' own written as one.
#pragma once

#include <string>

#include "picture.h"

// The picture in a PNG file, alpha dropped; empty where it cannot be read.
Picture ReadPng(const std::string& path);
// Writes `picture` to `path` as an RGB PNG, each row filtered by its left
// neighbours; false where it cannot.
bool WritePng(const std::string& path, const Picture& picture);
