#pragma once

#include <QDir>
#include <QString>

// Dictionaries that resolve names against the protobuf descriptors write their
// failures to log files in the folder "ErrorLog" under a base folder. The base
// folder is the program's folder unless set otherwise (tests point it at a
// folder of their own so that parallel test runs never share a log).
void setErrorLogBaseFolder(const QString &folder);
QString errorLogBaseFolder();

// The "ErrorLog" folder, created when missing. If it cannot be created or
// entered, the base folder itself.
QDir errorLogDir();
