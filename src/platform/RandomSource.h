#pragma once

// Where the cat's whims come from.
class RandomSource {
public:
    virtual ~RandomSource();
    // A number uniform in [0, 1], both ends included.
    virtual double unit() = 0;
};
