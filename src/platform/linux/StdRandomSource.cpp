#include "platform/linux/StdRandomSource.h"

namespace {
std::uint64_t entropySeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}
} // namespace

StdRandomSource::StdRandomSource() : m_engine(entropySeed()) {}

StdRandomSource::StdRandomSource(std::uint64_t seed) : m_engine(seed) {}

double StdRandomSource::unit() {
    // 53 random bits over a grid that holds both 0 and 1, so either end can come up.
    constexpr std::uint64_t kTop = (std::uint64_t{1} << 53) - 1;
    return static_cast<double>(m_engine() >> 11) / static_cast<double>(kTop);
}
