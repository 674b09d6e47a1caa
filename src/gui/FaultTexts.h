#pragma once

#include <QMap>

// The fault window's fixed texts. The wording is the GCU maker's and is shown
// exactly as written here, misspellings included, since users look them up.
namespace FaultTexts {

// Fault mode -> text.
QMap<int, const char *> modes();
// GCU fault id -> description.
QMap<int, const char *> descriptions();
// Driver parameter number -> its field name in the driver message.
QMap<int, const char *> parameterNames();

// Mode of a critical fault: its row is emphasised and the window opens.
constexpr unsigned int CriticalMode = 3;

} // namespace FaultTexts
