#pragma once

#include "platform/AutomationError.h"

#include <QHash>
#include <QString>

#include <optional>

// The outcome of one automation script.
struct ScriptResult {
    enum class Status {
        NotCreated, // the script text could not be compiled into a script
        Succeeded,  // `text` holds the result, possibly empty
        Failed,     // `errorNumber` holds the error number when the runner gave one
    };
    Status status = Status::Failed;
    QString text;
    std::optional<AutomationError> errorNumber;

    static ScriptResult success(QString text) { return {Status::Succeeded, std::move(text), {}}; }
    static ScriptResult failure(std::optional<AutomationError> number) {
        return {Status::Failed, {}, number};
    }
    static ScriptResult notCreated() { return {Status::NotCreated, {}, {}}; }
};

// What one script text asks of which browser, for runners that carry out a known set of texts
// themselves instead of handing them to a script engine.
struct ScriptCommand {
    enum class Kind { Read, Close, Activate, Keystroke };
    QString bundleID; // empty for the keystroke, which names no browser
    Kind kind = Kind::Read;
    friend bool operator==(const ScriptCommand&, const ScriptCommand&) = default;
};
// Every text the guard may send, each with what it asks for.
using ScriptCatalogue = QHash<QString, ScriptCommand>;

// Runs an automation script synchronously on the main thread.
class ScriptRunner {
public:
    virtual ~ScriptRunner();
    virtual ScriptResult run(const QString& source) = 0;
};

// The platform's automation permission check for one application.
// Called off the main thread: implementations must be thread-safe.
class AutomationQuery {
public:
    virtual ~AutomationQuery();
    // The platform's answer: `none` granted, `notPermitted` denied, `wouldAsk` never asked,
    // `notRunning` application not running, anything else unknown.
    virtual AutomationError query(const QString& bundleID, bool askUserIfNeeded) = 0;
};
