#include "gui/ui/MessageLabel.h"

#include "gui/ui/ElidingLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Beyond this no status bar shows any more of a message, and laying it out
// would only cost time; the tooltip gets as much.
constexpr int MaxLaidOutLength = 10000;
// A folder name longer than this is taken for a sentence that happens to hold a slash.
constexpr int MaxFolderNameLength = 80;

const QChar Ellipsis(0x2026);

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool opensWord(const QString &text, int i)
{
    if (i == 0)
        return true;
    const QChar before = text.at(i - 1);
    return before.isSpace() || QStringLiteral("\"'([").contains(before);
}

// Whether a path can start at `i`: "/x", "~/x", "C:\x" or "\\server", at the start of a word.
bool pathStartsAt(const QString &text, int i)
{
    if (!opensWord(text, i))
        return false;
    const QChar c = text.at(i);
    const auto at = [&text](int k) { return k < text.size() ? text.at(k) : QChar(); };
    if (c == QLatin1Char('/') || (c == QLatin1Char('\\') && at(i + 1) == QLatin1Char('\\')))
        return !at(i + 1).isSpace() && !at(i + 1).isNull();
    if (c == QLatin1Char('~'))
        return isSeparator(at(i + 1));
    return c.isLetter() && at(i + 1) == QLatin1Char(':') && isSeparator(at(i + 2));
}

// Whether text[from, to) can be one folder's name: no line break, no end of a
// clause, not padded with spaces.
bool isFolderName(const QString &text, int from, int to)
{
    if (to - from > MaxFolderNameLength)
        return false;
    if (to > from && (text.at(from).isSpace() || text.at(to - 1).isSpace()))
        return false;
    for (int k = from; k < to; ++k) {
        const QChar c = text.at(k);
        if (c == QLatin1Char('\n') || c == QLatin1Char('"'))
            return false;
        if (QStringLiteral(".,:;!?").contains(c) && k + 1 < to && text.at(k + 1).isSpace())
            return false;
    }
    return true;
}

// The places where a line may end: after a space, and after a folder
// separator of a path (a file's name is never parted from itself).
QList<int> breaksOf(const QString &paragraph)
{
    QList<int> breaks;
    for (int k = 0; k < paragraph.size(); ++k)
        if (paragraph.at(k).isSpace())
            breaks << k + 1;
    for (const MessageLabel::PathSpan &span : MessageLabel::pathSpans(paragraph))
        for (int k = span.start + 1; k < span.nameStart; ++k)
            if (isSeparator(paragraph.at(k - 1)) && !isSeparator(paragraph.at(k)))
                breaks << k;
    breaks << paragraph.size();
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    return breaks;
}

QStringList wrapped(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    const auto fits = [&](const QString &line) { return metrics.horizontalAdvance(line.trimmed()) <= width; };
    QStringList lines;
    // The blank lines that part a box's paragraphs are not worth a line here.
    for (const QString &paragraph : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString line;
        int from = 0;
        for (int to : breaksOf(paragraph)) {
            QString piece = paragraph.mid(from, to - from);
            from = to;
            if (fits(line + piece)) {
                line += piece;
                continue;
            }
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
            line.clear();
            // A word wider than a whole line is parted where the line ends.
            while (!fits(piece)) {
                // The longest start that fits (at least one character).
                int low = 1;
                int high = piece.size() - 1;
                while (low < high) {
                    const int middle = (low + high + 1) / 2;
                    if (fits(piece.left(middle)))
                        low = middle;
                    else
                        high = middle - 1;
                }
                lines << piece.left(low).trimmed();
                piece = piece.mid(low);
            }
            line = piece;
        }
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

} // namespace

MessageLabel::MessageLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString MessageLabel::laidOutText() const
{
    return text().left(MaxLaidOutLength);
}

QSize MessageLabel::sizeHint() const
{
    // One line's height: the bar's height is the live values' to choose.
    const int width = fontMetrics().horizontalAdvance(laidOutText().left(200)) + 2 * margin() + 4;
    return QSize(width, fontMetrics().height() + 2 * margin());
}

QSize MessageLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("MMM") + Ellipsis), fontMetrics().height());
}

int MessageLabel::lineRoom() const
{
    const int height = contentsRect().height() - 2 * margin();
    return qMax(1, height / qMax(1, fontMetrics().lineSpacing()));
}

QStringList MessageLabel::shownLines() const
{
    if (text().isEmpty())
        return {};
    const int width = qMax(contentsRect().width() - 2 * margin(), 1);
    return fit(laidOutText(), font(), width, lineRoom());
}

QString MessageLabel::shownText() const
{
    return shownLines().join(QLatin1Char('\n'));
}

QString MessageLabel::fullTextTip() const
{
    const QString whole = text();
    return whole.size() > MaxLaidOutLength ? whole.left(MaxLaidOutLength) + Ellipsis : whole;
}

