/*
 * Derives two lookup maps from one table of map categories, code to title and code to display
 * position. Since both come from the same rows, a code found in one is found in the other, and
 * moving a row changes its position without touching its title.
 */
#include "dictionaries/MapCategory.h"

#include <QList>

namespace {

struct CategoryRow
{
    const char* code;
    const char* title;
};

// In display order: a row's position in this table is its index.
const CategoryRow categoryRows[] = {
    {"MC_TAKE_UP", "Take-up"},
    {"MC_LINE_PRESSURE", "Line pressure"},
    {"MC_SHIFTING_METHOD", "Shifting method"},
    {"MC_SHIFTING_UP", "OL Upshift"},
    {"MC_SHIFTING_DOWN", "OL Downshift"},
    {"MC_CL", "CLOSED LOOP"},
    {"MC_PRESELECTION", "Preselection"},
    {"MC_TCC", "TCC tuning"},
    {"MC_AUTO_MODE", "Automatic mode"},
    {"MC_ECU_DEMANDS", "ECU demands"},
    {"MC_DBW_MOD", "DBW mod"},
    {"MC_GENERAL", "General"},
    {"MC_SAFETY", "Safety configuration"},
    {"MC_TORQUE_TABLES", "Torque tables"},
    {"MC_DEBUG", "Debug"},
};

QMap<QString, QString> buildDescriptions()
{
    QMap<QString, QString> map;
    for (const CategoryRow& row : categoryRows)
        map.insert(QString::fromLatin1(row.code), QString::fromLatin1(row.title));
    return map;
}

QMap<QString, int> buildIndexes()
{
    QMap<QString, int> map;
    // Counts rows from 0, so MC_TAKE_UP gets 0 and MC_DEBUG 14; inserting a row shifts the
    // positions of those below it.
    int index = 0;
    for (const CategoryRow& row : categoryRows)
        map.insert(QString::fromLatin1(row.code), index++);
    return map;
}

} // namespace

// Filled during static initialization, so static initializers in other source files must not rely
// on it.
const QMap<QString, QString> MapCategory_descriptions = buildDescriptions();
const QMap<QString, int> MapCategory_indexes = buildIndexes();
