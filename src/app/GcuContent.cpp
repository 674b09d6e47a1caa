#include "app/GcuContent.h"
#include "base/ShownText.h"
#include "app/LiveEditRecord.h"
#include "base/LogCategories.h"

#include "comm/Frame.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int DefaultAnswerTimeoutMs = 5000;
// Maps or inputs named in a note; the rest are counted.
constexpr int NamedMaps = 3;

// The first names, and how many more.
QString listOf(const QStringList &names)
{
    QString text = names.mid(0, NamedMaps).join(QStringLiteral(", "));
    if (names.size() > NamedMaps)
        text += QStringLiteral(" and %1 more").arg(names.size() - NamedMaps);
    return text;
}

QString listOfMaps(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << QStringLiteral("\"%1\"").arg(name);
    return (names.size() == 1 ? QStringLiteral("map ") : QStringLiteral("maps ")) + listOf(quoted);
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

const GcuContent::WayBackWords &GcuContent::wordsFor(WayBack wayBack)
{
    static const WayBackWords none;
    static const WayBackWords sendOrDownload{
        QStringLiteral("Live tuning OFF - send or download"), QStringLiteral("Send or download to tune live."),
        QStringLiteral("To tune live again, send this configuration (Device > Send configuration to DAZ) or "
                       "download the GCU's (Device > Download configuration from DAZ).")};
    static const WayBackWords sendOrLiveRead{
        QStringLiteral("Live tuning OFF - send or live read"), QStringLiteral("Send, or read the map live."),
        QStringLiteral("To tune live again, send this configuration (Device > Send configuration to DAZ), or take "
                       "the GCU's values with the map's live read (right click on the map > Start Live Read).")};
    static const WayBackWords send{
        QStringLiteral("Live tuning OFF - send"), QStringLiteral("Send to tune live."),
        QStringLiteral("To tune live again, send this configuration (Device > Send configuration to DAZ): the GCU "
                       "then stores and runs it. A download would not tell what the GCU runs.")};
    static const WayBackWords sendNothingToDownload{
        QStringLiteral("Live tuning OFF - send"), QStringLiteral("Send to tune live."),
        QStringLiteral("To tune live again, send this configuration (Device > Send configuration to DAZ): what "
                       "the GCU holds now cannot be loaded into the suite.")};
    switch (wayBack) {
    case WayBack::SendNothingToDownload:
        return sendNothingToDownload;
    case WayBack::SendOrDownload:
        return sendOrDownload;
    case WayBack::SendOrLiveRead:
        return sendOrLiveRead;
    case WayBack::Send:
        return send;
    case WayBack::None:
        break;
    }
    return none;
}

const GcuContent::WayBackWords &GcuContent::unstoredWords()
{
    static const WayBackWords words{
        QStringLiteral("Live edits not stored - send"), QStringLiteral("A Send stores them."),
        QStringLiteral("Until then the GCU goes back to what it stores when it restarts: send this "
                       "configuration (Device > Send configuration to DAZ).")};
    return words;
}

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
    // Without a model there is nothing to tune and nothing to compare.
    if (image.isEmpty()) {
        v.allowed = true;
        v.wayBack = WayBack::None;
        return v;
    }
    // The model decoded once for every rule that needs it (no maps when it
    // does not decode).
    ConfigData shownData;
    QMap<int, Grid> shown;
    const bool decoded = Frame::decodeMessage(image, &shownData) && takeTunedMaps(&shownData, &shown, false);
    if (!decoded)
        shown.clear();
    if (!judgeStored(gcu, reads, image, decoded ? &shownData : nullptr, view, &v))
        return v;
    judgeRunning(gcu, reads, shown, view, &v);
    if (!v.allowed)
        return v;
    // Stored byte for byte as shown, the GCU stores the maps shown.
    countUnstoredCells(gcu, reads, shown, reads.stored.startsWith(image) ? &shown : nullptr, view, &v);
    return v;
}

