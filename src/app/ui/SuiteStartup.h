#pragma once

#include <QStringList>

#include <memory>

class AppManager;
class QApplication;

// Everything the program does between creating the application object and
// running its event loop: logging, resources, style, the gearbox catalogue and
// the application manager with its main window (the configuration file named
// by the first argument loaded), and the program's end on a signal. The start-up benchmark runs the very same.
std::unique_ptr<AppManager> startSuite(QApplication &app, QStringList arguments);
