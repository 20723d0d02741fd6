// The exhibition: the real program looping the show (--loop) in a window on
// a virtual display of its own (Xvfb), its sound into a PulseAudio null sink
// of its own, for a given time (default two hours). Per loop of the show it
// reports:
//   - resident memory: at the loop's end, and the peak during the loop (the
//     kernel's high-water mark, reset at each loop's end; the first loop's
//     includes start-up);
//   - frame time (a frame's start, when the previous swap returned, to its
//     own swap's return), median and 99th percentile, and the interval from
//     swap to swap;
//   - the sound against the wall clock: the music's heard position, as the
//     show's clock reads it, against the monotonic clock from the loop's
//     first second to its last (drift within the loop); and the frames the
//     sound device has asked for against the monotonic clock since the start
//     of the run (the lower envelope over 10 s, as a callback can come late
//     but never early), and over the loop's stretch: the music follows its
//     device, so where the two drifts agree the difference lies in the
//     device (a null sink's pace, a callback so late that the sound ran
//     dry), not in the program;
//   - stalls: swap-to-swap intervals, and gaps between the device's
//     callbacks, over 100 ms; and beside them the machine's own: wake-ups of
//     a thread of the benchmark's (every 10 ms, at the run's niceness) late
//     by over 100 ms, which no work of the show's delays.
// The probe (exhibition_probe) preloaded into the program notes what it
// does; the program is not changed. A virtual display does not pace frames:
// the probe holds each swap to the next tick of a 60 Hz refresh (--pace=0:
// unpaced), as a synchronised swap on a real display would.
//
// Usage: exhibition_bench [--seconds=N] [--size=WxH] [--pace=HZ] [--nice=N]
//                         [--program=PATH] [--probe=PATH] [--report=FILE]
// --nice runs the display, the sound server and the program at that
// niceness, and gives the run's session (the kernel's autogroup, within
// which alone a niceness counts when autogroups are on) the same: on a
// machine shared with other work, -10 gives the show the precedence it has
// on a machine of its own. --program plays a copy of the
// program (with its audio library and stream beside it) instead of the
// build's, so that the build can go on during a long run.
// The report goes to FILE (else stdout), a line per loop as it ends; the
// program's own output goes to FILE.log, the probe's notes to FILE.notes
// (to look again at a loop). Needs Xvfb, pulseaudio and pactl.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/virtual_display.h"

namespace {

double monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string utcNow() {
    const time_t now = time(nullptr);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", gmtime(&now));
    return text;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

double median(const std::vector<double>& values) { return percentile(values, 0.5); }

// A line of /proc/PID/status in MiB ("VmRSS", "VmHWM"); negative when gone.
double statusMiB(pid_t pid, const char* field) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1.0;
    char line[256];
    double kib = -1.0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file) != nullptr)
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') kib = std::atof(line + length + 1);
    std::fclose(file);
    return kib < 0 ? -1.0 : kib / 1024.0;
}

// Resets the process's resident high-water mark (VmHWM) to its present size.
void resetPeak(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/clear_refs";
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    ssize_t ignored = write(fd, "5", 1);
    (void)ignored;
    close(fd);
}

std::string commandOutput(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A PulseAudio server of the run's own, in a private runtime folder, whose
// default sink is a null sink; SDL is told to play to it.
bool startNullSink(const std::string& runtime) {
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (runtime + "/pulse").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    if (std::system("pulseaudio -D --exit-idle-time=-1 --disallow-exit -n --load=module-native-protocol-unix "
                    "--load='module-null-sink sink_name=exhibition' >/dev/null 2>&1") != 0)
        return false;
    for (int i = 0; i < 100; ++i) {
        if (std::system("pactl info >/dev/null 2>&1") == 0)
            return std::system("pactl set-default-sink exhibition >/dev/null 2>&1") == 0;
        usleep(50000);
    }
    return false;
}

void stopNullSink() { (void)!std::system("pulseaudio --kill >/dev/null 2>&1"); }

// A thread that wakes every 10 ms and notes when a wake-up came over 100 ms
// late: the machine held everything back, not only the show.
struct MachineWatch {
    std::mutex lock;
    std::vector<double> lateAt;  // monotonic times of the late wake-ups
    std::atomic<bool> stop{false};
    std::thread thread;
};

void watchMachine(MachineWatch& watch) {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!watch.stop) {
        next.tv_nsec += 10000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
        const double due = double(next.tv_sec) + double(next.tv_nsec) * 1e-9;
        const double woke = monotonic();
        if (woke - due > 0.1) {
            std::lock_guard<std::mutex> guard(watch.lock);
            watch.lateAt.push_back(woke);
            // Ticks missed are not made up.
            next.tv_sec = time_t(std::floor(woke));
            next.tv_nsec = long((woke - std::floor(woke)) * 1e9);
        }
    }
}