namespace {

QString labelOfMap(const GcuContent::ModelView &view, int tunerId)
{
    const QString name = view.mapLabel ? view.mapLabel(tunerId) : QString();
    return name.isEmpty() ? QStringLiteral("tuner id %1").arg(tunerId) : name;
}

} // namespace

bool GcuContent::judgeStored(const QString &gcu, const Reads &reads, const QByteArray &image,
                             const ConfigData *shownData, const ModelView &view, Verdict *v)
{
    if (reads.storedResult == Reads::NotAnswered) {
        v->reason = QStringLiteral("%1 did not answer when asked for its configuration").arg(gcu);
        return false;
    }
    if (reads.storedResult != 0) {
        v->reason = QStringLiteral("%1 could not read its configuration").arg(gcu);
        return false;
    }
    const QByteArray &data = reads.stored;
    quint32 length = 0;
    for (int i = 0; i < 4 && i < data.size(); ++i)
        length |= quint32(uchar(data.at(i))) << (8 * i);
    if (length == 0) {
        v->reason = QStringLiteral("%1 holds no configuration").arg(gcu);
        v->wayBack = WayBack::SendNothingToDownload;
        return false;
    }
    // Most often the GCU stores the model byte for byte (it was sent, or
    // downloaded into it): then one decode serves both.
    const bool sameBytes = data.startsWith(image);
    ConfigData heldOwn;
    const ConfigData *held = sameBytes && shownData ? shownData : &heldOwn;
    if ((held == &heldOwn && !Frame::decodeMessage(data, &heldOwn)) || held->drivers_size() < 1) {
        v->reason = QStringLiteral("%1 holds a configuration the suite cannot read").arg(gcu);
        v->wayBack = WayBack::SendNothingToDownload;
        return false;
    }
    ConfigData model;
    if (!sameBytes && !Frame::decodeMessage(image, &model)) {
        v->reason = QStringLiteral("the configuration shown cannot be encoded");
        return false;
    }
    const QString heldName = view.gearboxOf ? view.gearboxOf(int(held->drivers(0).type())) : QString();
    if (heldName.isEmpty()) {
        v->reason = QStringLiteral("%1 holds a configuration for a gearbox the suite does not know").arg(gcu);
        return false;
    }
    const ConfigData &shownConfig = sameBytes ? *held : model;
    const QString shownName = shownConfig.drivers_size() > 0 && view.gearboxOf
                                  ? view.gearboxOf(int(shownConfig.drivers(0).type()))
                                  : QString();
    if (shownName != heldName) {
        v->reason = QStringLiteral("%1 holds a configuration for %2").arg(gcu, heldName);
        return false;
    }
    // Input parameters written live run unseen: the GCU may run them, or
    // the stored values after a restart. Whatever the stored configuration
    // holds, what it runs there is not known to be the model.
    if (!reads.liveInputs.isEmpty()) {
        QStringList names;
        for (auto it = reads.liveInputs.cbegin(); it != reads.liveInputs.cend(); ++it) {
            const QString name = view.inputLabel ? view.inputLabel(it.key().first, it.key().second) : QString();
            names << (name.isEmpty()
                          ? QStringLiteral("parameter %1 of input %2").arg(it.key().second).arg(it.key().first)
                          : name);
        }
        const int n = names.size();
        v->reason = QStringLiteral("%1 may run %2 live-edited input %3 it has not stored (%4)")
                        .arg(gcu)
                        .arg(n)
                        .arg(n == 1 ? QStringLiteral("parameter") : QStringLiteral("parameters"),
                             listOf(names));
        v->wayBack = WayBack::Send;
        return false;
    }
    if (sameBytes)
        return true;
    // Both are this function's own: their tuned cells are stripped in place.
    QMap<int, Grid> grids;
    if (!takeTunedMaps(&heldOwn, &grids, true) || !takeTunedMaps(&model, &grids, true)
        || heldOwn.SerializeAsString() != model.SerializeAsString()) {
        v->reason = QStringLiteral("%1 holds a %2 configuration with other values").arg(gcu, heldName);
        return false;
    }
    return true;
}

