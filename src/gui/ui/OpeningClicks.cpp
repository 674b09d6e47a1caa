#include "gui/ui/OpeningClicks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QVector>
#include <QWidget>

#include <algorithm>

namespace {

// The pop-up window `object` is, or null for any other object.
QWidget *asPopup(QObject *object)
{
    if (!object->isWidgetType())
        return nullptr;
    auto *window = static_cast<QWidget *>(object);
    return window->isWindow() && window->windowType() == Qt::Popup ? window : nullptr;
}

// Numbers the runs of clicks of the whole program and keeps every pop-up
// from the clicks of the run under way when it was shown. It watches every
// press before any widget or other filter gets it, so that it knows the run
// a press belongs to, including the presses made before the pop-up was there,
// and so that a kept click reaches neither the pop-up nor what is inside it
// (a list's check boxes, a menu's entries, a field of a menu).
class ClickRuns : public QObject
{
public:
    static ClickRuns *instance()
    {
        static QPointer<ClickRuns> runs;
        if (!runs && QCoreApplication::instance()) {
            runs = new ClickRuns(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(runs);
        }
        return runs;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_replaying)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *press = static_cast<QMouseEvent *>(event);
            note(press);
            return watched->isWidgetType() && keepsPress(static_cast<QWidget *>(watched), press);
        }
        case QEvent::MouseButtonRelease:
            return watched->isWidgetType()
                   && keepsRelease(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
        case QEvent::Show:
            // Every pop-up, whoever made it, as it is shown and before any
            // click can reach it.
            if (QWidget *popup = asPopup(watched))
                arm(popup);
            return false;
        default:
            return false;
        }
    }

private:
    // A pop-up shown, and the run under way then.
    struct Opening {
        QPointer<QWidget> popup;
        quint64 run = 0;
        bool keepRelease = false;
    };

    explicit ClickRuns(QObject *parent) : QObject(parent) {}

    void note(const QMouseEvent *press)
    {
        const ulong time = press->timestamp();
        const QPoint where = press->globalPos();
        // One press reaches its window, then its widget and maybe the
        // widget's parents, and a double click comes with its press: the
        // same press every time.
        if (m_run && time == m_time && where == m_where && press->button() == m_button)
            return;
        const QStyleHints *hints = QGuiApplication::styleHints();
        const int interval = hints ? hints->mouseDoubleClickInterval() : 400;
        const int distance = hints ? hints->mouseDoubleClickDistance() : 5;
        const bool sameRun = m_run && press->button() == m_button && time >= m_time
                             && time - m_time < ulong(interval) && (where - m_where).manhattanLength() <= distance;
        if (!sameRun)
            ++m_run;
        m_time = time;
        m_where = where;
        m_button = press->button();
    }

    Opening *openingOf(const QWidget *widget)
    {
        const QWidget *popup = widget->window();
        for (Opening &opening : m_openings)
            if (opening.popup == popup)
                return &opening;
        return nullptr;
    }

    void arm(QWidget *popup)
    {
        Opening *opening = openingOf(popup);
        if (!opening) {
            m_openings.erase(std::remove_if(m_openings.begin(), m_openings.end(),
                                            [](const Opening &o) { return !o.popup; }),
                             m_openings.end());
            m_openings.append(Opening{popup, 0, false});
            opening = &m_openings.last();
        }
        opening->run = m_run;
        opening->keepRelease = false;
    }

    bool keepsPress(QWidget *widget, QMouseEvent *press)
    {
        Opening *opening = openingOf(widget);
        if (!opening || !opening->run)
            return false;
        if (opening->run != m_run) {
            // A run of its own: every click of it counts, and so do later ones.
            opening->run = 0;
            return false;
        }
        // A press beside the pop-up closes it as ever: it chooses nothing.
        if (!opening->popup->rect().contains(opening->popup->mapFromGlobal(press->globalPos())))
            return false;
        opening->keepRelease = true;
        press->accept();
        return true;
    }

    bool keepsRelease(QWidget *widget, QMouseEvent *release)
    {
        Opening *opening = openingOf(widget);
        if (!opening || !opening->keepRelease)
            return false;
        opening->keepRelease = false;
        // The pop-up still learns that the button is up (it ends what an
        // earlier press began), but at no entry.
        QMouseEvent nowhere(QEvent::MouseButtonRelease, QPointF(-1, -1), release->windowPos(), release->screenPos(),
                            release->button(), release->buttons(), release->modifiers());
        nowhere.setTimestamp(release->timestamp());
        m_replaying = true;
        QCoreApplication::sendEvent(widget, &nowhere);
        m_replaying = false;
        release->accept();
        return true;
    }

    quint64 m_run = 0;
    ulong m_time = 0;
    QPoint m_where;
    Qt::MouseButton m_button = Qt::NoButton;
    QVector<Opening> m_openings;
    bool m_replaying = false;
};

// Presses are counted from the start, so that the first pop-up shown already
// knows the run that opened it.
void watchClickRuns()
{
    ClickRuns::instance();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchClickRuns)

namespace OpeningClicks {

void install()
{
    watchClickRuns();
}

} // namespace OpeningClicks
