// The cost of one pass of the main loop without its sleep: the real
// calculator and runtime over the in-memory window, whose sleep returns at
// once. Prints each figure beside its target as met or missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/calculator.h"
#include "screen/screen.h"
#include "tests/support/memory_window.h"

namespace {

constexpr int BATCHES = 15;
constexpr int PASSES_PER_BATCH = 20000;
constexpr double PASS_MICROSECONDS = 20;

// Microseconds per pass of each batch; `typing` queues a digit before every
// pass, so that each one appends to the entry, echoes it and recomputes.
std::vector<double> TimeBatches(bool typing) {
    std::vector<double> perPass;
    for (int batch = 0; batch < BATCHES; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < PASSES_PER_BATCH; ++pass) {
            if (typing) {
                TypeKey(std::string(1, static_cast<char>('1' + pass % 9)));
            }
            RunPass();
        }
        const std::chrono::duration<double, std::micro> elapsed =
            std::chrono::steady_clock::now() - start;
        perPass.push_back(elapsed.count() / PASSES_PER_BATCH);
    }
    std::sort(perPass.begin(), perPass.end());
    return perPass;
}

void PrintRow(const char* figure, const std::vector<double>& sorted) {
    char summary[64];
    const double median = sorted[sorted.size() / 2];
    std::snprintf(summary, sizeof summary, "%.2f (%.2f-%.2f)", median, sorted.front(),
                  sorted.back());
    std::printf("%-36s %-20s %-22s %s\n", figure, summary, "<= 20",
                median <= PASS_MICROSECONDS ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    InitRuntime(argc, argv);
    UseMemoryWindow();
    StartUp();
    std::printf("%-36s %-20s %-22s %s\n", "figure, in memory", "kestrum", "target", "verdict");
    TimeBatches(false);  // warms the caches
    const std::vector<double> idle = TimeBatches(false);
    const std::vector<double> typing = TimeBatches(true);
    PrintRow("one pass without sleep, idle, us", idle);
    PrintRow("one pass without sleep, typing, us", typing);
    return 0;
}