int lateWakeUps(MachineWatch& watch, double from, double to) {
    std::lock_guard<std::mutex> guard(watch.lock);
    return int(std::count_if(watch.lateAt.begin(), watch.lateAt.end(), [&](double t) { return t >= from && t < to; }));
}

struct Options {
    double seconds = 7200;
    int width = 640;
    int height = 360;
    double paceHz = 60;
    int nice = 0;
    std::string program = SHOW_PROGRAM;
    std::string probe = EXHIBITION_PROBE;
    std::string report;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--seconds=", 10) == 0) options.seconds = std::atof(a + 10);
        else if (std::strncmp(a, "--size=", 7) == 0) {
            if (std::sscanf(a + 7, "%dx%d", &options.width, &options.height) != 2) return false;
        } else if (std::strncmp(a, "--pace=", 7) == 0) options.paceHz = std::atof(a + 7);
        else if (std::strncmp(a, "--report=", 9) == 0) options.report = a + 9;
        else if (std::strncmp(a, "--nice=", 7) == 0) options.nice = std::atoi(a + 7);
        else if (std::strncmp(a, "--program=", 10) == 0) options.program = a + 10;
        else if (std::strncmp(a, "--probe=", 8) == 0) options.probe = a + 8;
        else return false;
    }
    return options.seconds > 0 && options.width >= 64 && options.height >= 36 && options.paceHz >= 0;
}

// --- What the probe notes -----------------------------------------------------

struct Frame {
    double began, presented;
};
struct Sample {
    double time, value;
};

// One loop of the show, from one return to the start to the next.
struct Loop {
    double began = 0;  // monotonic
    std::vector<Frame> frames;
    std::vector<Sample> positions;  // heard music position, seconds
    std::vector<Sample> callbacks;  // frames the device had asked for before each callback
};

struct Figures {
    int number = 0;
    bool whole = false;
    double seconds = 0, rssEnd = 0, rssPeak = 0;
    double workMedian = 0, workP99 = 0, intervalMedian = 0, intervalP99 = 0, intervalMax = 0;
    int frames = 0, stalls = 0, soundStalls = 0, machineStalls = 0;
    double loopDrift = 0;    // ms, the music's heard position within the loop
    double loopDevice = 0;   // ms, the device's frames over the same stretch
    double deviceDrift = 0;  // ms, the device's frames since the run's start
    double load = 0;
};

// Lowest offset (time - frames / rate) among the callbacks in [from, to).
double envelope(const std::vector<Sample>& callbacks, double rate, double from, double to) {
    double lowest = 1e300;
    for (const Sample& s : callbacks)
        if (s.time >= from && s.time < to) lowest = std::min(lowest, s.time - s.value / rate);
    return lowest;
}

// The heard position's offset from the monotonic clock, median over a
// stretch of the loop where it advances.
double positionOffset(const std::vector<Sample>& moving, double from, double to) {
    std::vector<double> offsets;
    for (const Sample& s : moving)
        if (s.time >= from && s.time < to) offsets.push_back(s.time - s.value);
    return median(offsets);
}

