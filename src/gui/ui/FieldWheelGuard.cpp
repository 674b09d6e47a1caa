#include "gui/ui/FieldWheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

bool isField(const QWidget *w)
{
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

// The field a widget belongs to: itself, or the field it is a part of (the
// text of a spin box), within its own window.
QWidget *fieldOf(QObject *object)
{
    for (auto *w = qobject_cast<QWidget *>(object); w; w = w->parentWidget()) {
        if (isField(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// The drop-down list whose open list a widget is part of.
QComboBox *listOwner(QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    QWidget *window = w ? w->window() : nullptr;
    if (!window || window->windowType() != Qt::Popup)
        return nullptr;
    return qobject_cast<QComboBox *>(window->parentWidget());
}

// Focus the user gives on purpose. The window coming back, a list or menu
// closing, and the wheel (a mouse focus with no button down, on a field
// made before the guard) give none.
bool givenOnPurpose(const QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::MouseFocusReason:
        return QApplication::mouseButtons() != Qt::NoButton;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

// Focus that leaves for a moment (to the field's own list, a menu, another
// window) and comes back to the same edit.
bool leavesForAMoment(const QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
        return true;
    default:
        return false;
    }
}

// The wheel would otherwise hand the focus to every field it passes.
void keepWheelFromFocusing(QWidget *field)
{
    if ((field->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        field->setFocusPolicy(Qt::StrongFocus);
}

} // namespace

FieldWheelGuard::FieldWheelGuard(QObject *parent) : QObject(parent) {}

void FieldWheelGuard::install()
{
    static QPointer<FieldWheelGuard> guard;
    if (guard || !qApp)
        return;
    guard = new FieldWheelGuard(qApp);
    qApp->installEventFilter(guard);
}

bool FieldWheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // A window that opens gives one of its fields the focus (a dialog
        // its first, as if tabbed to): the user gave none until they click
        // or type there.
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow() && w->windowType() != Qt::Popup
                                                         && w->windowType() != Qt::ToolTip)
            m_opening = w;
        break;
    case QEvent::Polish:
        if (auto *w = qobject_cast<QWidget *>(watched); w && isField(w))
            keepWheelFromFocusing(w);
        break;
    case QEvent::FocusIn:
        if (QWidget *field = fieldOf(watched); field && givenOnPurpose(static_cast<QFocusEvent *>(event))
                                              && !(m_opening && field->window() == m_opening))
            m_edited = field;
        break;
    case QEvent::FocusOut:
        if (QWidget *field = fieldOf(watched);
            field && field == m_edited && !leavesForAMoment(static_cast<QFocusEvent *>(event)))
            m_edited = nullptr;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_opening = nullptr;
        // A click in a field, or in its open list, works that field.
        if (QWidget *field = fieldOf(watched))
            m_edited = field;
        else if (QComboBox *owner = listOwner(watched))
            m_edited = owner;
        break;
    case QEvent::KeyPress: {
        m_opening = nullptr;
        // Escape, in the field or in its open list, ends its edit; any other
        // key works it.
        QWidget *field = fieldOf(watched);
        if (!field)
            field = listOwner(watched);
        if (!field)
            break;
        if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
            if (m_edited == field)
                m_edited = nullptr;
        } else {
            m_edited = field;
        }
        break;
    }
    case QEvent::Wheel: {
        QWidget *field = fieldOf(watched);
        if (!field)
            break;
        keepWheelFromFocusing(field);
        if (field == m_edited && field->hasFocus())
            break;
        // Not handled here: the application hands the wheel on to the
        // field's parents, up to what scrolls (if anything does: in a plain
        // window the wheel then changes nothing).
        event->ignore();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
