/*
 * Builds an engine, runs three frames and checks the frame counter.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"

TEST(EngineSmoke, RunsFrames) {
  engine::Engine e;
  e.run_frames(3);
  EXPECT_EQ(e.time().frame_count, 3);
}
