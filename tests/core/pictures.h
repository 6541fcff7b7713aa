// A camera-like picture for the write-back tests, made on the spot.
#pragma once

#include "testkit.h"

#include <cstdint>
#include <vector>

namespace jrtest {

inline std::vector<uint8_t> cameraJpeg(int width, int height) {
    jr::testkit::Fixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.pixel = jr::testkit::cameraLike;
    return jr::testkit::makeJpeg(fixture);
}

} // namespace jrtest
