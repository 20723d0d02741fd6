// The frames' way from the GL thread to the encoder: a fixed set of jobs (the
// GL thread waits when the encoder is behind instead of filling memory), and
// a thread of the encoder's own that converts and encodes them in order.
//
// Contract: a job taken must be sent or given back. Once the encoder fails,
// takeJob returns null and the failure is kept for finishPipeline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Encoder;

struct FrameJob {
    std::vector<uint8_t> pixels;  // BGRA, bottom row first, the drawing's size
    std::vector<int16_t> audio;   // the frame's span of the mix
};

struct Pipeline;
Pipeline* startPipeline(Encoder* encoder, size_t frameBytes, int jobs);
// A free job, waiting for one; null once the encoder has failed.
FrameJob* takeJob(Pipeline* pipeline);
void sendJob(Pipeline* pipeline, FrameJob* job);
// A job not sent, with the reason the capture cannot go on.
void giveBackJob(Pipeline* pipeline, FrameJob* job, const std::string& failure);
// Encodes what was sent, ends the thread and frees everything; "" or the
// first failure.
std::string finishPipeline(Pipeline* pipeline);
