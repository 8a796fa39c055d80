/*
 * Exercises the animation code from the parallel making of frames to the finished file.
 * MakeFramesInOrder is driven with one callback that makes a frame and one that takes it, and
 * atomics or a mutex record how the calls overlap. The depth-frame helpers are checked against
 * small tables of inputs and exact results. The writers get small synthetic pictures, and
 * ReadPictureFrames reads their files back, so writer and reader are tested against each other.
 * Pictures are compared as plain RGB bytes, whatever form they were given or read in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "animate/animation_writer.h"
#include "animate/depth_frames.h"
#include "animate/frame_pool.h"
#include "image/image_error.h"
#include "image/picture_frames.h"

namespace {

// --- the frames made in parallel, taken in order
// --------------------------------------------------

AnimationFrame Numbered(size_t frame) {
  AnimationFrame made;
  // The delay carries the frame's number, so that the taking side can tell which frame it was
  // handed.
  made.delayMs = static_cast<uint32_t>(frame);
  return made;
}

TEST(FramePool, TakesEveryFrameInOrderWithinTheWindow) {
  constexpr size_t count = 60;
  constexpr size_t window = 5;
  std::atomic<size_t> taken = 0;
  std::atomic<size_t> farthest = 0;  // how far ahead of the last frame taken one was begun
  std::vector<uint32_t> order;
  MakeFramesInOrder(
      count, 4, window,
      [&](size_t frame) {
        // `taken` is one past the last frame handed over, and it still equals k while frame k is
        // being taken. Beginning frame 7 when `taken` is 3 therefore counts as 4 ahead.
        size_t ahead = frame - taken.load();
        // Raises the shared maximum without a lock: a failed exchange reloads `seen`, so the loop
        // ends once this value is stored or another thread has stored one at least as large.
        for (size_t seen = farthest;
             ahead > seen && !farthest.compare_exchange_weak(seen, ahead);) {
        }
        // Later frames done first now and then, so that the order has to be restored.
        std::this_thread::sleep_for(std::chrono::microseconds((count - frame) % 7 * 300));
        return Numbered(frame);
      },
      [&](size_t frame, AnimationFrame&& made) {
        EXPECT_EQ(made.delayMs, frame);
        // A plain vector without a lock, so this relies on the taking calls never overlapping.
        order.push_back(made.delayMs);
        taken = frame + 1;
      });
  // An assertion that ends the test, because the loop below indexes `order` up to `count`.
  ASSERT_EQ(order.size(), count);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
  // While frame k is handed over, frame k + window may begin.
  EXPECT_LE(farthest.load(), window);
  // Making and taking one frame at a time would leave this at 0, so a larger value shows that work
  // ran ahead of the taking.
  EXPECT_GT(farthest.load(), 1u);
}

TEST(FramePool, MakesFramesAtTheSameTime) {
  // Frame 0 is made only once frame 1 has begun: one thread at a time would never get there.
  std::mutex mutex;
  std::condition_variable begun;
  bool secondBegun = false;
  bool together = false;
  MakeFramesInOrder(
      2, 2, 2,
      [&](size_t frame) {
        // Both calls lock the same mutex, yet frame 1 can still enter while frame 0 waits, because
        // wait_for releases the lock for the time of the wait.
        std::unique_lock lock(mutex);
        if (frame == 1) {
          secondBegun = true;
          begun.notify_all();
        } else {
          // The predicate covers frame 1 having begun first, when its notification has already
          // gone by. The time limit turns a hang into a failed expectation.
          together = begun.wait_for(lock, std::chrono::seconds(20), [&] { return secondBegun; });
        }
        return Numbered(frame);
      },
      [](size_t, AnimationFrame&&) {});
  EXPECT_TRUE(together);
}

TEST(FramePool, StopsAtTheFirstFailureInFrameOrder) {
  struct Case {
    const char* name;
    size_t failingMake;  // a frame whose making throws; count: none
    size_t slowFailingMake;
    size_t failingTake;
    const char* thrown;
  };
  constexpr size_t count = 40;
  const Case cases[] = {
      {"make", 6, count, count, "make 6"},
      {"take", count, count, 3, "take 3"},
      // Frame 9 fails at once, frame 4 later: frame 4's failure is the one told.
      {"first in order", 9, 4, count, "make 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> taken;
    std::atomic<size_t> begun = 0;
    try {
      MakeFramesInOrder(
          count, 3, 4,
          [&](size_t frame) {
            // Counted before any throw, so frames that fail are included in the bound checked at
            // the end.
            ++begun;
            if (frame == c.slowFailingMake) {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              throw std::runtime_error("make " + std::to_string(frame));
            }
            if (frame == c.failingMake) throw std::runtime_error("make " + std::to_string(frame));
            return Numbered(frame);
          },
          [&](size_t frame, AnimationFrame&&) {
            // Throws before the frame is recorded, so a failure at frame 3 leaves 0, 1 and 2 in
            // `taken`.
            if (frame == c.failingTake) throw std::runtime_error("take " + std::to_string(frame));
            taken.push_back(frame);
          });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.thrown);
    }
    // The earliest failing frame is also the number of frames taken before it: with failures at 9
    // and 4 it is 4, and frames 0 to 3 must have been handed over.
    const size_t failed = std::min({c.failingMake, c.slowFailingMake, c.failingTake});
    ASSERT_EQ(taken.size(), failed);
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
    // Nothing begun beyond the window after the failure.
    EXPECT_LE(begun.load(), std::max(failed, c.failingMake) + 1 + 4);
  }
}

// --- the frames' depth maps --------------------------------------------------------------------

TEST(DepthFrames, PatternsHoldOneNumbersPlace) {
  struct Case {
    const char* name;
    bool pattern;
    const char* seventh;
  };
  // A width counts only with a leading zero and a digit after it: "%03d" passes, while "%0d" and
  // "%3d" do not. A second place or a stray percent sign also spoils the pattern.
  const Case cases[] = {
      {"f%d.png", true, "f7.png"}, {"depth/%03d.png", true, "depth/007.png"},
      {"%09d", true, "000000007"}, {"a%03dx%d.png", false, ""},
      {"%s.png", false, ""},       {"100%.png", false, ""},
      {"%0d.png", false, ""},      {"%3d.png", false, ""},
      {"plain.png", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsFramePattern(c.name), c.pattern);
    if (c.pattern) {
      EXPECT_EQ(FrameFileName(c.name, 7), c.seventh);
    }
  }
  // The width is a minimum: a longer number is written whole, not cut to two digits.
  EXPECT_EQ(FrameFileName("f%02d", 1234), "f1234");
}

TEST(DepthFrames, PatternFilesRunFromZeroOrOneToTheFirstGap) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    size_t cap;
    std::vector<std::string> found;
  };
  // In the last case a cap of 3 yields four names: the one extra lets a caller see that the
  // sequence exceeds the cap without walking all of it.
  const Case cases[] = {
      {"from 0", {"f0", "f1", "f2", "f4"}, 10, {"f0", "f1", "f2"}},
      {"from 1", {"f1", "f2", "f3"}, 10, {"f1", "f2", "f3"}},
      {"none", {"f2", "f3"}, 10, {}},
      {"one over the cap", {"f0", "f1", "f2", "f3", "f4"}, 3, {"f0", "f1", "f2", "f3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers from the case's list in place of the disk, so no files have to be created.
    auto exists = [&](const std::string& name) {
      return std::find(c.files.begin(), c.files.end(), name) != c.files.end();
    };
    EXPECT_EQ(PatternFileNames("f%d", c.cap, exists), c.found);
  }
}

TEST(DepthFrames, TurnAnglesLoopOrShowBothEnds) {
  // Without bounds the step is 360 / 4 = 90, and 360 itself is left out because it would repeat
  // the first frame when the animation loops.
  EXPECT_EQ(TurnAngles(4, {}, {}), (std::vector<double>{0, 90, 180, 270}));
  // With bounds both ends are shown, so the step divides by one less than the frames: 60 / 2 = 30.
  EXPECT_EQ(TurnAngles(3, -30, 30), (std::vector<double>{-30, 0, 30}));
  EXPECT_EQ(TurnAngles(5, {}, 40), (std::vector<double>{0, 10, 20, 30, 40}));
  // A single frame has no step to divide by and stands at the start angle.
  EXPECT_EQ(TurnAngles(1, 15, 40), (std::vector<double>{15}));
  ModelView view;
  view.yaw = 10;
  // The turn is added to the angle the view already has, 10 + 30, and the other axes keep theirs.
  EXPECT_EQ(TurnedView(view, TurnAxis::Y, 30).yaw, 40);
  EXPECT_EQ(TurnedView(view, TurnAxis::X, 30).pitch, 30);
  EXPECT_EQ(TurnedView(view, TurnAxis::Z, -30).roll, -30);
  EXPECT_EQ(TurnedView(view, TurnAxis::Z, -30).yaw, 10);
}

TEST(DepthFrames, ScrolledWordsWrapAroundWholePixels) {
  DecodedPicture text;
  text.size = {4, 2};
  text.channels = 1;
  text.samples = {0, 1, 2, 3, 10, 11, 12, 13};
  EXPECT_EQ(ScrolledFrame(text, 0, 4).samples, text.samples);
  EXPECT_EQ(ScrolledFrame(text, 1, 4).samples, (std::vector<uint8_t>{1, 2, 3, 0, 11, 12, 13, 10}));
  // Frame 3 of 8 across 4 pixels is a shift of 1.5, which drops to 1 and gives the same picture as
  // the line above.
  EXPECT_EQ(ScrolledFrame(text, 3, 8).samples, (std::vector<uint8_t>{1, 2, 3, 0, 11, 12, 13, 10}));
  // Two bytes a pixel move together.
  text.sixteenBit = true;
  // The same eight bytes now read as two rows of two 16-bit pixels, so a shift of one pixel moves
  // two bytes.
  text.size = {2, 2};
  EXPECT_EQ(ScrolledFrame(text, 1, 2).samples, (std::vector<uint8_t>{2, 3, 0, 1, 12, 13, 10, 11}));
}

TEST(DepthFrames, WordsRiseToTheirLevel) {
  // Starting from 0 with a strict comparison means that even the first frame must stand above the
  // ground.
  uint8_t last = 0;
  for (size_t frame = 0; frame < 5; ++frame) {
    uint8_t level = RisenLevel(frame, 5, 200);
    EXPECT_GT(level, last);
    last = level;
  }
  EXPECT_EQ(last, 200);
  EXPECT_EQ(RisenLevel(0, 1, 255), 255);
}

// --- the files, read back by the many-frame reader
// ------------------------------------------------

IndexedPicture Pattern(uint32_t seed) {
  IndexedPicture picture;
  picture.size = {9, 5};
  for (uint32_t i = 0; i < 45; ++i)
    picture.pixels.push_back(static_cast<uint8_t>((i * 7 + seed) % 5));
  // Fills all 256 RGB entries, the values wrapping at 256. The seed shifts every entry, so two
  // seeds give different palettes as well as different pixels.
  for (int i = 0; i < 768; ++i) picture.palette[i] = static_cast<uint8_t>(i * 37 + seed * 11);
  return picture;
}

DecodedPicture Rgb(uint32_t seed) {
  DecodedPicture picture;
  picture.size = {9, 5};
  picture.channels = 3;
  for (uint32_t i = 0; i < 135; ++i) picture.samples.push_back(static_cast<uint8_t>(i * 13 + seed));
  return picture;
}

std::vector<uint8_t> RgbOf(const IndexedPicture& picture) {
  std::vector<uint8_t> rgb;
  for (uint8_t index : picture.pixels) {
    // The second pointer is the exclusive end of the entry's three bytes. Pattern uses indexes 0
    // to 4 only, so it stays well inside the palette.
    rgb.insert(rgb.end(), &picture.palette[index * 3], &picture.palette[index * 3 + 3]);
  }
  return rgb;
}

std::vector<uint8_t> RgbOf(const DecodedPicture& picture) {
  RgbaPicture rgba = RgbaOf(picture);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < rgba.rgba.size(); i += 4) {
    // Copies three of every four bytes, leaving the alpha out.
    rgb.insert(rgb.end(), &rgba.rgba[i], &rgba.rgba[i + 3]);
  }
  return rgb;
}

// The frames come by value, so encoding them here leaves the caller's own unencoded for a second
// call.
std::vector<uint8_t> Write(AnimationFormat format, std::vector<AnimationFrame> frames,
                           uint32_t loops, bool encodeFirst) {
  std::unique_ptr<AnimationWriter> writer = MakeAnimationWriter(format);
  for (AnimationFrame& frame : frames) {
    if (encodeFirst) EncodeAnimationFrame(format, frame);
    writer->Add(frame);
  }
  return writer->Finish(loops);
}

TEST(AnimationWriter, EveryFormatReadsBackFrameForFrame) {
  struct Case {
    const char* name;
    AnimationFormat format;
    bool rgb;
  };
  const Case cases[] = {
      {"APNG", AnimationFormat::Apng, false},       {"APNG of RGB", AnimationFormat::Apng, true},
      {"GIF", AnimationFormat::Gif, false},         {"WebP", AnimationFormat::Webp, false},
      {"WebP of RGB", AnimationFormat::Webp, true},
  };
  // Multiples of 10 ms, because GIF stores delays in hundredths of a second and anything finer
  // would not read back equal.
  const std::vector<uint32_t> delays = {40, 250, 1000};
  for (const Case& c : cases) {
    for (uint32_t loops : {0u, 1u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + ", plays " + std::to_string(loops));
      std::vector<AnimationFrame> frames;
      std::vector<std::vector<uint8_t>> wanted;
      for (uint32_t k = 0; k < delays.size(); ++k) {
        AnimationFrame frame;
        if (c.rgb) {
          frame.rgb = Rgb(k);
          wanted.push_back(frame.rgb.samples);
        } else {
          frame.indexed = Pattern(k);
          // The GIF's frames after the first carry palettes of their own.
          if (c.format != AnimationFormat::Gif) frame.indexed.palette = Pattern(0).palette;
          // Taken after the palette has been settled, so that it holds the colours actually
          // written.
          wanted.push_back(RgbOf(frame.indexed));
        }
        frame.delayMs = delays[k];
        frames.push_back(frame);
      }
      std::vector<uint8_t> file = Write(c.format, frames, loops, false);
      if (c.format != AnimationFormat::Gif) {
        // Encoding ahead of Add may change where the work is done, but not one byte of the file.
        EXPECT_EQ(Write(c.format, frames, loops, true), file) << "encoded on the workers";
      }
      PictureFrames read = ReadPictureFrames(file, "written");
      ASSERT_EQ(read.frames.size(), delays.size());
      EXPECT_EQ(read.plays, loops);
      for (size_t k = 0; k < delays.size(); ++k) {
        EXPECT_EQ(read.frames[k].delayMs, delays[k]) << "frame " << k;
        EXPECT_EQ(RgbOf(read.frames[k].picture), wanted[k]) << "frame " << k;
      }
    }
  }
}

TEST(AnimationWriter, RefusesFramesItCannotHold) {
  struct Case {
    const char* name;
    AnimationFormat format;
    AnimationFrame second;
  };
  AnimationFrame smaller;
  smaller.indexed = Pattern(1);
  // 3 x 15 is 45 pixels, just like 9 x 5, so comparing pixel counts alone would not notice the
  // other size.
  smaller.indexed.size = {3, 15};
  AnimationFrame repainted;
  repainted.indexed = Pattern(1);
  AnimationFrame rgb;
  rgb.rgb = Rgb(1);
  const Case cases[] = {
      {"APNG of another size", AnimationFormat::Apng, smaller},
      {"GIF of another size", AnimationFormat::Gif, smaller},
      {"WebP of another size", AnimationFormat::Webp, smaller},
      {"APNG of another palette", AnimationFormat::Apng, repainted},
      {"APNG of RGB after 256 colours", AnimationFormat::Apng, rgb},
      {"GIF of RGB", AnimationFormat::Gif, rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AnimationWriter> writer = MakeAnimationWriter(c.format);
    AnimationFrame first;
    first.indexed = Pattern(0);
    // Outside the expectation, so a refusal of the first frame fails the test instead of passing
    // for the refusal of the second.
    writer->Add(first);
    EXPECT_THROW(writer->Add(c.second), ImageError);
  }
  // A writer that was given no frame has nothing to finish and must throw too.
  EXPECT_THROW(MakeAnimationWriter(AnimationFormat::Webp)->Finish(0), ImageError);
}

}  // namespace
