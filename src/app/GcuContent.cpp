#include "app/GcuContent.h"
#include "app/LogCategories.h"

#include "comm/Frame.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int DefaultAnswerTimeoutMs = 5000;
// Maps named in a note; the rest are counted.
constexpr int NamedMaps = 3;

QString listOfMaps(const QStringList &names)
{
    QStringList quoted;
    for (int k = 0; k < names.size() && k < NamedMaps; ++k)
        quoted << QStringLiteral("\"%1\"").arg(names.at(k));
    QString text = quoted.join(QStringLiteral(", "));
    if (names.size() > NamedMaps)
        text += QStringLiteral(" and %1 more").arg(names.size() - NamedMaps);
    return (names.size() == 1 ? QStringLiteral("map ") : QStringLiteral("maps ")) + text;
}

// The maps live tuning writes, by tuner id; with `strip`, their cells are
// then left out of `data`: what the stored configuration must equal.
bool takeTunedMaps(ConfigData *data, QMap<int, GcuContent::Grid> *maps, bool strip)
{
    maps->clear();
    for (Map &map : *data->mutable_maps()) {
        if (map.maptunerid() == 0)
            continue;
        Map3D grid;
        if (!grid.ParseFromString(map.config()))
            return false;
        GcuContent::Grid g;
        g.x = QVector<int>(grid.x().begin(), grid.x().end());
        g.y = QVector<int>(grid.y().begin(), grid.y().end());
        g.values = QVector<int>(grid.values().begin(), grid.values().end());
        maps->insert(int(map.maptunerid()), g);
        if (strip) {
            grid.clear_values();
            map.set_config(grid.SerializeAsString());
        }
    }
    return true;
}

} // namespace

const QString GcuContent::SendOrDownloadText =
    QStringLiteral("To tune live again, send this configuration (Device > Send configuration to DAZ) or "
                   "download the GCU's (Device > Download configuration from DAZ).");
const QString GcuContent::SendOrLiveReadText =
    QStringLiteral("To tune live again, send this configuration (Device > Send configuration to DAZ), or take "
                   "the GCU's values with the map's live read (right click on the map > Start Live Read).");

bool GcuContent::tunedMaps(const QByteArray &image, QMap<int, Grid> *maps)
{
    ConfigData data;
    if (!Frame::decodeMessage(image, &data))
        return false;
    return takeTunedMaps(&data, maps, false);
}

