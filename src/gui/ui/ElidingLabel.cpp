#include "gui/ui/ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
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

QString ElidingLabel::fitByWords(const QString &text, const QFontMetrics &metrics, int width, bool more)
{
    width = qMax(width, 0);
    // Every character takes a pixel at least: what lies beyond this never
    // shows, and is not measured.
    const QString head = text.left(width + 1);
    more = more || head.size() < text.size();
    if (!more && metrics.horizontalAdvance(head) <= width)
        return head;
    const QString ellipsis(QChar(0x2026));
    // A word ends before a space; the spaces and the joining marks before
    // the ellipsis go ("OFF -…" reads "OFF…").
    const auto ending = [&head](int end) {
        while (end > 0 && (head.at(end - 1).isSpace() || QStringLiteral("-,;:(/\u2013\u2014").contains(head.at(end - 1))))
            --end;
        return head.left(end);
    };
    QList<int> ends;
    for (int i = 1; i < head.size(); ++i)
        if (head.at(i).isSpace() && !head.at(i - 1).isSpace())
            ends << i;
    if (!more)
        ends << head.size();
    // The longest run of whole words that fits with the ellipsis.
    int low = -1;
    int high = ends.size() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        const QString shown = ending(ends.at(middle));
        if (!shown.isEmpty() && metrics.horizontalAdvance(shown + ellipsis) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    if (low >= 0)
        return ending(ends.at(low)) + ellipsis;
    // Not one word fits: what fits of the first is better than nothing.
    QString shown = metrics.elidedText(head, Qt::ElideRight, width);
    if (!shown.endsWith(ellipsis)) {
        shown.chop(1);
        shown += ellipsis;
    }
    return shown;
}

QString ElidingLabel::shownText() const
{
    const int room = qMax(contentsRect().width() - 2 * margin(), 0);
    return fitByWords(singleLine(), fontMetrics(), room);
}

QString ElidingLabel::fullTextTip() const
{
    const QString own = toolTip();
    if (!isElided())
        return own;
    const QString whole = text();
    const QString shownWhole = whole.size() > MaxTipLength ? whole.left(MaxTipLength) + QStringLiteral("…") : whole;
    if (own.isEmpty())
        return shownWhole;
    // Its own says why, after what the label could not show whole.
    if (Qt::mightBeRichText(own))
        return QStringLiteral("<p>%1</p>%2").arg(shownWhole.toHtmlEscaped(), own);
    return shownWhole + QStringLiteral("\n\n") + own;
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, rect, int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

bool ElidingLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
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
