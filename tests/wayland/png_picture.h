// Screenshots some compositors write only as PNG: 8 bits a channel, RGB or
// RGBA, not interlaced, as their writers make them.
#pragma once

#include <string>

#include "picture.h"

// The picture in a PNG file, alpha dropped; empty where it cannot be read.
Picture ReadPng(const std::string& path);