void GcuContent::judgeRunning(const QString &gcu, const Reads &reads, const QMap<int, Grid> &shown,
                              const ModelView &view, Verdict *v)
{
    QStringList unanswered;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (!reads.running.contains(it.key()))
            unanswered << labelOfMap(view, it.key());
        else if (reads.running.value(it.key()) != it.value())
            v->differingMaps << labelOfMap(view, it.key());
    }
    if (!unanswered.isEmpty()) {
        v->reason = QStringLiteral("%1 did not say what it runs in %2").arg(gcu, listOfMaps(unanswered));
        return;
    }
    if (!v->differingMaps.isEmpty()) {
        v->reason = QStringLiteral("%1 runs other values in %2").arg(gcu, listOfMaps(v->differingMaps));
        v->wayBack = WayBack::SendOrLiveRead;
        return;
    }
    v->allowed = true;
    v->wayBack = WayBack::None;
}

void GcuContent::countUnstoredCells(const QString &gcu, const Reads &reads, const QMap<int, Grid> &shown,
                                    const QMap<int, Grid> *stored, const ModelView &view, Verdict *v)
{
    QMap<int, Grid> decoded;
    if (!stored) {
        tunedMaps(reads.stored, &decoded);
        stored = &decoded;
    }
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const Grid running = reads.running.value(it.key());
        const Grid kept = stored->value(it.key());
        int cells = 0;
        if (running.x != kept.x || running.y != kept.y || running.values.size() != kept.values.size()) {
            cells = running.values.size();
        } else {
            for (int k = 0; k < running.values.size(); ++k)
                cells += running.values.at(k) != kept.values.at(k) ? 1 : 0;
        }
        if (cells > 0) {
            v->unstoredCells += cells;
            v->unstoredMaps << labelOfMap(view, it.key());
        }
    }
    if (v->unstoredCells > 0)
        v->unstoredText = QStringLiteral("%1 runs %2 live-edited %3 it has not stored (%4): a Send stores %5")
                              .arg(gcu)
                              .arg(v->unstoredCells)
                              .arg(v->unstoredCells == 1 ? QStringLiteral("cell") : QStringLiteral("cells"),
                                   listOfMaps(v->unstoredMaps),
                                   v->unstoredCells == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

GcuContent::GcuContent(GcuReadLinkIF *link, ModelView view, QObject *parent)
    : QObject(parent), m_link(link), m_view(std::move(view)), m_timer(new QTimer(this)),
      m_quietTimer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(DefaultAnswerTimeoutMs);
    connect(m_timer, &QTimer::timeout, this, &GcuContent::answerTimeout);
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setInterval(QuietReadMs);
    connect(m_quietTimer, &QTimer::timeout, this, [this] {
        if (m_reading)
            emit changed(false);
    });
    // Nothing read yet: no link, nothing to judge.
    m_verdict.allowed = true;
    m_verdict.wayBack = WayBack::None;
}

GcuContent::~GcuContent() = default;

void GcuContent::setAnswerTimeout(int ms)
{
    m_timer->setInterval(ms);
}

QString GcuContent::gcuName() const
{
    return gcuName(m_serial);
}

QString GcuContent::gcuName(const QString &serial)
{
    return serial.isEmpty() ? QStringLiteral("the GCU") : QStringLiteral("GCU %1").arg(shownName(serial));
}

void GcuContent::readRecord(const QString &serial)
{
    LiveEditRecord::Inputs kept;
    QString why;
    if (LiveEditRecord::read(serial, &kept, &why) == LiveEditRecord::Found::Unusable) {
        // Said once for as long as it stays so.
        if (!m_readTroubleSaid.contains(serial) || m_readTroubleSaid.value(serial) != why) {
            m_readTroubleSaid.insert(serial, why);
            sayRecordTrouble(QStringLiteral("The record of the live input edits %1 has not stored cannot be "
                                            "read (%2). It is taken as none: the suite does not know of any.")
                                 .arg(gcuName(serial), why));
        }
    } else {
        m_readTroubleSaid.remove(serial);
    }
    // What this program could not write there, it knows alone.
    const QMap<InputParam, int> unwritten = m_unwritten.value(serial);
    for (auto it = unwritten.cbegin(); it != unwritten.cend(); ++it)
        kept.insert(it.key(), it.value());
    setLiveInputs(serial, kept);
}