QList<MessageLabel::PathSpan> MessageLabel::pathSpans(const QString &text)
{
    QList<PathSpan> spans;
    int i = 0;
    while (i < text.size()) {
        if (!pathStartsAt(text, i)) {
            ++i;
            continue;
        }
        // The separators that follow, each after a folder's name.
        int lastSeparator = -1;
        int separators = 0;
        int k = i;
        while (k < text.size() && !isSeparator(text.at(k)))
            ++k; // a drive ("C:") or "~"
        while (k < text.size() && isSeparator(text.at(k))) {
            lastSeparator = k;
            ++separators;
            int next = k + 1;
            while (next < text.size() && isSeparator(text.at(next)))
                ++next; // "\\server"
            int end = next;
            while (end < text.size() && !isSeparator(text.at(end)) && end - next <= MaxFolderNameLength)
                ++end;
            if (end >= text.size() || !isSeparator(text.at(end)) || !isFolderName(text, next, end))
                break;
            k = end;
        }
        if (separators >= 2 && lastSeparator + 1 < text.size() && !text.at(lastSeparator + 1).isSpace()) {
            spans << PathSpan{i, lastSeparator + 1};
            i = lastSeparator + 1;
        } else {
            ++i;
        }
    }
    return spans;
}

QString MessageLabel::withShortPaths(const QString &text, int keep)
{
    QString out = text;
    const QList<PathSpan> spans = pathSpans(text);
    // From the last, so that the places of the others stay.
    for (int s = spans.size() - 1; s >= 0; --s) {
        const PathSpan span = spans.at(s);
        const QChar separator = text.at(span.nameStart - 1);
        QStringList parts = text.mid(span.start, span.nameStart - 1 - span.start).split(separator);
        // The first folder stays (after the root or drive): it tells the disk
        // or the home folder.
        int head = 0;
        while (head < parts.size()
               && (parts.at(head).isEmpty() || parts.at(head) == QLatin1String("~")
                   || (parts.at(head).size() == 2 && parts.at(head).at(1) == QLatin1Char(':'))))
            ++head;
        head = qMin(head + 1, parts.size());
        const int tail = qMax(0, qMin(keep, parts.size() - head));
        if (parts.size() - head - tail < 1)
            continue;
        const QStringList kept = parts.mid(0, head) + QStringList{QString(Ellipsis)} + parts.mid(parts.size() - tail);
        out.replace(span.start, span.nameStart - span.start, kept.join(separator) + separator);
    }
    return out;
}

QStringList MessageLabel::fit(const QString &text, const QFont &font, int width, int lines)
{
    lines = qMax(1, lines);
    width = qMax(1, width);
    // Every character takes a pixel at least: what lies beyond this never
    // shows, and is not laid out.
    const int most = lines * (width + 1) + 1;
    const QString head = text.left(most);
    QStringList shown;
    if (head.size() == text.size()) {
        shown = wrapped(text, font, width);
        if (shown.size() <= lines)
            return shown;
        // Folders from the middle of its paths go first.
        int folders = 0;
        const QList<PathSpan> spans = pathSpans(text);
        for (const PathSpan &span : spans)
            folders = qMax(folders, int(text.mid(span.start, span.nameStart - span.start).count(text.at(span.nameStart - 1))));
        for (int keep = folders; keep >= 0 && !spans.isEmpty(); --keep) {
            shown = wrapped(withShortPaths(text, keep), font, width);
            if (shown.size() <= lines)
                return shown;
        }
    } else {
        shown = wrapped(withShortPaths(head, 0), font, width);
    }

    // Then the end: the last line shown says, after its last whole word,
    // that more follows.
    const QFontMetrics metrics(font);
    const QString last = ElidingLabel::fitByWords(shown.mid(lines - 1).join(QLatin1Char(' ')), metrics, width, true);
    shown = shown.mid(0, lines - 1);
    shown << last;
    return shown;
}

MessageLabel::PaintKey MessageLabel::paintKey() const
{
    return PaintKey{text(),      contentsRect().size(), font().key(), palette().cacheKey(),
                    isEnabled(), int(alignment()),      margin(),     devicePixelRatioF()};
}

void MessageLabel::drawLines(QPainter *painter, const QStringList &lines, const QRect &room) const
{
    const int spacing = fontMetrics().lineSpacing();
    const int height = lines.size() * spacing;
    int top = room.top() + qMax(0, (room.height() - height) / 2);
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (const QString &line : lines) {
        const QRect rect(room.left(), top, room.width(), spacing);
        style()->drawItemText(painter, rect, horizontal | Qt::AlignVCenter, palette(), isEnabled(), line,
                              foregroundRole());
        top += spacing;
    }
}

void MessageLabel::paintEvent(QPaintEvent *)
{
    const PaintKey key = paintKey();
    if (key.text.isEmpty() || key.size.isEmpty())
        return;
    const QRect contents = contentsRect();
    if (!(key == m_paintedFor) || m_painted.isNull()) {
        // Laid out and drawn once for this text and size, then only copied.
        m_painted = QPixmap(contents.size() * key.pixelRatio);
        m_painted.setDevicePixelRatio(key.pixelRatio);
        m_painted.fill(Qt::transparent);
        QPainter into(&m_painted);
        // A pixmap's painter starts with the application's font, not this
        // label's, in which the lines were measured: wider, it would lose
        // their ends at the right edge.
        into.setFont(font());
        into.translate(-contents.topLeft());
        drawLines(&into, shownLines(), contents.adjusted(margin(), margin(), -margin(), -margin()));
        m_paintedFor = key;
    }
    QPainter painter(this);
    painter.drawPixmap(contents.topLeft(), m_painted);
}

bool MessageLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        ElidingLabel::showTip(this, event, fullTextTip());
        return true;
    }
    return QLabel::event(event);
}
