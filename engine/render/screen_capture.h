#pragma once
// Reads the screen back as pixels. Rendering here is a state model, so the picture is made from
// that state as the main camera would draw it: its background colour, then every renderer it
// sees, farthest first, as the screen rectangle its bounds cover in its material's main colour.
#include <memory>

#include "engine/render/material.h"

namespace engine {

class Camera;

// A new RGB texture of the screen's size (channels 3). With no camera (null and no main
// camera) the picture is black.
std::shared_ptr<Texture> read_screen_pixels(const Camera* camera = nullptr);

}  // namespace engine
