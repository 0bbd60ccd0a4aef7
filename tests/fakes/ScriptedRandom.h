#pragma once

#include "platform/RandomSource.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>

// Hands out the values the test wrote down, in order. A draw nobody scripted, or a value
// still waiting when the test checks or ends, fails the test: the draw order of every
// decision is part of what is tested.
class ScriptedRandom : public RandomSource {
public:
    ScriptedRandom() = default;
    ScriptedRandom(std::initializer_list<double> values) : m_values(values) {}
    ~ScriptedRandom() override { expectDrained(); }

    double unit() override {
        ++m_draws;
        if (m_values.empty()) {
            ADD_FAILURE() << "unscripted random draw #" << m_draws;
            return 0.5;
        }
        const double r = m_values.front();
        m_values.pop_front();
        return r;
    }

    void script(std::initializer_list<double> values) { m_values.insert(m_values.end(), values); }
    void push(double value) { m_values.push_back(value); }
    int remaining() const { return static_cast<int>(m_values.size()); }
    int draws() const { return m_draws; }

    // Fails on values left over, then forgets them so they are reported once.
    void expectDrained() {
        if (!m_values.empty()) {
            ADD_FAILURE() << m_values.size() << " scripted random value(s) never drawn";
            m_values.clear();
        }
    }

private:
    std::deque<double> m_values;
    int m_draws = 0;
};
