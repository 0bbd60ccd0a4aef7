// The automation query over the bridge: connection and process state turned into the
// automation numbers the guard knows.

#include "platform/linux/bridge/BridgeAutomationQuery.h"
#include "BridgeFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Checks how the connection, the age of the browser's process, the time the bridge has listened
// and the time since its host left become one AutomationError. The table test sets all four by
// hand through this fake and FakeBrowserProcesses, so no socket or clock is involved. The second
// test asks one query over the fixture's real bridge from four threads, while the main thread runs
// the event loop that takes hosts in and drops them.
class FakeBridgeState : public BridgeState {
public:
    bool isConnected(const QString& bundleID) const override {
        return connected.contains(bundleID);
    }
    std::optional<double> listeningFor() const override { return listening; }
    std::optional<double> disconnectedFor(const QString&) const override { return disconnected; }
    QStringList connected;
    std::optional<double> listening = 1000.0;
    std::optional<double> disconnected;
};

TEST(BridgeAutomationQuery, MapsConnectionAndProcessStateToTheNumbers) {
    // Designated initializers must follow the order of the members, which is why disconnected,
    // last here, comes after expected in the table. A case that leaves listening out gets a bridge
    // that has listened for 1000 seconds.
    struct Case {
        const char* name;
        bool connected = false;
        std::optional<double> running; // seconds its oldest process runs; none: not running
        std::optional<double> listening = 1000.0; // seconds the bridge listens; none: never
        AutomationError expected;
        std::optional<double> disconnected = std::nullopt; // seconds since its host left
    };
    using E = AutomationError;
    // A connection outranks the rest: the last case left 0.5 seconds ago and is still none.
    // Without one, a young process, a young bridge or a fresh departure each give wouldAsk. The
    // start-up window ends somewhere above 3 and no later than 10 seconds, as those two cases
    // show.
    const Case cases[] = {
        {.name = "connected", .connected = true, .running = 500.0, .expected = E::none},
        {.name = "connected while its processes are not seen",
         .connected = true,
         .expected = E::none},
        {.name = "not running", .expected = E::notRunning},
        {.name = "running long without extension", .running = 500.0, .expected = E::notPermitted},
        {.name = "started seconds ago", .running = 3.0, .expected = E::wouldAsk},
        {.name = "just past the start-up window", .running = 10.0, .expected = E::notPermitted},
        {.name = "running long, but we only just started",
         .running = 500.0,
         .listening = 2.0,
         .expected = E::wouldAsk},
        {.name = "running long, bridge never listened",
         .running = 500.0,
         .listening = std::nullopt,
         .expected = E::notPermitted},
        {.name = "started seconds ago, bridge never listened",
         .running = 1.0,
         .listening = std::nullopt,
         .expected = E::wouldAsk},
        {.name = "its host left a moment ago",
         .running = 500.0,
         .expected = E::wouldAsk,
         .disconnected = 1.5},
        {.name = "its host left long ago",
         .running = 500.0,
         .expected = E::notPermitted,
         .disconnected = 60.0},
        {.name = "connected again",
         .connected = true,
         .running = 500.0,
         .expected = E::none,
         .disconnected = 0.5},
    };
    for (const Case& c : cases) {
        FakeBridgeState state;
        if (c.connected)
            state.connected = {kChromium};
        // Assigned even when empty, since an empty value means the bridge never listened and has
        // to replace the fake's default of 1000.
        state.listening = c.listening;
        state.disconnected = c.disconnected;
        FakeBrowserProcesses processes;
        processes.set(kChromium, c.running);
        BridgeAutomationQuery query(state, processes);
        EXPECT_EQ(query.query(kChromium, false), c.expected) << c.name;
        // There is no prompt: asking gives the same.
        EXPECT_EQ(query.query(kChromium, true), c.expected) << c.name;
    }
}

// The query over a real bridge, asked from worker threads as the guard does.
class BridgeAutomationQueryTest : public BridgeFixture {};

TEST_F(BridgeAutomationQueryTest, QueryFromWorkerThreadsWhileHostsComeAndGo) {
    FakeBrowserProcesses processes;
    // At 500 seconds the browser is well past its start-up, so a wouldAsk below comes from the
    // bridge's side and not from a young process.
    processes.set(kChromium, 500.0);
    BridgeAutomationQuery query(*m_bridge, processes);
    std::atomic<bool> stop{false};
    std::atomic<int> granted{0};
    std::atomic<int> other{0};
    std::vector<std::thread> workers;
    // The workers share the query and the counters by reference, so they have to be joined before
    // this function returns.
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                const AutomationError answer = query.query(kChromium, false);
                (answer == AutomationError::none ? granted : other)++;
                if (answer != AutomationError::none && answer != AutomationError::wouldAsk)
                    ADD_FAILURE() << ::testing::PrintToString(answer); // the bridge is seconds old
            }
        });
    }
    // Waiting for the bridge to notice the departure keeps the rounds apart: otherwise the next
    // connectedHost could be satisfied by the old connection. The check is an EXPECT because
    // returning early would destroy joinable threads, which ends the process.
    for (int round = 0; round < 5; ++round) {
        connectedHost(kChromium);
        m_peers.clear();
        EXPECT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    }
    // Has to come before the joins, as the workers loop until they see it.
    stop = true;
    for (auto& w : workers)
        w.join();
    // Shows that the workers asked at all. How the answers split between the two counters depends
    // on thread timing, so just the sum is checked.
    EXPECT_GT(granted + other, 0);
}

} // namespace
