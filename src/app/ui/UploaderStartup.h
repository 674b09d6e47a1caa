#pragma once

#include <memory>

class UploaderApp;

// Everything the offline uploader does between creating the application
// object and running its event loop: its settings' names, the guards of the
// pointer and its window, shown.
std::unique_ptr<UploaderApp> startUploader();
