#pragma once

#include <QMap>
#include <QString>

// Map category code ("MC_GENERAL", ...) -> title shown in the tree of maps.
extern const QMap<QString, QString> MapCategory_descriptions;
// Map category code -> display position (0 to 14).
extern const QMap<QString, int> MapCategory_indexes;
