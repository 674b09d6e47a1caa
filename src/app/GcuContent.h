#pragma once

// What the connected GCU holds (its stored user configuration) and runs (the
// maps live tuning writes, as the map tuner reads them whole), read at every
// connection and after every upload, and the verdict drawn from it: whether
// live tuning may come on, and if not, why and what brings it back.
//
// A live edit goes into the maps the GCU runs, not into its stored
// configuration; the GCU can also change while the suite does not see it
// (another laptop, a firmware update, a reboot). So nothing the suite
// remembers of a GCU decides here, but for what no link can read back (the
// input parameters below): only what it answers on this link.
//
// Live tuning may come on when every map live tuning writes is, axes and
// cells, what the GCU runs, and the stored configuration is the model
// outside those maps' cells. Cells the GCU runs but has not stored are then
// said (a Send stores them).
//
// Live edits are of two kinds: map cells, which the map tuner reads back
// whole, and input parameters, which nothing reads back. An input parameter
// written live to a GCU that has not stored it since leaves what that GCU
// runs unknown (it may have restarted with the stored value): live tuning
// stays off with it, said as the user's own edit, until a Send stores the
// model. The GCU keeps running it after the suite ends, so its record is
// kept past the program, in the data folder (LiveEditRecord), and shared by
// every program of the user: read at every connection, changed (not
// replaced) at every live input edit and every Send.
//
// What the GCU runs and has not stored (cells and input parameters) is said
// for as long as it is true: unstoredText() gives it to the notes, the quit
// question and the messages alike.
//
// An upload or a download holds live tuning off while it runs; how it ended
// decides here, in one place, what is known afterwards.
//
// The one owner of this state: the link state (StateTracker) and the
// application manager ask it instead of keeping copies.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class ConfigData;

class QTimer;

