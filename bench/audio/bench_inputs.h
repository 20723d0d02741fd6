// The benchmarks' inputs: the show's module and stream when they exist,
// generated stand-ins otherwise.
#pragma once

#include <string>
#include <vector>

struct BenchInput {
    std::vector<unsigned char> bytes;
    std::string origin;  // the file it came from, or what was generated
};

BenchInput showModule();
BenchInput showStream();
double monotonicNow();
double threadCpuNow();