GcuContent::Verdict GcuContent::judge(const QString &gcu, const Reads &reads, const QByteArray &image,
                                      const ModelView &view)
{
    Verdict v;
    v.wayBack = SendOrDownloadText;
    // Without a model there is nothing to tune and nothing to compare.
    if (image.isEmpty()) {
        v.allowed = true;
        v.wayBack.clear();
        return v;
    }
    // What it stores.
    if (reads.storedResult == Reads::NotAnswered) {
        v.reason = QStringLiteral("%1 did not answer when asked for its configuration").arg(gcu);
        return v;
    }
    if (reads.storedResult != 0) {
        v.reason = QStringLiteral("%1 could not read its configuration").arg(gcu);
        return v;
    }
    const QByteArray &data = reads.stored;
    quint32 length = 0;
    for (int i = 0; i < 4 && i < data.size(); ++i)
        length |= quint32(uchar(data.at(i))) << (8 * i);
    if (length == 0) {
        v.reason = QStringLiteral("%1 holds no configuration").arg(gcu);
        return v;
    }
    ConfigData held;
    if (!Frame::decodeMessage(data, &held) || held.drivers_size() < 1) {
        v.reason = QStringLiteral("%1 holds a configuration the suite cannot read").arg(gcu);
        return v;
    }
    // Most often the GCU stores the model byte for byte (it was sent, or
    // downloaded into it): then one decode serves both.
    const bool sameBytes = data.startsWith(image);
    ConfigData model;
    if (!sameBytes && !Frame::decodeMessage(image, &model)) {
        v.reason = QStringLiteral("the configuration shown cannot be encoded");
        return v;
    }
    const QString heldName = view.gearboxOf ? view.gearboxOf(int(held.drivers(0).type())) : QString();
    if (heldName.isEmpty()) {
        v.reason = QStringLiteral("%1 holds a configuration for a gearbox the suite does not know").arg(gcu);
        return v;
    }
    const ConfigData &shownData = sameBytes ? held : model;
    const QString shownName =
        shownData.drivers_size() > 0 && view.gearboxOf ? view.gearboxOf(int(shownData.drivers(0).type())) : QString();
    if (shownName != heldName) {
        v.reason = QStringLiteral("%1 holds a configuration for %2").arg(gcu, heldName);
        return v;
    }
    QMap<int, Grid> shown;
    QMap<int, Grid> stored;
    if (!takeTunedMaps(&held, &stored, !sameBytes)
        || (!sameBytes
            && (!takeTunedMaps(&model, &shown, true) || held.SerializeAsString() != model.SerializeAsString()))) {
        v.reason = QStringLiteral("%1 holds a %2 configuration with other values").arg(gcu, heldName);
        return v;
    }
    if (sameBytes)
        shown = stored;

    // What it runs.
    auto label = [&view](int tunerId) {
        const QString name = view.mapLabel ? view.mapLabel(tunerId) : QString();
        return name.isEmpty() ? QStringLiteral("tuner id %1").arg(tunerId) : name;
    };
    QStringList unanswered;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (!reads.running.contains(it.key()))
            unanswered << label(it.key());
        else if (reads.running.value(it.key()) != it.value())
            v.differingMaps << label(it.key());
    }
    if (!unanswered.isEmpty()) {
        v.reason = QStringLiteral("%1 did not say what it runs in %2").arg(gcu, listOfMaps(unanswered));
        return v;
    }
    if (!v.differingMaps.isEmpty()) {
        v.onlyRunningMapsDiffer = true;
        v.reason = QStringLiteral("%1 runs other values in %2").arg(gcu, listOfMaps(v.differingMaps));
        v.wayBack = SendOrLiveReadText;
        return v;
    }
    v.allowed = true;
    v.wayBack.clear();
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const Grid running = reads.running.value(it.key());
        const Grid kept = stored.value(it.key());
        int cells = 0;
        if (running.x != kept.x || running.y != kept.y || running.values.size() != kept.values.size()) {
            cells = running.values.size();
        } else {
            for (int k = 0; k < running.values.size(); ++k)
                cells += running.values.at(k) != kept.values.at(k) ? 1 : 0;
        }
        if (cells > 0) {
            v.unstoredCells += cells;
            v.unstoredMaps << label(it.key());
        }
    }
    if (v.unstoredCells > 0)
        v.unstoredText = QStringLiteral("%1 runs %2 live-edited %3 it has not stored (%4): a Send stores %5")
                             .arg(gcu)
                             .arg(v.unstoredCells)
                             .arg(v.unstoredCells == 1 ? QStringLiteral("cell") : QStringLiteral("cells"),
                                  listOfMaps(v.unstoredMaps),
                                  v.unstoredCells == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return v;
}

GcuContent::GcuContent(GcuReadLinkIF *link, ModelView view, QObject *parent)
    : QObject(parent), m_link(link), m_view(std::move(view)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(DefaultAnswerTimeoutMs);
    connect(m_timer, &QTimer::timeout, this, &GcuContent::answerTimeout);
    // Nothing read yet: no link, nothing to judge.
    m_verdict.allowed = true;
}

GcuContent::~GcuContent() = default;

void GcuContent::setAnswerTimeout(int ms)
{
    m_timer->setInterval(ms);
}

QString GcuContent::gcuName() const
{
    return m_serial.isEmpty() ? QStringLiteral("the GCU") : QStringLiteral("GCU %1").arg(m_serial);
}

void GcuContent::read(const QString &serial)
{
    m_serial = serial;
    m_linkOpen = true;
    m_stale.clear();
    m_staleWayBack.clear();
    m_reads = Reads();
    m_mapsOwed.clear();
    m_storedIn = false;
    m_verdict = Verdict();
    const QByteArray image = m_view.image ? m_view.image() : QByteArray();
    if (image.isEmpty()) {
        m_reading = false;
        m_timer->stop();
        m_verdict = judge(gcuName(), m_reads, image, m_view);
        emit changed(false);
        return;
    }
    m_reading = true;
    emit changed(false);
    // Only which maps are tuned: their cells are compared once all is read.
    ConfigData model;
    QVector<int> maps;
    if (Frame::decodeMessage(image, &model))
        for (const Map &map : model.maps())
            if (map.maptunerid() != 0)
                maps << int(map.maptunerid());
    std::sort(maps.begin(), maps.end());
    maps.erase(std::unique(maps.begin(), maps.end()), maps.end());
    if (!m_link || !m_link->readUserSegment()) {
        // The link takes nothing now (an upload runs): judged as unanswered.
        m_reading = false;
        decide();
        return;
    }
    for (int tunerId : qAsConst(maps))
        if (m_link->readRunningMap(tunerId))
            m_mapsOwed.insert(tunerId);
    m_timer->start();
}

