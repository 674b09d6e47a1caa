#pragma once

// What the connected GCU holds (its stored user configuration) and runs (the
// maps live tuning writes, as the map tuner reads them whole), read at every
// connection and after every upload, and the verdict drawn from it: whether
// live tuning may come on, and if not, why and what brings it back.
//
// A live edit goes into the maps the GCU runs, not into its stored
// configuration; the GCU can also change while the suite does not see it
// (another laptop, a firmware update, a reboot). So nothing the suite
// remembers of a GCU decides here: only what it answers on this link.
//
// Live tuning may come on when every map live tuning writes is, axes and
// cells, what the GCU runs, and the stored configuration is the model
// outside those maps' cells. Cells the GCU runs but has not stored are then
// said (a Send stores them).
//
// The one owner of this state: the link state (StateTracker) and the
// application manager ask it instead of keeping copies.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QTimer;

// The reads this class asks of the link. The answers come back through
// GcuContent::userSegmentRead() and GcuContent::runningMapRead().
class GcuReadLinkIF
{
public:
    virtual ~GcuReadLinkIF() = default;
    // Reads the user segment; false when the link cannot ask now.
    virtual bool readUserSegment() = 0;
    // The map tuner's read of one whole map (kind 136).
    virtual bool readRunningMap(int tunerId) = 0;
    // A read no longer wanted (an upload takes over the link).
    virtual void cancelUserSegmentRead() = 0;
};

class GcuContent : public QObject
{
    Q_OBJECT

public:
    // A map as the map tuner reads it: values row by row along Y.
    struct Grid {
        QVector<int> x;
        QVector<int> y;
        QVector<int> values;
        bool operator==(const Grid &o) const { return x == o.x && y == o.y && values == o.values; }
        bool operator!=(const Grid &o) const { return !(*this == o); }
    };

    // What the model is, as a send would write it, and the words for it.
    struct ModelView {
        // The framed user image; empty without a model.
        std::function<QByteArray()> image;
        // Display name of the gearbox of a driver type; empty when unknown.
        std::function<QString(int driverType)> gearboxOf;
        // Label of the map of a tuner id.
        std::function<QString(int tunerId)> mapLabel;
    };

    // What one round of reads brought.
    struct Reads {
        static constexpr int NotAnswered = -1;
        int storedResult = NotAnswered; // the read's result code; 0: `stored` is the segment
        QByteArray stored;
        QMap<int, Grid> running; // by tuner id, the maps answered
    };

    struct Verdict {
        bool allowed = false;
        // Why live tuning stays off, in the user's words; empty when allowed.
        QString reason;
        // What brings it back.
        QString wayBack;
        // The GCU's configuration is the model's outside the running maps'
        // cells, and only maps it runs differ: a map's live read may take
        // the GCU's values.
        bool onlyRunningMapsDiffer = false;
        QStringList differingMaps;
        // Allowed, with cells the GCU runs and has not stored.
        int unstoredCells = 0;
        QStringList unstoredMaps;
        QString unstoredText;
    };

    // The rules: what `reads` of `gcu` ("GCU X") mean for a model `image`.
    static Verdict judge(const QString &gcu, const Reads &reads, const QByteArray &image, const ModelView &view);
    // The maps live tuning writes, by tuner id, from a framed image; false
    // when the image does not decode.
    static bool tunedMaps(const QByteArray &image, QMap<int, Grid> *maps);

    static const QString SendOrDownloadText;
    static const QString SendOrLiveReadText;

    GcuContent(GcuReadLinkIF *link, ModelView view, QObject *parent = nullptr);
    ~GcuContent() override;

    // Reads what the GCU of serial number `serial` holds and runs; the
    // verdict waits until every answer is in (or a time-out).
    void read(const QString &serial);
    // The link ended: nothing is known of a GCU any more.
    void forget();
    // Live tuning cannot be judged while `why` holds (an upload or a download
    // under way); empty ends that, and the verdict from the reads stands again.
    // AbandonReads: the link is taken over (an upload) and the reads still
    // owed will not be answered here; nothing is known until read again.
    enum BusyReads { KeepReads, AbandonReads };
    void setBusy(const QString &why, BusyReads reads = KeepReads);
    // The model changed where live tuning does not reach it (a file, a
    // gearbox, a change during an upload, edits left unanswered): the GCU no
    // longer holds it, for `why`, until it is read again.
    void modelLeftGcu(const QString &why, const QString &wayBack = QString());

    // Answers of the link.
    void userSegmentRead(int result, const QByteArray &data);
    void runningMapRead(int tunerId, const QVector<int> &x, const QVector<int> &y, const QVector<int> &values);

    bool reading() const { return m_reading; }
    bool liveTuningAllowed() const;
    QString offReason() const;
    QString wayBack() const;
    // Whether a map's live read may take the GCU's values into the model
    // while live tuning is off: only when nothing but running maps differ.
    bool runningMapsMayBeTaken() const;
    const Verdict &verdict() const { return m_verdict; }
    // Milliseconds the GCU gets for each answer.
    void setAnswerTimeout(int ms);

signals:
    // Whether live tuning may come on, or its reason, changed. `judged`: a
    // round of reads was just decided (said once to the user).
    void changed(bool judged);

private:
    void answerTimeout();
    void decide();
    QString gcuName() const;

    GcuReadLinkIF *m_link;
    ModelView m_view;
    QTimer *m_timer;
    QString m_serial;
    bool m_linkOpen = false;
    bool m_reading = false;
    bool m_storedIn = false;
    QSet<int> m_mapsOwed;
    Reads m_reads;
    Verdict m_verdict;
    QString m_busy;
    QString m_stale;
    QString m_staleWayBack;
};
