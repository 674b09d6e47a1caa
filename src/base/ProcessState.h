#pragma once

#include <QtGlobal>

// The state the system shows for the process `pid`: the letter after its
// name in /proc/<pid>/stat ('R' running, 'S' sleeping, 'T' or 't' stopped,
// 'Z' ended but not yet reaped...); 0 where it shows none.
char processState(qint64 pid);
