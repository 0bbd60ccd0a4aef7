#pragma once

#include "platform/RandomSource.h"

#include <cstdint>
#include <random>

// A Mersenne twister, seeded from the system's entropy unless a seed is given.
class StdRandomSource : public RandomSource {
public:
    StdRandomSource();
    explicit StdRandomSource(std::uint64_t seed);

    double unit() override;

private:
    std::mt19937_64 m_engine;
};
