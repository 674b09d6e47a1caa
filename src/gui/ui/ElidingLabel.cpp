#include "gui/ui/ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

// Beyond this a tooltip itself would take seconds to lay out.
constexpr int MaxTipLength = 10000;

} // namespace

ElidingLabel::ElidingLabel(QWidget *parent, int maxWidth)
    : QLabel(parent)
    , m_maxWidth(maxWidth)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidingLabel::singleLine() const
{
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QSize ElidingLabel::sizeHint() const
{
    const QString line = singleLine();
    // Measured on what could ever be shown, not on the whole of a huge text.
    const int width = fontMetrics().horizontalAdvance(line.left(m_maxWidth)) + 2 * margin() + 4;
    return QSize(qMin(width, m_maxWidth), fontMetrics().height() + 2 * margin());
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return QSize(qMin(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("MMM…"))), hint.height());
}

QString ElidingLabel::shownText() const
{
    const QString line = singleLine();
    const int room = qMax(contentsRect().width() - 2 * margin(), 0);
    // elidedText measures the whole string: a text far wider than any room
    // is first cut to what could ever be painted (a character takes a pixel
    // at least).
    const QString head = line.left(room + 1);
    QString shown = fontMetrics().elidedText(head, Qt::ElideRight, room);
    if (shown == head && head.size() < line.size()) {
        shown.chop(1);
        shown += QStringLiteral("…");
    }
    return shown;
}

QString ElidingLabel::fullTextTip() const
{
    if (!isElided())
        return QString();
    const QString whole = text();
    return whole.size() > MaxTipLength ? whole.left(MaxTipLength) + QStringLiteral("…") : whole;
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, rect, int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

bool ElidingLabel::event(QEvent *event)
{
    // A tooltip of its own says more than the text: it stays.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        showTip(this, event, fullTextTip());
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::showTip(QWidget *label, QEvent *toolTipEvent, const QString &tip)
{
    if (tip.isEmpty()) {
        QToolTip::hideText();
        toolTipEvent->ignore();
        return;
    }
    QToolTip::showText(static_cast<QHelpEvent *>(toolTipEvent)->globalPos(), tip, label);
}
