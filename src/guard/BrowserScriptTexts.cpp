/*
 * Builds the table from each script text, exactly as BrowserScript::run() would pass it on, to the
 * browser and the kind of action it stands for.
 */
#include "guard/BrowserScriptTexts.h"

#include "guard/Browser.h"
#include "guard/BrowserScript.h"

ScriptCatalogue browserScriptTexts() {
    using Kind = ScriptCommand::Kind;
    ScriptCatalogue texts;
    for (const Browser& browser : Browser::all()) {
        texts.insert(BrowserScript::wrapped(BrowserScript::readScript(browser)),
                     {browser.bundleID, Kind::Read});
        texts.insert(
            BrowserScript::wrapped(BrowserScript::closeScript(browser.bundleID, browser.flavor)),
            {browser.bundleID, Kind::Close});
        // closeActiveTab() falls back to activation for this flavor alone.
        if (browser.flavor == Browser::Flavor::arc)
            texts.insert(BrowserScript::wrapped(BrowserScript::activateScript(browser.bundleID)),
                         {browser.bundleID, Kind::Activate});
    }
    // The text names no browser, so one entry outside the loop serves.
    texts.insert(BrowserScript::wrapped(BrowserScript::keystrokeScript()),
                 {QString(), Kind::Keystroke});
    return texts;
}
