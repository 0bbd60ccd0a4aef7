#pragma once

#include <QString>

#include <optional>

// The desktop's default handler for web addresses.
struct DefaultWebHandler {
    // Its name as the desktop shows it ("Firefox ESR").
    QString displayName;
    // The browser table's identifier when it is one of our browsers.
    std::optional<QString> bundleID;
    friend bool operator==(const DefaultWebHandler&, const DefaultWebHandler&) = default;
};

// Asks the desktop which program opens https addresses. It reads the desktop's files: call it
// off the main thread where a wait would be felt.
class DefaultBrowser {
public:
    virtual ~DefaultBrowser();
    virtual std::optional<DefaultWebHandler> httpsHandler() const = 0;
};