Figures measure(const Loop& loop, int number, bool whole, double now, pid_t pid, double rate,
                double deviceBaseline, MachineWatch& watch) {
    Figures f;
    f.machineStalls = lateWakeUps(watch, loop.began, now);
    f.number = number;
    f.whole = whole;
    f.seconds = now - loop.began;
    f.rssEnd = statusMiB(pid, "VmRSS");
    f.rssPeak = statusMiB(pid, "VmHWM");
    std::vector<double> work, intervals;
    for (size_t i = 0; i < loop.frames.size(); ++i) {
        work.push_back((loop.frames[i].presented - loop.frames[i].began) * 1000.0);
        if (i > 0) intervals.push_back((loop.frames[i].presented - loop.frames[i - 1].presented) * 1000.0);
    }
    f.frames = int(loop.frames.size());
    f.workMedian = median(work);
    f.workP99 = percentile(work, 0.99);
    f.intervalMedian = median(intervals);
    f.intervalP99 = percentile(intervals, 0.99);
    for (double interval : intervals) {
        f.intervalMax = std::max(f.intervalMax, interval);
        f.stalls += interval > 100.0;
    }
    for (size_t i = 1; i < loop.callbacks.size(); ++i) f.soundStalls += loop.callbacks[i].time - loop.callbacks[i - 1].time > 0.1;
    // Where the position stands still (held at a landing, or at the music's
    // end) it says nothing of the pace.
    std::vector<Sample> moving;
    for (size_t i = 1; i < loop.positions.size(); ++i)
        if (loop.positions[i].value > loop.positions[i - 1].value) moving.push_back(loop.positions[i]);
    if (moving.size() > 2) {
        const double first = moving.front().time, last = moving.back().time;
        if (last - first > 20.0) {
            f.loopDrift = (positionOffset(moving, last - 6.0, last - 1.0) - positionOffset(moving, first + 1.0, first + 6.0)) *
                          1000.0;
            const double early = envelope(loop.callbacks, rate, first + 1.0, first + 6.0);
            const double late = envelope(loop.callbacks, rate, last - 6.0, last - 1.0);
            if (rate > 0 && early < 1e299 && late < 1e299) f.loopDevice = (late - early) * 1000.0;
        }
    }
    if (rate > 0 && deviceBaseline < 1e299 && !loop.callbacks.empty()) {
        const double end = loop.callbacks.back().time;
        const double lowest = envelope(loop.callbacks, rate, end - 10.0, end + 1.0);
        if (lowest < 1e299) f.deviceDrift = (lowest - deviceBaseline) * 1000.0;
    }
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) f.load = load[0];
    return f;
}

