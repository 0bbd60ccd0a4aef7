#pragma once

#include "platform/ScriptRunner.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

class BrowserBridge;
class BrowserProcessInfo;

// Runs the guard's browser scripts through our extension instead of a script engine.
// It accepts exactly the texts of the catalogue it is handed (the guard's own: the read in
// both dialects and the close in both, inside the time-out wrapper, and Arc's two fallback
// steps) and carries each out through the bridge for the browser the text names. Any other
// text is refused with an error number.
//
// Runs on the bridge's thread (the main thread) and blocks it at most `timeout`, waiting
// on the bridge's sockets alone: no event loop runs meanwhile.
class BridgeScriptRunner : public ScriptRunner {
public:
    static constexpr std::chrono::milliseconds kTimeout{1500};

    // The numbers the guard reads, and ours.
    static constexpr int kTimedOut = -1712;     // no answer in time
    static constexpr int kNotPermitted = -1743; // running, but no extension connected
    static constexpr int kNotRunning = -600;
    static constexpr int kNoWindow = -1728; // nothing to close
    static constexpr int kRefused = -1708;  // not a text we carry out

    BridgeScriptRunner(BrowserBridge& bridge, const BrowserProcessInfo& processes,
                       ScriptCatalogue accepted,
                       std::chrono::milliseconds timeout = kTimeout);

    ScriptResult run(const QString& source) override;

    using Command = ScriptCommand::Kind;
    using Accepted = ScriptCommand;
    // What a text asks for, when it is one of the accepted texts.
    static std::optional<Accepted> recognize(const ScriptCatalogue& accepted,
                                             const QString& source);

private:
    BrowserBridge& m_bridge;
    ScriptCatalogue m_accepted;
    const BrowserProcessInfo& m_processes;
    std::chrono::milliseconds m_timeout;
};