void GcuContent::changeRecord(const QString &serial, const QMap<InputParam, int> &written,
                              const QMap<InputParam, int> &stored)
{
    // Nothing to change (a Send without live input edits).
    if (written.isEmpty() && stored.isEmpty() && m_unwritten.value(serial).isEmpty())
        return;
    // What could not be written before goes with it.
    QMap<InputParam, int> add = m_unwritten.value(serial);
    LiveEditRecord::updateIn(add, written, stored);
    LiveEditRecord::Inputs now;
    QString why;
    if (LiveEditRecord::update(serial, add, stored, &now, &why)) {
        m_unwritten.remove(serial);
        m_writeFailing.remove(serial);
    } else {
        if (add.isEmpty())
            m_unwritten.remove(serial);
        else
            m_unwritten.insert(serial, add);
        // As the record would hold it.
        now = m_liveInputs.value(serial);
        LiveEditRecord::updateIn(now, written, stored);
        sayWriteTrouble(serial, why,
                        written.isEmpty()
                            ? QStringLiteral(": what the Send stored may still be named there, and keep live tuning "
                                             "off at a later connection until a Send.")
                            : QStringLiteral(". Only this program knows them, until it ends: a Send stores them in "
                                             "the GCU."));
    }
    setLiveInputs(serial, now);
}

void GcuContent::sayWriteTrouble(const QString &serial, const QString &why, const QString &consequence)
{
    // Said as it begins; the note says it for as long as it lasts.
    if (m_writeFailing.contains(serial))
        return;
    m_writeFailing.insert(serial);
    sayRecordTrouble(QStringLiteral("The record of the live input edits %1 has not stored cannot be written (%2)%3")
                         .arg(gcuName(serial), why, consequence));
}

void GcuContent::setLiveInputs(const QString &serial, const QMap<InputParam, int> &inputs)
{
    if (inputs.isEmpty())
        m_liveInputs.remove(serial);
    else
        m_liveInputs.insert(serial, inputs);
}

void GcuContent::sayRecordTrouble(const QString &text)
{
    qCDebug(lcApp) << "GcuContent:" << text;
    emit recordTrouble(text);
}

void GcuContent::read(const QString &serial)
{
    m_serial = serial;
    // What this machine knows of the GCU now: another program may have
    // written to it, or sent it a configuration, since.
    readRecord(serial);
    m_writtenOnLink.clear();
    m_unanswered.clear();
    m_unansweredCells.clear();
    m_linkOpen = true;
    const bool judged = startRead();
    emit changed(judged);
}

bool GcuContent::startRead()
{
    // What the GCU runs is read anew: writes answered later settle nothing
    // of the new reads.
    m_unansweredCells.clear();
    m_stale.clear();
    m_staleWayBack = WayBack::SendOrDownload;
    m_reads = Reads();
    m_reads.liveInputs = m_liveInputs.value(m_serial);
    m_storedGrids.clear();
    m_storedGridsKnown = false;
    m_mapsOwed.clear();
    m_storedIn = false;
    m_timer->stop();
    // The model is encoded once, when the answers are in: what is judged is
    // the model then (an edit may come while the GCU answers), and the reads
    // leave without waiting for an encode.
    m_reading = m_view.hasModel && m_view.hasModel();
    if (!m_reading) {
        m_verdict = judge(gcuName(), m_reads, QByteArray(), m_view);
        return false;
    }
    m_verdict = Verdict();
    if (!m_link || !m_link->readUserSegment()) {
        // The link takes nothing now (an upload runs): judged as unanswered.
        m_reading = false;
        m_verdict = judge(gcuName(), m_reads, modelImage(), m_view);
        return true;
    }
    m_quietTimer->start();
    const QList<int> tuned = m_view.tunedMapIds ? m_view.tunedMapIds() : QList<int>();
    for (int tunerId : tuned)
        if (m_link->readRunningMap(tunerId))
            m_mapsOwed.insert(tunerId);
    m_link->sendNow();
    // The maps are timed from the stored answer, which comes first: the
    // GCU answers in the order it was asked.
    return false;
}

