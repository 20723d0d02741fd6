// How long the 40 embedded images take to decode and to become textures.
//
// Run without arguments, it runs every measurement in a fresh process of its
// own (itself, with the measurement's name), five times, and prints the
// median of each as a table: decoding per image, decoding the set on one and
// two threads, the GL upload work alone (pixels decoded beforehand), and
// loading the set into GL with decoding on the GL thread and on 2 workers.
// Uploads include the mipmap levels, as in the show; decoding includes making
// them.
#include <sys/wait.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "assets/imaging.h"
#include "assets/textures.h"
#include "platform/gl_functions.h"
#include "bench/support/pictures.h"
#include "tests/support/offscreen_gl.h"

namespace {

// Processor time of the whole process, all threads (the driver's included).
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool makeContext(TextureLoader* loader) {
    std::string why;
    if (!offscreenGlCreate(16, 16, &why)) {
        std::fprintf(stderr, "no offscreen GL context: %s\n", why.c_str());
        return false;
    }
    loader->generateMipmap = loadGlFunctions(offscreenGlProc).generateMipmap;
    GLuint names[embeddedImageCount];
    glGenTextures(embeddedImageCount, names);
    return true;
}

// Each mode prints "<figure name> <milliseconds>" lines.
int runMode(const std::string& mode) {
    if (mode == "decode-each") {
        for (const EmbeddedImage& image : embeddedImages) {
            // The first decode pays for fresh pages; the second is the codec.
            for (int pass = 0; pass < 2; ++pass) {
                double start = nowMs(), startCpu = cpuMs();
                DecodedPicture d = decodeEmbeddedPicture(image);
                double took = nowMs() - start, tookCpu = cpuMs() - startCpu;
                imagingFreePixels(d.pixels);
                if (pass == 1) std::printf("image%02u %.3f %.3f\n", image.id, took, tookCpu);
            }
        }
        return 0;
    }
    if (mode == "decode-set-1" || mode == "decode-set-2") {
        int threads = mode == "decode-set-1" ? 1 : 2;
        std::atomic<int> next{0};
        double start = nowMs(), startCpu = cpuMs();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&next] {
                for (int i; (i = next.fetch_add(1)) < embeddedImageCount;)
                    imagingFreePixels(decodeEmbeddedPicture(embeddedImages[i]).pixels);
            });
        }
        for (std::thread& t : pool) t.join();
        std::printf("%s %.3f %.3f\n", mode.c_str(), nowMs() - start, cpuMs() - startCpu);
        return 0;
    }
    TextureLoader loader;
    if (!makeContext(&loader)) return 1;
    if (mode == "upload-only") {
        std::vector<DecodedPicture> all = decodeEmbeddedPictures();
        glFinish();
        double start = nowMs(), startCpu = cpuMs();
        uploadDecodedPictures(all, loader.generateMipmap);
        glFinish();
        std::printf("upload-only %.3f %.3f\n", nowMs() - start, cpuMs() - startCpu);
        freeDecodedPictures(all);
    } else if (mode == "load-0" || mode == "load-2") {
        std::vector<TextureSource> sources;
        for (const EmbeddedImage& image : embeddedImages) {
            sources.push_back({image.id, image.blob.data, embeddedLength(image.blob)});
        }
        glFinish();
        double start = nowMs(), startCpu = cpuMs();
        loadTextureSet(loader, sources.data(), embeddedImageCount, mode == "load-0" ? 0 : textureDecodeWorkers);
        glFinish();
        std::printf("%s %.3f %.3f\n", mode.c_str(), nowMs() - start, cpuMs() - startCpu);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 1;
    }
    offscreenGlDestroy();
    return 0;
}

// Runs this program in a fresh process with `mode` and collects its figures.
struct Figure {
    std::string name;
    double wall;
    double cpu;
};

std::vector<Figure> inFreshProcess(const char* self, const std::string& mode) {
    std::vector<Figure> figures;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return figures;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl(self, self, mode.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        char name[64];
        double wall = 0, cpu = 0;
        if (std::sscanf(line.c_str(), "%63s %lf %lf", name, &wall, &cpu) == 3) figures.push_back({name, wall, cpu});
        at = end + 1;
    }
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return runMode(argv[1]);
    constexpr int runs = 5;
    const char* modes[] = {"decode-each", "decode-set-1", "decode-set-2", "upload-only", "load-0", "load-2"};
    struct Row {
        std::string name;
        std::vector<double> wall, cpu;
    };
    std::vector<Row> table;
    // Rounds of every mode in turn, so that a change in the machine's load
    // touches all modes alike.
    for (int run = 0; run < runs; ++run) {
        for (const char* mode : modes) {
            for (const Figure& figure : inFreshProcess(argv[0], mode)) {
                auto row =
                    std::find_if(table.begin(), table.end(), [&](const Row& r) { return r.name == figure.name; });
                if (row == table.end()) {
                    table.push_back({figure.name, {}, {}});
                    row = table.end() - 1;
                }
                row->wall.push_back(figure.wall);
                row->cpu.push_back(figure.cpu);
            }
        }
    }
    double load[3] = {0, 0, 0};
    std::printf("%-14s %10s %10s   (medians of %d fresh processes; cpu = all threads)\n", "figure", "wall ms", "cpu ms",
                runs);
    double eachWall = 0, eachCpu = 0, uploadWall = 0, uploadCpu = 0, loadWall = 0, loadCpu = 0;
    for (const Row& row : table) {
        double wall = median(row.wall), cpu = median(row.cpu);
        if (row.name.rfind("image", 0) == 0) {
            eachWall += wall;
            eachCpu += cpu;
        }
        if (row.name == "upload-only") uploadWall = wall, uploadCpu = cpu;
        if (row.name == "load-2") loadWall = wall, loadCpu = cpu;
        std::printf("%-14s %10.2f %10.2f\n", row.name.c_str(), wall, cpu);
    }
    std::printf("%-14s %10.2f %10.2f\n", "sum of images", eachWall, eachCpu);
    if (getloadavg(load, 3) > 0) std::printf("load average while measuring: %.2f\n", load[0]);
    if (uploadWall > 0 && uploadCpu > 0) {
        std::printf("load-2 / upload-only: wall %.2f (goal: at most 1.20), cpu %.2f\n", loadWall / uploadWall,
                    loadCpu / uploadCpu);
    }
    return 0;
}
