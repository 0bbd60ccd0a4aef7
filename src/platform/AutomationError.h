#pragma once

// The numbers an automation script run or a permission query ends with. They are the
// scripting platform's own error numbers; a runner or a query that does not speak that
// language answers with the same numbers, so the guard reads one meaning from either.
// Any other number may arrive too: the enum holds it as it is.
enum class AutomationError : int {
    none = 0,             // the script ran; the query: the application may be automated
    noNumber = -1,        // booked for a failure that carried no number
    notRunning = -600,    // the application is not running
    refused = -1708,      // the application does not understand the script
    timedOut = -1712,     // no answer in time
    noSuchObject = -1728, // what the script names is not there (no tab to close)
    notPermitted = -1743, // the user does not allow automating the application
    wouldAsk = -1744,     // the user was never asked; asking would show the consent prompt
};