void GcuContent::abandonReads()
{
    if (!m_reading)
        return;
    m_timer->stop();
    m_reading = false;
    m_mapsOwed.clear();
    if (m_link && !m_storedIn)
        m_link->cancelUserSegmentRead();
}

void GcuContent::forget()
{
    m_timer->stop();
    m_linkOpen = false;
    m_writtenOnLink.clear();
    // Unanswered, the GCU may run them: they stay on record.
    m_unanswered.clear();
    m_unansweredCells.clear();
    m_reading = false;
    m_mapsOwed.clear();
    m_reads = Reads();
    m_stale.clear();
    m_busy.clear();
    m_imageAtBusy.clear();
    m_staleDuringBusy = false;
    m_verdict = Verdict();
    m_verdict.allowed = true;
    m_verdict.wayBack = WayBack::None;
    m_staleWayBack = WayBack::SendOrDownload;
    emit changed(false);
    noteUnstored();
}

void GcuContent::beginBusy(Busy what)
{
    if (!m_busy.isEmpty())
        return;
    m_busyWhat = what;
    m_imageAtBusy = modelImage();
    m_inputsAtUpload = what == Busy::Upload ? m_liveInputs.value(m_serial) : QMap<InputParam, int>();
    m_staleDuringBusy = false;
    if (what == Busy::Upload) {
        m_busy = QStringLiteral("the configuration is being sent to the GCU");
        if (m_reading) {
            abandonReads();
            m_verdict = Verdict();
            m_verdict.reason = QStringLiteral("%1 was not read to the end").arg(gcuName());
        }
    } else {
        m_busy = QStringLiteral("the GCU's configuration is being downloaded");
    }
    emit changed(false);
}

bool GcuContent::endBusy(BusyEnd how)
{
    // Nothing held it (the link it ran on ended, and with it what it knew).
    if (m_busy.isEmpty())
        return false;
    m_busy.clear();
    const bool upload = m_busyWhat == Busy::Upload;
    // The model changed while the GCU was being written or read: whatever
    // the end, the GCU does not hold it. Another model (a gearbox chosen, a
    // file) left its own reason.
    const bool changedMeanwhile =
        how != BusyEnd::ModelFromGcu && (m_staleDuringBusy || modelImage() != m_imageAtBusy);
    m_imageAtBusy.clear();
    // A stored upload stores what the GCU ran of the edits written before
    // it, whatever changed in the suite meanwhile: exactly those are no
    // longer unstored.
    if (upload && how == BusyEnd::GcuStoresModel) {
        changeRecord(m_serial, {}, m_inputsAtUpload);
        const QMap<InputParam, int> live = m_liveInputs.value(m_serial);
        for (auto it = m_inputsAtUpload.cbegin(); it != m_inputsAtUpload.cend(); ++it)
            if (!live.contains(it.key()))
                m_writtenOnLink.remove(it.key());
        m_reads.liveInputs = live;
        m_verdict.unstoredCells = 0;
        m_verdict.unstoredMaps.clear();
        m_verdict.unstoredText.clear();
    }
    m_inputsAtUpload.clear();
    bool judged = false;
    if (changedMeanwhile) {
        if (!m_staleDuringBusy) {
            abandonReads();
            m_stale = QStringLiteral("the configuration shown was changed during the %1, so the GCU does not "
                                     "hold it")
                          .arg(upload ? QStringLiteral("upload") : QStringLiteral("download"));
        }
        if (how == BusyEnd::GcuMayBeChanged)
            m_staleWayBack = WayBack::SendNothingToDownload;
    } else {
        switch (how) {
        case BusyEnd::GcuUnchanged:
            // An upload gave up the reads for the link: read again, not
            // guessed. A download left them running: the verdict stands.
            if (upload)
                judged = startRead();
            break;
        case BusyEnd::GcuStoresModel:
            judged = startRead();
            break;
        case BusyEnd::GcuMayBeChanged:
            abandonReads();
            m_stale = QStringLiteral("the upload failed, so the GCU may hold neither configuration whole");
            // Erased or written in part: nothing there to download.
            m_staleWayBack = WayBack::SendNothingToDownload;
            break;
        case BusyEnd::ModelFromGcu:
            abandonReads();
            m_stale = QStringLiteral("the GCU is read again after the download");
            m_staleWayBack = WayBack::SendOrDownload;
            break;
        }
    }
    m_staleDuringBusy = false;
    emit changed(judged);
    noteUnstored();
    return changedMeanwhile;
}

