#pragma once

#include <QString>

// The update server's base address, without a trailing slash: the
// environment variable SUITE_UPDATE_URL when set, else the setting
// "updateServer/baseUrl", else the built-in HTTPS address. The main window's
// update check asks it for the version text and the installer; both firmware
// windows relay to its host.
QString updateServerBaseUrl();
