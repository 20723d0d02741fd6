/*
 * Passes frame jobs back and forth between the calling thread and one worker thread that feeds the
 * encoder. A job goes from free to full through takeJob and sendJob, and the worker returns it to
 * free. One mutex guards both lists and the failure, and one condition variable serves both
 * directions. finishPipeline must be the last call, since it deletes the pipeline and its jobs.
 */
#include "capture/pipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "capture/encoder.h"

struct Pipeline {
    Encoder* encoder = nullptr;
    // Fixed after startPipeline: free and full point into this vector, so a resize would leave
    // them dangling.
    std::vector<FrameJob> jobs;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<FrameJob*> free;
    std::deque<FrameJob*> full;
    bool closed = false;
    bool failed = false;
    std::string failure;
    std::thread worker;
};

namespace {

void fail(Pipeline* p, const std::string& why) {
    if (p->failed) return;
    p->failed = true;
    p->failure = why;
}

void runEncoderThread(Pipeline* p) {
    for (;;) {
        FrameJob* job;
        {
            std::unique_lock<std::mutex> guard(p->lock);
            p->changed.wait(guard, [p] { return !p->full.empty() || p->closed; });
            // Woken with nothing queued means closed, so jobs sent before finishPipeline are still
            // handled.
            if (p->full.empty()) return;
            job = p->full.front();
            p->full.pop_front();
            if (p->failed) {
                p->free.push_back(job);
                p->changed.notify_all();
                continue;
            }
        }
        std::string error;
        // Runs without the lock, so jobs can be taken and sent meanwhile. Failed audio skips the
        // picture. 1470 interleaved values make 735 stereo frames.
        const bool ok = encodeAudio(p->encoder, job->audio.data(), int(job->audio.size() / 2), &error) &&
                        encodeVideo(p->encoder, job->pixels.data(), &error);
        std::lock_guard<std::mutex> guard(p->lock);
        if (!ok) fail(p, error);
        p->free.push_back(job);
        p->changed.notify_all();
    }
}

}  // namespace

Pipeline* startPipeline(Encoder* encoder, size_t frameBytes, int jobs) {
    auto* p = new Pipeline;
    p->encoder = encoder;
    p->jobs.resize(size_t(jobs));
    for (FrameJob& job : p->jobs) {
        job.pixels.resize(frameBytes);
        p->free.push_back(&job);
    }
    p->worker = std::thread(runEncoderThread, p);
    return p;
}

FrameJob* takeJob(Pipeline* p) {
    std::unique_lock<std::mutex> guard(p->lock);
    p->changed.wait(guard, [p] { return !p->free.empty() || p->failed; });
    if (p->failed) return nullptr;
    FrameJob* job = p->free.back();
    p->free.pop_back();
    return job;
}

void sendJob(Pipeline* p, FrameJob* job) {
    std::lock_guard<std::mutex> guard(p->lock);
    p->full.push_back(job);
    p->changed.notify_all();
}

// The reason must not be empty: finishPipeline returns "" for success.
void giveBackJob(Pipeline* p, FrameJob* job, const std::string& failure) {
    std::lock_guard<std::mutex> guard(p->lock);
    fail(p, failure);
    p->free.push_back(job);
    p->changed.notify_all();
}

std::string finishPipeline(Pipeline* p) {
    {
        std::lock_guard<std::mutex> guard(p->lock);
        p->closed = true;
        p->changed.notify_all();
    }
    p->worker.join();
    // The worker has ended, so no lock is needed.
    const std::string failure = p->failure;
    delete p;
    return failure;
}
