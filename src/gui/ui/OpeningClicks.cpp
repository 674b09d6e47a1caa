#include "gui/ui/OpeningClicks.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>

namespace {

void guard(QAbstractItemView *list);

// The drop-down list whose open list `object` is the window of; null for
// any other object.
QComboBox *listOwnerOf(QObject *object)
{
    if (!object->isWidgetType())
        return nullptr;
    auto *window = static_cast<QWidget *>(object);
    if (!window->isWindow() || window->windowType() != Qt::Popup)
        return nullptr;
    return qobject_cast<QComboBox *>(window->parentWidget());
}

// Numbers the runs of clicks of the whole program. It watches every press
// before any widget gets it, so that a list knows the run a press belongs
// to, including the presses made before the list was there.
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

    // The run of the latest press; 0 before any.
    quint64 current() const { return m_run; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            note(static_cast<QMouseEvent *>(event));
        else if (type == QEvent::Show) {
            // Every drop-down list, whoever made it, as its list is shown
            // and before any click can reach it.
            if (QComboBox *owner = listOwnerOf(watched))
                guard(owner->view());
        }
        return QObject::eventFilter(watched, event);
    }

private:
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

    quint64 m_run = 0;
    ulong m_time = 0;
    QPoint m_where;
    Qt::MouseButton m_button = Qt::NoButton;
};

// Watches one list's clicks: those of the run under way when it opened are
// kept from it.
class ListGuard : public QObject
{
public:
    explicit ListGuard(QAbstractItemView *list) : QObject(list), m_viewport(list->viewport()) {}

    QObject *viewport() const { return m_viewport; }

    void arm(quint64 run)
    {
        m_openingRun = run;
        m_swallowRelease = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (m_replaying
            || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
                && type != QEvent::MouseButtonRelease)
            || !m_viewport || watched != m_viewport)
            return false;
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            ClickRuns *runs = ClickRuns::instance();
            if (m_openingRun && runs && runs->current() == m_openingRun) {
                m_swallowRelease = true;
                return true;
            }
            // A run of its own: every click of it counts, and so do later ones.
            m_openingRun = 0;
            return false;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_swallowRelease)
                return false;
            m_swallowRelease = false;
            // The list still learns that the button is up (it ends what an
            // earlier press began), but at no entry.
            auto *release = static_cast<QMouseEvent *>(event);
            QMouseEvent nowhere(QEvent::MouseButtonRelease, QPointF(-1, -1), release->windowPos(),
                                release->screenPos(), release->button(), release->buttons(), release->modifiers());
            nowhere.setTimestamp(release->timestamp());
            m_replaying = true;
            QCoreApplication::sendEvent(watched, &nowhere);
            m_replaying = false;
            return true;
        }
        default:
            return false;
        }
    }

private:
    QPointer<QObject> m_viewport;
    quint64 m_openingRun = 0;
    bool m_swallowRelease = false;
    bool m_replaying = false;
};

// Presses are counted from the start, so that the first list opened already
// knows the run that opened it.
void watchClickRuns()
{
    ClickRuns::instance();
}

// Makes `list` (the view of a drop-down list) ignore the clicks of the run
// under way, if any, when it opens.
void guard(QAbstractItemView *list)
{
    if (!list || !list->viewport())
        return;
    ClickRuns *runs = ClickRuns::instance();
    ListGuard *guard = nullptr;
    for (QObject *child : list->children())
        if ((guard = dynamic_cast<ListGuard *>(child)))
            break;
    if (!guard || guard->viewport() != list->viewport()) {
        delete guard;
        guard = new ListGuard(list);
    }
    // Installed again at each opening, so that it sees the list's clicks
    // before the list, its check boxes and its drop-down box do.
    list->viewport()->installEventFilter(guard);
    guard->arm(runs ? runs->current() : 0);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchClickRuns)

namespace OpeningClicks {

void install()
{
    watchClickRuns();
}

} // namespace OpeningClicks
