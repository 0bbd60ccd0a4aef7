#include "platform/linux/BrowserFocusReports.h"

BrowserFocusReports::~BrowserFocusReports() = default;