void GcuContent::inputParamWritten(int inputId, int paramId, int value)
{
    if (!m_linkOpen)
        return;
    const InputParam key(inputId, paramId);
    const QMap<InputParam, int> held = m_liveInputs.value(m_serial);
    m_unanswered[key].append({value, held.contains(key), held.value(key), m_writtenOnLink.contains(key)});
    m_writtenOnLink.insert(key);
    changeRecord(m_serial, {{key, value}}, {});
    m_reads.liveInputs = m_liveInputs.value(m_serial);
    noteUnstored();
}

void GcuContent::inputParamAccepted(int inputId, int paramId)
{
    const InputParam key(inputId, paramId);
    auto it = m_unanswered.find(key);
    if (it == m_unanswered.end())
        return;
    it->removeFirst();
    if (it->isEmpty())
        m_unanswered.erase(it);
}

void GcuContent::inputParamRefused(int inputId, int paramId)
{
    const InputParam key(inputId, paramId);
    auto it = m_unanswered.find(key);
    if (!m_linkOpen || it == m_unanswered.end())
        return;
    const UnansweredEdit refused = it->takeFirst();
    if (!it->isEmpty()) {
        // A later edit still unanswered is what the GCU may run now; were it
        // refused too, the GCU would run what it ran before this one.
        UnansweredEdit &next = it->first();
        next.heldBefore = refused.heldBefore;
        next.before = refused.before;
        next.beforeOnLink = refused.beforeOnLink;
        return;
    }
    m_unanswered.erase(it);
    if (!refused.beforeOnLink)
        m_writtenOnLink.remove(key);
    putBackRecord(m_serial, key, refused);
    m_reads.liveInputs = m_liveInputs.value(m_serial);
    noteUnstored();
}

void GcuContent::putBackRecord(const QString &serial, const InputParam &key, const UnansweredEdit &edit)
{
    const QMap<InputParam, int> refused{{key, edit.value}};
    QMap<InputParam, int> before;
    if (edit.heldBefore)
        before.insert(key, edit.before);
    // The same rule for what this program alone knows and for the record.
    auto unwritten = m_unwritten.find(serial);
    if (unwritten != m_unwritten.end()) {
        LiveEditRecord::putBackIn(*unwritten, refused, before);
        if (unwritten->isEmpty())
            m_unwritten.erase(unwritten);
    }
    LiveEditRecord::Inputs now;
    QString why;
    if (LiveEditRecord::putBack(serial, refused, before, &now, &why)) {
        const QMap<InputParam, int> alone = m_unwritten.value(serial);
        for (auto it = alone.cbegin(); it != alone.cend(); ++it)
            now.insert(it.key(), it.value());
    } else {
        now = m_liveInputs.value(serial);
        LiveEditRecord::putBackIn(now, refused, before);
        sayWriteTrouble(serial, why,
                        QStringLiteral(": the change the GCU refused may still be named there, and keep live tuning "
                                       "off at a later connection until a Send."));
    }
    setLiveInputs(serial, now);
}