void GcuContent::forget()
{
    m_timer->stop();
    m_linkOpen = false;
    m_reading = false;
    m_mapsOwed.clear();
    m_reads = Reads();
    m_stale.clear();
    m_staleWayBack.clear();
    m_busy.clear();
    m_verdict = Verdict();
    m_verdict.allowed = true;
    emit changed(false);
}

void GcuContent::setBusy(const QString &why, BusyReads reads)
{
    if (reads == AbandonReads && m_reading) {
        m_timer->stop();
        m_reading = false;
        m_mapsOwed.clear();
        if (m_link && !m_storedIn)
            m_link->cancelUserSegmentRead();
        m_verdict = Verdict();
        m_verdict.reason = QStringLiteral("%1 was not read to the end").arg(gcuName());
        m_verdict.wayBack = SendOrDownloadText;
    }
    if (m_busy == why)
        return;
    m_busy = why;
    emit changed(false);
}

void GcuContent::modelLeftGcu(const QString &why, const QString &wayBack)
{
    if (!m_linkOpen)
        return;
    // Answers still owed belong to a comparison with a model that is gone.
    if (m_reading) {
        m_reading = false;
        m_timer->stop();
        m_mapsOwed.clear();
        if (m_link && !m_storedIn)
            m_link->cancelUserSegmentRead();
    }
    m_stale = why;
    m_staleWayBack = wayBack.isEmpty() ? SendOrDownloadText : wayBack;
    emit changed(false);
}

void GcuContent::userSegmentRead(int result, const QByteArray &data)
{
    if (!m_reading || m_storedIn)
        return;
    m_storedIn = true;
    m_reads.storedResult = result;
    m_reads.stored = data;
    if (m_mapsOwed.isEmpty()) {
        decide();
        return;
    }
    m_timer->start();
}

void GcuContent::runningMapRead(int tunerId, const QVector<int> &x, const QVector<int> &y,
                                const QVector<int> &values)
{
    if (!m_linkOpen)
        return;
    // Every answer says what the GCU runs now, also a map's live read.
    m_reads.running.insert(tunerId, Grid{x, y, values});
    if (m_reading) {
        m_mapsOwed.remove(tunerId);
        if (m_storedIn && m_mapsOwed.isEmpty())
            decide();
        else
            m_timer->start();
        return;
    }
    // A live read that took the GCU's values into the model may be the way
    // back: judged again against the model as it is now.
    // Brought back, it is said as a connection's verdict is.
    if (m_stale.isEmpty() && m_verdict.onlyRunningMapsDiffer) {
        m_verdict = judge(gcuName(), m_reads, m_view.image ? m_view.image() : QByteArray(), m_view);
        emit changed(m_verdict.allowed);
    }
}

void GcuContent::answerTimeout()
{
    if (!m_reading)
        return;
    qCDebug(lcApp) << "GcuContent: no answer within" << m_timer->interval() << "ms; the stored configuration"
                   << (m_storedIn ? "came," : "did not come,") << m_mapsOwed.size() << "maps owed";
    decide();
}

void GcuContent::decide()
{
    m_timer->stop();
    m_reading = false;
    m_mapsOwed.clear();
    m_verdict = judge(gcuName(), m_reads, m_view.image ? m_view.image() : QByteArray(), m_view);
    qCDebug(lcApp) << "GcuContent:" << (m_verdict.allowed ? "live tuning may come on" : "live tuning stays off:")
                   << m_verdict.reason << m_verdict.unstoredText;
    emit changed(true);
}

bool GcuContent::liveTuningAllowed() const
{
    if (!m_linkOpen)
        return true;
    return !m_reading && m_busy.isEmpty() && m_stale.isEmpty() && m_verdict.allowed;
}

QString GcuContent::offReason() const
{
    if (!m_linkOpen)
        return QString();
    if (!m_busy.isEmpty())
        return m_busy;
    if (!m_stale.isEmpty())
        return m_stale;
    if (m_reading)
        return QStringLiteral("%1 is being read to learn what it holds and runs").arg(gcuName());
    return m_verdict.reason;
}

QString GcuContent::wayBack() const
{
    if (!m_linkOpen)
        return QString();
    if (!m_busy.isEmpty() || m_reading)
        return QString();
    if (!m_stale.isEmpty())
        return m_staleWayBack;
    return m_verdict.wayBack;
}

bool GcuContent::runningMapsMayBeTaken() const
{
    return m_linkOpen && !m_reading && m_busy.isEmpty() && m_stale.isEmpty() && m_verdict.onlyRunningMapsDiffer;
}
