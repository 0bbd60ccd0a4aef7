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
// Failures answer with the numbers the guard reads: `timedOut` when the extension does
// not answer in time, `notPermitted` when the browser runs without our extension
// connected, `notRunning` when it does not run (or has no Linux build), `noSuchObject`
// when there is no tab to close, and `refused` for a text we do not carry out.
//
// Runs on the bridge's thread (the main thread) and blocks it at most `timeout`, waiting
// on the bridge's sockets alone: no event loop runs meanwhile.
class BridgeScriptRunner : public ScriptRunner {
public:
    static constexpr std::chrono::milliseconds kTimeout{1500};

    BridgeScriptRunner(BrowserBridge& bridge, const BrowserProcessInfo& processes,
                       ScriptCatalogue accepted, std::chrono::milliseconds timeout = kTimeout);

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