void printFigures(std::FILE* out, const Figures& f) {
    std::fprintf(out,
                 "| %d%s | %.1f | %d | %.2f | %.2f | %.2f / %.2f | %.2f / %.2f / %.1f | %d | %+.2f | %+.2f | %+.2f | %d | %d | %.2f |\n",
                 f.number, f.whole ? "" : " (part)", f.seconds, f.frames, f.rssEnd, f.rssPeak, f.workMedian, f.workP99,
                 f.intervalMedian, f.intervalP99, f.intervalMax, f.stalls, f.loopDrift, f.loopDevice, f.deviceDrift, f.soundStalls, f.machineStalls,
                 f.load);
    std::fflush(out);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "Usage: exhibition_bench [--seconds=N] [--size=WxH] [--pace=HZ] [--nice=N] [--program=PATH] "
                     "[--probe=PATH] [--report=FILE]\n");
        return 2;
    }
    std::FILE* out = stdout;
    std::string logPath = "/dev/null";
    std::FILE* notesCopy = nullptr;
    if (!options.report.empty()) {
        out = std::fopen(options.report.c_str(), "w");
        if (out == nullptr) {
            std::fprintf(stderr, "exhibition_bench: cannot write %s\n", options.report.c_str());
            return 1;
        }
        logPath = options.report + ".log";
        notesCopy = std::fopen((options.report + ".notes").c_str(), "w");
    }
    signal(SIGPIPE, SIG_IGN);
    // Inherited by the display, the sound server and the program.
    if (options.nice != 0 && setpriority(PRIO_PROCESS, 0, options.nice) != 0) {
        std::fprintf(stderr, "exhibition_bench: cannot set niceness %d\n", options.nice);
        return 1;
    }
    if (options.nice != 0) {
        // A session of its own, so that the autogroup's niceness is the run's alone.
        setsid();
        if (std::FILE* group = std::fopen("/proc/self/autogroup", "w")) {
            std::fprintf(group, "%d", options.nice);
            std::fclose(group);
        }
    }
    const std::string demo = options.program;
    const std::string demoFolder = demo.substr(0, demo.rfind('/'));

    std::string display;
    const pid_t xvfb = startXvfb(options.width, options.height, &display);
    if (xvfb < 0) {
        std::fprintf(stderr, "exhibition_bench: cannot start Xvfb\n");
        return 1;
    }
    char runtimeTemplate[] = "/tmp/exhibition_bench_XXXXXX";
    const char* runtime = mkdtemp(runtimeTemplate);
    if (runtime == nullptr || !startNullSink(runtime)) {
        std::fprintf(stderr, "exhibition_bench: cannot start a PulseAudio null sink\n");
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        return 1;
    }

    int notes[2];
    if (pipe(notes) != 0) return 1;
    const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
    const std::string windowOption = "--window=" + size;
    const pid_t pid = fork();
    if (pid == 0) {
        close(notes[0]);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        if (chdir(demoFolder.c_str()) != 0) _exit(127);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("LD_PRELOAD", options.probe.c_str(), 1);
        setenv("EXHIBITION_PROBE_FD", std::to_string(notes[1]).c_str(), 1);
        char pace[32];
        std::snprintf(pace, sizeof pace, "%g", options.paceHz);
        setenv("EXHIBITION_PACE_HZ", pace, 1);
        execl(demo.c_str(), demo.c_str(), windowOption.c_str(), "--loop", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(notes[1]);

    double loadStart[3] = {0, 0, 0};
    getloadavg(loadStart, 3);
    std::fprintf(out, "# Exhibition: %s --loop for %.0f s\n\n", windowOption.c_str(), options.seconds);
    std::fprintf(out,
                 "Started %s; source %s (commit %s). Window %s on its own Xvfb (%s, llvmpipe), frames %s; sound into "
                 "a PulseAudio null sink of its own; niceness %d (autogroup %s); program %s; %ld cores (%s), load average at the start %.2f "
                 "%.2f %.2f.\n\n",
                 utcNow().c_str(), SOURCE_FOLDER,
                 commandOutput(std::string("git -C ") + SOURCE_FOLDER + " describe --always --dirty 2>/dev/null").c_str(),
                 size.c_str(), display.c_str(),
                 options.paceHz > 0 ? ("held to a " + std::to_string(int(options.paceHz)) + " Hz refresh by the probe").c_str()
                                    : "unpaced",
                 options.nice, commandOutput("cat /proc/self/autogroup 2>/dev/null").c_str(), demo.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
                 commandOutput("sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1").c_str(), loadStart[0],
                 loadStart[1], loadStart[2]);
    std::fprintf(out,
                 "| Loop | s | frames | RSS at end MiB | RSS peak MiB | frame time median / p99 ms | swap interval "
                 "median / p99 / max ms | stalls > 100 ms | music drift in loop ms | the device's drift "
                 "in loop ms | device drift since start ms | sound gaps > 100 ms | the machine's stalls > 100 ms | load |\n"
                 "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(out);

    MachineWatch watch;
    watch.thread = std::thread(watchMachine, std::ref(watch));
    const double started = monotonic();
    double rate = 0, scale = 0;
    double deviceBaseline = 1e300, firstCallback = 0;
    std::vector<Sample> baselineCallbacks;
    Loop loop;
    loop.began = started;
    std::vector<Figures> done;
    std::string pending;
    bool ended = false;
    int status = 0;
    int loopNumber = 1;
    while (monotonic() - started < options.seconds) {
        pollfd p{notes[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buffer[65536];
            const ssize_t got = read(notes[0], buffer, sizeof buffer);
            if (got <= 0) {
                ended = true;
                break;
            }
            pending.append(buffer, size_t(got));
            if (notesCopy != nullptr) std::fwrite(buffer, 1, size_t(got), notesCopy);
        }
        size_t start = 0;
        for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            const char* line = pending.c_str() + start;
            double a = 0, b = 0;
            unsigned handle = 0;
            if (line[0] == 'F' && std::sscanf(line + 1, "%lf %lf", &a, &b) == 2) loop.frames.push_back({a, b});
            else if (line[0] == 'A' && std::sscanf(line + 1, "%lf %lf", &a, &b) == 2) {
                loop.callbacks.push_back({a, b});
                if (firstCallback == 0) firstCallback = a;
                // The baseline: 5 to 15 s after the first callback, once the
                // device's first fill is behind it.
                if (a >= firstCallback + 5.0 && a < firstCallback + 15.0) baselineCallbacks.push_back({a, b});
                if (a >= firstCallback + 15.0 && deviceBaseline > 1e299 && rate > 0)
                    deviceBaseline = envelope(baselineCallbacks, rate, 0, 1e300);
            } else if (line[0] == 'R') rate = std::atof(line + 1);
            else if (line[0] == 'M' && std::sscanf(line + 1, "%u %lf", &handle, &a) == 2) scale = a;
            else if (line[0] == 'P' && std::sscanf(line + 1, "%lf %lf", &a, &b) == 2) loop.positions.push_back({a, b * scale});
            else if (line[0] == 'S' && std::sscanf(line + 1, "%lf %lf", &a, &b) == 2 && b == 0 &&
                     loop.positions.size() > 2 && loop.positions.back().value > 10.0) {
                // The loop's return to the start.
                const Figures f = measure(loop, loopNumber++, true, monotonic(), pid, rate, deviceBaseline, watch);
                resetPeak(pid);
                printFigures(out, f);
                done.push_back(f);
                loop = Loop{};
                loop.began = a;
            }
        }
        pending.erase(0, start);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
    }
    if (!ended) printFigures(out, measure(loop, loopNumber, false, monotonic(), pid, rate, deviceBaseline, watch));
    watch.stop = true;
    watch.thread.join();
    if (!ended) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(100000);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    stopNullSink();

    std::fprintf(out, "\nEnded %s after %.0f s", utcNow().c_str(), monotonic() - started);
    if (ended)
        std::fprintf(out, ": THE PROGRAM ENDED BY ITSELF (%s %d; its output in %s)",
                     WIFSIGNALED(status) ? "signal" : "exit status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), logPath.c_str());
    std::fprintf(out, ".\n");
    if (done.size() >= 2) {
        const Figures& first = done.front();
        const Figures& last = done.back();
        double rssSpread = 0, drift = 0, device = 0;
        int stalls = 0, machineStalls = 0;
        for (const Figures& f : done) {
            machineStalls += f.machineStalls;
            rssSpread = std::max(rssSpread, std::fabs(f.rssEnd - first.rssEnd));
            drift = std::max(drift, std::fabs(f.loopDrift));
            device = std::max(device, std::fabs(f.deviceDrift));
            stalls += f.stalls + f.soundStalls;
        }
        std::fprintf(out,
                     "\nOver %zu whole loops: RSS at a loop's end at most %.2f MiB from the first loop's; frame time "
                     "median %.2f -> %.2f ms (%+.1f %%), p99 %.2f -> %.2f ms (%+.1f %%), first to last loop; music "
                     "drift within a loop at most %.2f ms; device drift at most %.2f ms; %d stalls over 100 ms (the "
                     "machine's own: %d).\n",
                     done.size(), rssSpread, first.workMedian, last.workMedian,
                     100.0 * (last.workMedian / first.workMedian - 1.0), first.workP99, last.workP99,
                     100.0 * (last.workP99 / first.workP99 - 1.0), drift, device, stalls, machineStalls);
    }
    if (out != stdout) std::fclose(out);
    if (notesCopy != nullptr) std::fclose(notesCopy);
    rmdir(runtime);
    return ended ? 1 : 0;
}
