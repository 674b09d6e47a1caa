#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// The answers a GCU still owes to links that ended on its port. The GCU
// answers what it was asked, in order, whoever asked it and however the link
// that asked ended: those answers come first on the next link on that port,
// of the same window or another one. So they belong to the port, not to one
// link, and the next link knows them as nobody's.
class PortOwed
{
public:
    struct Answer {
        // The kind of the request that waits for it.
        int requestKind = 0;
        // For a ping: its number, which its pong names.
        quint32 pingSeq = 0;
    };
    // A link on `path` ended with these owed, oldest first; they come after
    // any still owed to links before it.
    static void leave(const QString &path, const std::vector<Answer> &owed);
    // What `path` is owed, oldest first; the port owes nothing after.
    static std::vector<Answer> take(const QString &path);
    // A ping number no earlier link of this program used, in any window, so
    // that a pong owed to an ended link is never read as the next link's;
    // and unlikely to be one an earlier run left unanswered in the GCU.
    static quint32 freshPingNumber();
};