// The running value of a cell while live writes are counted; null otherwise.
int *GcuContent::countedCell(int tunerId, int x, int y)
{
    if (!m_linkOpen || m_reading || !m_verdict.allowed)
        return nullptr;
    auto it = m_reads.running.find(tunerId);
    if (it == m_reads.running.end() || x < 0 || y < 0 || x >= it->x.size() || y >= it->y.size())
        return nullptr;
    const int k = y * it->x.size() + x;
    if (k >= it->values.size())
        return nullptr;
    return &it->values[k];
}

void GcuContent::cellWritten(int tunerId, int x, int y, int value)
{
    if (!m_linkOpen)
        return;
    int *running = countedCell(tunerId, x, y);
    // Every write gets its answer, in order: each is kept until then.
    m_unansweredCells[qMakePair(tunerId, qMakePair(x, y))].append({running != nullptr, running ? *running : 0});
    if (!running || *running == value)
        return;
    *running = value;
    recountUnstored();
    noteUnstored();
}

void GcuContent::cellAnswered(int tunerId, int x, int y, bool taken)
{
    const auto key = qMakePair(tunerId, qMakePair(x, y));
    auto it = m_unansweredCells.find(key);
    if (!m_linkOpen || it == m_unansweredCells.end())
        return;
    const UnansweredCell answered = it->takeFirst();
    if (taken || !it->isEmpty()) {
        // A later write still unanswered is what the GCU may run now; were
        // it refused too, the GCU would run what it ran before this one.
        if (!taken)
            it->first() = answered;
        if (it->isEmpty())
            m_unansweredCells.erase(it);
        return;
    }
    m_unansweredCells.erase(it);
    int *running = countedCell(tunerId, x, y);
    if (!answered.counted || !running || *running == answered.before)
        return;
    *running = answered.before;
    recountUnstored();
    noteUnstored();
}

void GcuContent::recountUnstored()
{
    if (!m_storedGridsKnown) {
        tunedMaps(m_reads.stored, &m_storedGrids);
        m_storedGridsKnown = true;
    }
    m_verdict.unstoredCells = 0;
    m_verdict.unstoredMaps.clear();
    m_verdict.unstoredText.clear();
    countUnstoredCells(gcuName(), m_reads, m_reads.running, &m_storedGrids, m_view, &m_verdict);
}

QString GcuContent::unstoredText() const
{
    if (!m_linkOpen)
        return QString();
    const QString gcu = gcuName();
    const QMap<InputParam, int> inputs = m_liveInputs.value(m_serial);
    // Written on this link, the GCU took them and runs them; known from
    // before, it may have restarted since with what it stores.
    QStringList runs;
    QStringList mayRun;
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
        const QString name = m_view.inputLabel ? m_view.inputLabel(it.key().first, it.key().second) : QString();
        (m_writtenOnLink.contains(it.key()) ? runs : mayRun)
            << (name.isEmpty() ? QStringLiteral("parameter %1 of input %2").arg(it.key().second).arg(it.key().first)
                               : name);
    }
    const int cells = m_verdict.unstoredCells;
    if (inputs.isEmpty())
        return m_verdict.unstoredText;
    auto inputPart = [](const QStringList &names) {
        return QStringLiteral("%1 live-edited input %2")
            .arg(names.size())
            .arg(names.size() == 1 ? QStringLiteral("parameter") : QStringLiteral("parameters"));
    };
    QString text;
    if (cells == 0 && (runs.isEmpty() || mayRun.isEmpty())) {
        const QStringList &names = runs.isEmpty() ? mayRun : runs;
        text = QStringLiteral("%1 %2 %3 it has not stored (%4): a Send stores %5")
                   .arg(gcu, runs.isEmpty() ? QStringLiteral("may run") : QStringLiteral("runs"), inputPart(names),
                        listOf(names), names.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    } else if (mayRun.isEmpty()) {
        text = QStringLiteral("%1 runs %2 live-edited %3 (%4) and %5 (%6) it has not stored: a Send stores them")
                   .arg(gcu)
                   .arg(cells)
                   .arg(cells == 1 ? QStringLiteral("cell") : QStringLiteral("cells"),
                        listOfMaps(m_verdict.unstoredMaps), inputPart(runs), listOf(runs));
    } else {
        QStringList ran;
        if (cells > 0)
            ran << QStringLiteral("%1 live-edited %2 (%3)")
                       .arg(cells)
                       .arg(cells == 1 ? QStringLiteral("cell") : QStringLiteral("cells"),
                            listOfMaps(m_verdict.unstoredMaps));
        if (!runs.isEmpty())
            ran << QStringLiteral("%1 (%2)").arg(inputPart(runs), listOf(runs));
        text = QStringLiteral("%1 runs %2 and may run %3 (%4) it has not stored: a Send stores them")
                   .arg(gcu, ran.join(QStringLiteral(" and ")), inputPart(mayRun), listOf(mayRun));
    }
    const QString unwritten = unwrittenText();
    if (!unwritten.isEmpty())
        text += QStringLiteral(". ") + unwritten;
    return text;
}

