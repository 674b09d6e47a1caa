/*
 * Holds whether a GCU is connected and live tuning is on, and words the notes shown about both
 * from the GcuContent it was given. Without one, no unstored edits are reported and live tuning is
 * not held back. Connecting tries to turn live tuning on and disconnecting turns it off. The order
 * of those steps matters, because setLiveTuningEnabled() ignores calls made while no GCU is
 * connected.
 */
#include "app/StateTracker.h"
#include "app/GcuContent.h"
#include "base/LogCategories.h"

#include <QDebug>

// The single tracker lives in the core library, so code without the
// application manager (the link, models, tests) reaches it too.
StateTracker &StateTracker::instance()
{
    static StateTracker tracker;
    return tracker;
}

void StateTracker::setLiveTuningEnabled(bool enabled)
{
    // This holds for switching off too: while disconnected the call changes nothing and emits
    // nothing.
    if (!gcuConnected) {
        qCDebug(lcApp) << "void StateTracker::setLiveTuningEnabled(bool)"
                 << "Cannot enable live tuning while GCU is disconnected!";
        return;
    }
    if (enabled && !liveTuningMayComeOn()) {
        qCDebug(lcApp) << "void StateTracker::setLiveTuningEnabled(bool)"
                       << "Live tuning stays off:" << liveTuningOffReason();
        enabled = false;
    }
    // Emitted even when the value stays the same or the request was turned down, so a control that
    // asked for on hears that it is off.
    liveTuningEnabled = enabled;
    emit liveTuningStatusChanged(enabled);
}

void StateTracker::setGcuContent(const GcuContent *content)
{
    // The former content is cut off first, or its later changes would still be announced here as
    // the new one's.
    if (m_content)
        disconnect(m_content, nullptr, this, nullptr);
    m_content = content;
    if (content)
        connect(content, &GcuContent::unstoredChanged, this, &StateTracker::unstoredLiveEditsChanged);
    emit unstoredLiveEditsChanged();
}

QString StateTracker::unstoredLiveEdits() const
{
    return gcuConnected && m_content ? m_content->unstoredText() : QString();
}

const QString StateTracker::UnstoredText = GcuContent::unstoredWords().note;

QString StateTracker::unstoredLiveEditsToolTip() const
{
    const QString text = unstoredLiveEdits();
    if (text.isEmpty())
        return QString();
    // The text is escaped before it goes into the paragraph, so a "<" in it shows as a character
    // and is not read as markup.
    return QStringLiteral("<p>%1</p>")
        .arg(QStringLiteral("%1. %2").arg(text, GcuContent::unstoredWords().advice).toHtmlEscaped());
}

bool StateTracker::liveTuningMayComeOn() const
{
    return !m_content || m_content->liveTuningAllowed();
}

QString StateTracker::liveTuningOffReason() const
{
    return m_content ? m_content->offReason() : QString();
}

QString StateTracker::liveTuningWayBack() const
{
    return m_content ? GcuContent::wordsFor(m_content->wayBack()).advice : QString();
}

const QString StateTracker::OffSendOrDownloadText = GcuContent::wordsFor(GcuContent::WayBack::SendOrDownload).note;
const QString StateTracker::OffSendOrLiveReadText = GcuContent::wordsFor(GcuContent::WayBack::SendOrLiveRead).note;
const QString StateTracker::OffSendText = GcuContent::wordsFor(GcuContent::WayBack::Send).note;

QString StateTracker::liveTuningOffLabel() const
{
    // With no content, or no way back to name, the label falls back to the send or download
    // wording and does not depend on live tuning being off.
    const GcuContent::WayBack wayBack = m_content ? m_content->wayBack() : GcuContent::WayBack::None;
    return GcuContent::wordsFor(wayBack == GcuContent::WayBack::None ? GcuContent::WayBack::SendOrDownload : wayBack)
        .note;
}

bool StateTracker::liveTuningNotesWait() const
{
    return gcuConnected && !liveTuningEnabled && m_content && m_content->readingQuietly();
}

QString StateTracker::liveTuningOffToolTip(const QString &edits) const
{
    const QString reason = liveTuningOffReason().isEmpty() ? QStringLiteral("live tuning is off") : liveTuningOffReason();
    const QString wayBack = liveTuningWayBack();
    // Said by the note of unstored edits while live tuning is on; this note
    // stands in its place while it is off.
    const QString unwritten = gcuConnected && m_content ? m_content->unwrittenText() : QString();
    // With edits "Map changes" and no reason, way back or unwritten text this reads "Map changes
    // are not sent to the GCU: live tuning is off." All four texts go in through one arg() call,
    // so a "%1" inside one of them is not filled by the next.
    return QStringLiteral("<p>%1</p>")
        .arg(QStringLiteral("%1 are not sent to the GCU: %2.%3%4")
                 .arg(edits, reason, wayBack.isEmpty() ? QString() : QLatin1Char(' ') + wayBack,
                      unwritten.isEmpty() ? QString() : QStringLiteral(" %1.").arg(unwritten))
                 .toHtmlEscaped());
}

// Live tuning being on is enough by itself; while it is off, a connected GCU and the content's
// consent are both needed.
bool StateTracker::liveReadsMayBeTaken() const
{
    return liveTuningEnabled || (gcuConnected && m_content && m_content->runningMapsMayBeTaken());
}

void StateTracker::setGcuConnected(bool connected)
{
    if (connected) {
        // Has to be set before live tuning is asked for, which would otherwise be ignored.
        gcuConnected = true;
        emit connectionStatusChanged(true);
        setLiveTuningEnabled(true);
    } else {
        // The reverse order of connecting: once `gcuConnected` is false this call would return
        // early and live tuning would stay marked as on. Listeners thus hear of live tuning going
        // off before the connection does.
        setLiveTuningEnabled(false);
        gcuConnected = false;
        emit connectionStatusChanged(false);
    }
}
