#pragma once

#include "platform/ScriptRunner.h"

// Every text BrowserScript can hand a runner, built by BrowserScript itself, so that a runner
// that recognizes texts and the scripts can never drift apart.
ScriptCatalogue browserScriptTexts();