// The reads this class asks of the link. The answers come back through
// GcuContent::userSegmentRead() and GcuContent::runningMapRead().
class GcuReadLinkIF
{
public:
    virtual ~GcuReadLinkIF() = default;
    // Reads the user segment; false when the link cannot ask now. The link
    // times this read: its answer, or its word that none came, always comes
    // back while the link is open.
    virtual bool readUserSegment() = 0;
    // The map tuner's read of one whole map (kind 136).
    virtual bool readRunningMap(int tunerId) = 0;
    // A read no longer wanted (an upload takes over the link).
    virtual void cancelUserSegmentRead() = 0;
    // The reads asked so far leave now, not once the event loop gets to
    // them: the window has its own work at a connection.
    virtual void sendNow() = 0;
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
        // Whether there is a model, and the tuner ids of the maps live
        // tuning writes, as the image would hold them: what a connection's
        // reads ask, known without encoding the model.
        std::function<bool()> hasModel;
        std::function<QList<int>()> tunedMapIds;
        // Display name of the gearbox of a driver type; empty when unknown.
        std::function<QString(int driverType)> gearboxOf;
        // Label of the map of a tuner id.
        std::function<QString(int tunerId)> mapLabel;
        // Label of a parameter of an input (its stored id).
        std::function<QString(int inputId, int paramId)> inputLabel;
    };

    // An input's parameter, as live tuning writes it: (stored input id, parameter id).
    using InputParam = QPair<int, int>;

    // What one round of reads brought.
    struct Reads {
        static constexpr int NotAnswered = -1;
        int storedResult = NotAnswered; // the read's result code; 0: `stored` is the segment
        QByteArray stored;
        QMap<int, Grid> running; // by tuner id, the maps answered
        // Input parameters written live to this GCU since it last stored a
        // configuration, with the value written: what it runs there cannot
        // be read.
        QMap<InputParam, int> liveInputs;
    };

    // What brings live tuning back, decided with the verdict; the words for
    // each are wordsFor()'s.
    enum class WayBack {
        None,
        SendOrDownload,
        // Only maps the GCU runs differ: a map's live read may take its values.
        SendOrLiveRead,
        // The GCU may run input parameters edited live: only a Send makes
        // what it runs known.
        Send,
        // The GCU holds no configuration the suite could download (none, one
        // it cannot read, or one an upload left in part): only a Send.
        SendNothingToDownload,
    };
    struct WayBackWords {
        QString note;   // the short note beside a map and in the status bar
        QString resume; // after a verdict in a status message
        QString advice; // in the note's tooltip, with the menu's entries
    };
    static const WayBackWords &wordsFor(WayBack wayBack);
    // The words for live tuning on while the GCU runs live edits it has not
    // stored: the short note, and the way to keep them.
    static const WayBackWords &unstoredWords();

    struct Verdict {
        bool allowed = false;
        // Why live tuning stays off, in the user's words; empty when allowed.
        QString reason;
        // What brings it back.
        WayBack wayBack = WayBack::SendOrDownload;
        // The GCU's configuration is the model's outside the running maps'
        // cells, and only maps it runs differ: a map's live read may take
        // the GCU's values.
        bool onlyRunningMapsDiffer() const { return wayBack == WayBack::SendOrLiveRead; }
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

    GcuContent(GcuReadLinkIF *link, ModelView view, QObject *parent = nullptr);
    ~GcuContent() override;

    // Reads what the GCU of serial number `serial` holds and runs; the
    // verdict waits until every answer is in (or a time-out).
    void read(const QString &serial);
    // The link ended: nothing is known of a GCU any more, and an upload or
    // download under way no longer holds live tuning.
    void forget();
    // An upload or a download holds live tuning off from begin to end. An
    // upload takes the link over: the reads still owed will not be answered
    // here. A download leaves them running.
    enum class Busy { Upload, Download };
    void beginBusy(Busy what);
    // How it ended, for the GCU and the model. The one place where an
    // upload's or a download's end decides what is known: a model changed
    // meanwhile (other than by the download) is not the GCU's, whatever the
    // end; an upload that changed nothing has the GCU read again, a
    // download that loaded nothing leaves the verdict as it was. Nothing
    // happens once the link that it ran on ended. Returns whether the model
    // was found changed meanwhile (live tuning then stays off for it).
    enum class BusyEnd {
        GcuUnchanged,    // nothing was asked that changes the GCU, nothing loaded
        GcuStoresModel,  // the upload wrote the model: the GCU is read again
        GcuMayBeChanged, // the upload failed after asking the GCU to change
        ModelFromGcu,    // the download loaded the GCU's stored configuration
    };
    bool endBusy(BusyEnd how);
    bool busy() const { return !m_busy.isEmpty(); }
    // A live edit of an input's parameter was written to the connected GCU.
    // It is on record from then: the GCU may run it before it answers.
    void inputParamWritten(int inputId, int paramId, int value);
    // The GCU answered the oldest unanswered live edit of that parameter:
    // refused, it runs what it ran before, and the record gets back what it
    // held before that edit.
    void inputParamRefused(int inputId, int paramId);
    void inputParamAccepted(int inputId, int paramId);
    // A live edit of a map cell was written to the connected GCU.
    void cellWritten(int tunerId, int x, int y, int value);
    // The GCU answered the oldest unanswered live write of that cell:
    // refused, it runs what it ran before.
    void cellAnswered(int tunerId, int x, int y, bool taken);
    // What the connected GCU runs and has not stored, as far as the suite
    // knows: the cells found at the connection and written live since, and
    // the input parameters written live (kept past the program). Empty when
    // nothing, or no GCU is connected.
    QString unstoredText() const;
    // That the record of live edits cannot take what this program alone
    // knows of the connected GCU, for as long as that lasts; empty otherwise.
    QString unwrittenText() const;
    // What the next connection to the GCU of `serial` does about live
    // tuning, for a box shown as a link ends.
    QString nextConnectionText(const QString &serial) const;
    // The model changed where live tuning does not reach it (a file, a
    // gearbox, edits left unanswered): the GCU no longer holds it, for `why`,
    // until it is read again. A send or a download brings it back.
    void modelLeftGcu(const QString &why);

    // Answers of the link.
    void userSegmentRead(int result, const QByteArray &data);
    void runningMapRead(int tunerId, const QVector<int> &x, const QVector<int> &y, const QVector<int> &values);

    bool reading() const { return m_reading; }
    // A read most often ends within milliseconds: until it has lasted
    // QuietReadMs, the notes that live tuning is off keep what they showed
    // (nothing, at a connection) rather than flash and go. Once it lasts,
    // changed() is said again, and the notes follow.
    static constexpr int QuietReadMs = 300;
    bool readingQuietly() const;
    bool liveTuningAllowed() const;
    QString offReason() const;
    // What brings live tuning back; None while it is on or cannot be judged.
    WayBack wayBack() const;
    // Whether a map's live read may take the GCU's values into the model
    // while live tuning is off: only when nothing but running maps differ.
    bool runningMapsMayBeTaken() const;
    const Verdict &verdict() const { return m_verdict; }
    // Milliseconds the GCU gets for each map's answer (the stored read is
    // timed by the link).
    void setAnswerTimeout(int ms);

signals:
    // Whether live tuning may come on, or its reason, changed. `judged`: a
    // round of reads was just decided (said once to the user).
    void changed(bool judged);
    // unstoredText() changed.
    void unstoredChanged();
    // The record of a GCU's live edits could not be read (said once while
    // it stays so) or written (said as it begins; unstoredText() says it
    // while it lasts).
    void recordTrouble(const QString &text);

private:
    // The rules, in the order the verdict is drawn: what the GCU stores,
    // then what it runs.
    // `shownData`: the image decoded, when it is.
    static bool judgeStored(const QString &gcu, const Reads &reads, const QByteArray &image,
                            const ConfigData *shownData, const ModelView &view, Verdict *v);
    // `shown`: the tuned maps of the model's image.
    static void judgeRunning(const QString &gcu, const Reads &reads, const QMap<int, Grid> &shown,
                             const ModelView &view, Verdict *v);
    // `stored`: the stored configuration's tuned maps when known already.
    static void countUnstoredCells(const QString &gcu, const Reads &reads, const QMap<int, Grid> &shown,
                                   const QMap<int, Grid> *stored, const ModelView &view, Verdict *v);
    QByteArray modelImage() const { return m_view.image ? m_view.image() : QByteArray(); }
    // Starts a round of reads (without a word to the listeners); returns
    // whether it was judged at once, as unanswered.
    bool startRead();
    // Gives up the reads still owed.
    void abandonReads();
    void answerTimeout();
    void decide();
    QString gcuName() const;
    static QString gcuName(const QString &serial);
    // The record of `serial` as the data folder holds it now, with what this
    // program could not write there: read at every connection.
    void readRecord(const QString &serial);
    // The record changed from what it holds now: `written` put in, what
    // `stored` holds taken out; m_liveInputs follows.
    void changeRecord(const QString &serial, const QMap<InputParam, int> &written,
                      const QMap<InputParam, int> &stored);
    void sayRecordTrouble(const QString &text);
    // That the record of `serial` cannot be written (`why`), and what
    // follows, said once as it begins.
    void sayWriteTrouble(const QString &serial, const QString &why, const QString &consequence);
    void setLiveInputs(const QString &serial, const QMap<InputParam, int> &inputs);
    int *countedCell(int tunerId, int x, int y);
    struct UnansweredEdit {
        int value = 0;
        bool heldBefore = false;
        int before = 0;
        // Written on this link: the GCU ran it.
        bool beforeOnLink = false;
    };
    // The record back to what it held before the refused edit `edit` of `key`.
    void putBackRecord(const QString &serial, const InputParam &key, const UnansweredEdit &edit);
    // The unstored cells counted again from what the GCU runs and stores.
    void recountUnstored();
    // Says unstoredChanged() when the text changed.
    void noteUnstored();

    GcuReadLinkIF *m_link;
    ModelView m_view;
    QTimer *m_timer;
    QTimer *m_quietTimer;
    QString m_serial;
    bool m_linkOpen = false;
    bool m_reading = false;
    bool m_storedIn = false;
    QSet<int> m_mapsOwed;
    Reads m_reads;
    Verdict m_verdict;
    // The upload or download under way: why live tuning is held off, which
    // it is, the model when it began, and whether the model left the GCU
    // meanwhile.
    QString m_busy;
    Busy m_busyWhat = Busy::Download;
    QByteArray m_imageAtBusy;
    bool m_staleDuringBusy = false;
    QString m_stale;
    // By GCU serial number: the input parameters written live that the GCU
    // has not stored since.
    QHash<QString, QMap<InputParam, int>> m_liveInputs;
    // Of them, those written on this link: the GCU runs them.
    QSet<InputParam> m_writtenOnLink;
    // The live cell writes of this link the GCU has not answered yet, by
    // (tuner id, (x, y)), oldest first, each with what the GCU ran before
    // it where that was counted.
    struct UnansweredCell {
        bool counted = false;
        int before = 0;
    };
    QMap<QPair<int, QPair<int, int>>, QList<UnansweredCell>> m_unansweredCells;
    // The live edits of this link the GCU has not answered yet, oldest
    // first, each with what was on record before it.
    QHash<InputParam, QList<UnansweredEdit>> m_unanswered;
    // Those the record could not take: this program alone knows them.
    QHash<QString, QMap<InputParam, int>> m_unwritten;
    // By serial number: why its record could not be read, as last said.
    QHash<QString, QString> m_readTroubleSaid;
    // Serial numbers whose record cannot be written now (said as it began).
    QSet<QString> m_writeFailing;
    // What an upload under way stores of them when it succeeds.
    QMap<InputParam, int> m_inputsAtUpload;
    // The way back while m_stale holds it off, when it differs from a
    // send or a download.
    WayBack m_staleWayBack = WayBack::SendOrDownload;
    // The tuned maps of the stored configuration read at the connection.
    QMap<int, Grid> m_storedGrids;
    bool m_storedGridsKnown = false;
    QString m_unstoredSaid;
};
