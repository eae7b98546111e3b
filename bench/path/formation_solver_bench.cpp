// The formation slot solver alone, phase by phase, on the block moves of the formation benchmark's
// open maps: the walk table, the swaps to the fixpoint and the balancing pass, medians over the
// moves in µs. The facing is that of a straight leader path from the start cell to the destination
// cell, as over open ground. `bench_formation_solver [moves] [side]`.
#include "creatures/slot_walk_table.h"
#include "formation_bench_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

double micros(steady::time_point from, steady::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

} // namespace

int main(int argc, char** argv) {
    const int32_t moves = argc > 1 ? std::atoi(argv[1]) : 200;
    const int32_t side = argc > 2 ? std::atoi(argv[2]) : 256;
    std::printf("| members | moves | walk table (µs) | swaps (µs) | balancing pass (µs) | solver (µs) |\n");
    std::printf("|---|---|---|---|---|---|\n");
    slot_walk_table table;
    for (int32_t n : {16, 64, 200}) {
        const std::vector<path_point2> points = formation_block(n);
        std::mt19937 random(static_cast<uint32_t>(side * 100 + n));
        std::vector<double> fill, swaps, balance, whole;
        for (int32_t move = 0; move < moves; ++move) {
            const float span = side * 8.0f;
            const auto jitter = [&] { return static_cast<float>(random() % 200) - 100.0f; };
            const path_point2 from{span * 0.2f + jitter(), span * 0.5f + jitter()};
            const path_point2 to{span * 0.8f + jitter(), span * 0.5f + jitter()};
            const float dx = std::floor(to.x / 8) - std::floor(from.x / 8),
                        dy = std::floor(to.y / 8) - std::floor(from.y / 8);
            const float length = std::sqrt(dx * dx + dy * dy);
            const path_point2 f{dx / length, dy / length};
            table.reset(points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                const path_point2 p = points[i];
                table.set_member(i, from.x - p.x, from.y + p.y, to.x - p.x * f.x - p.y * f.y,
                                 to.y - p.x * f.y + p.y * f.x);
            }
            const steady::time_point t0 = steady::now();
            table.fill();
            const steady::time_point t1 = steady::now();
            table.swap_to_fixpoint();
            const steady::time_point t2 = steady::now();
            table.balance();
            const steady::time_point t3 = steady::now();
            fill.push_back(micros(t0, t1));
            swaps.push_back(micros(t1, t2));
            balance.push_back(micros(t2, t3));
            whole.push_back(micros(t0, t3));
        }
        std::printf("| %d | %d | %.1f | %.1f | %.1f | %.1f |\n", n, moves, median(fill), median(swaps),
                    median(balance), median(whole));
    }
    return 0;
}