QString GcuContent::unwrittenText() const
{
    if (!m_linkOpen || m_unwritten.value(m_serial).isEmpty())
        return QString();
    return QStringLiteral("The record of live edits cannot be written: only this program knows of %1")
        .arg(m_unwritten.value(m_serial).size() == 1 ? QStringLiteral("the input parameter")
                                                     : QStringLiteral("the input parameters"));
}

void GcuContent::noteUnstored()
{
    const QString now = unstoredText();
    if (now == m_unstoredSaid)
        return;
    m_unstoredSaid = now;
    emit unstoredChanged();
}

QString GcuContent::nextConnectionText(const QString &serial) const
{
    // The next connection reads what the GCU stores and runs; only the input
    // parameters it may run cannot be read.
    if (!m_liveInputs.value(serial).isEmpty())
        return QStringLiteral("Live tuning stays off with this GCU until you send the configuration (Device > Send "
                              "configuration to DAZ): what it runs of an input parameter cannot be read back.");
    return QStringLiteral("At the next connection the suite reads what the GCU stores and runs: live tuning comes "
                          "back on if it runs what is shown, and otherwise the suite says what brings it back.");
}

void GcuContent::modelLeftGcu(const QString &why)
{
    if (!m_linkOpen)
        return;
    // Answers still owed belong to a comparison with a model that is gone.
    abandonReads();
    // What the GCU holds is as it was: so is what may bring it back.
    m_stale = why;
    if (!m_busy.isEmpty())
        m_staleDuringBusy = true;
    emit changed(false);
}

void GcuContent::userSegmentRead(int result, const QByteArray &data)
{
    if (!m_reading || m_storedIn)
        return;
    m_storedIn = true;
    m_reads.storedResult = result;
    m_reads.stored = data;
    // Without the stored configuration, what it runs changes nothing.
    if (m_mapsOwed.isEmpty() || result != 0) {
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
    if (m_stale.isEmpty() && m_verdict.onlyRunningMapsDiffer()) {
        m_verdict = judge(gcuName(), m_reads, modelImage(), m_view);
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
    m_verdict = judge(gcuName(), m_reads, modelImage(), m_view);
    qCDebug(lcApp) << "GcuContent:" << (m_verdict.allowed ? "live tuning may come on" : "live tuning stays off:")
                   << m_verdict.reason << m_verdict.unstoredText;
    emit changed(true);
    noteUnstored();
}

bool GcuContent::readingQuietly() const
{
    return m_reading && m_quietTimer->isActive();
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

GcuContent::WayBack GcuContent::wayBack() const
{
    if (!m_linkOpen || !m_busy.isEmpty() || m_reading)
        return WayBack::None;
    // A download would not tell what the GCU runs of the inputs written live.
    if (!m_stale.isEmpty()) {
        if (m_staleWayBack != WayBack::SendOrDownload)
            return m_staleWayBack;
        return m_liveInputs.value(m_serial).isEmpty() ? WayBack::SendOrDownload : WayBack::Send;
    }
    return m_verdict.allowed ? WayBack::None : m_verdict.wayBack;
}

bool GcuContent::runningMapsMayBeTaken() const
{
    return wayBack() == WayBack::SendOrLiveRead;
}
