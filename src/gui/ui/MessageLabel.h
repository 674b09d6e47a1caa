#pragma once

#include <QLabel>
#include <QPixmap>
#include <QStringList>

// Where the status bar shows a message: plain text over as many lines as the
// label's height holds, so that what comes after the verdict at its start is
// still read. When the message does not fit, a file path in it first loses
// folders from its middle (its start and the file's name stay), and only then
// is the last line cut, with an ellipsis. The whole message is always its
// tooltip. text() stays the whole message.
class MessageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit MessageLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The lines as painted in the current size, joined by line breaks.
    QString shownText() const;
    QStringList shownLines() const;
    // The whole message; empty while none shows.
    QString fullTextTip() const;

    // The message's lines as they fit `width` pixels and at most `lines`
    // lines, by the rule above.
    static QStringList fit(const QString &text, const QFont &font, int width, int lines);
    // Where file paths stand in a text: each a start and, just past the last
    // folder separator, where the file's name begins.
    struct PathSpan {
        int start = 0;
        int nameStart = 0;
    };
    static QList<PathSpan> pathSpans(const QString &text);
    // The text with its paths kept to their first folder, the last `keep`
    // folders and the file's name, the folders between given as "…".
    static QString withShortPaths(const QString &text, int keep);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString laidOutText() const;
    int lineRoom() const;
    // What the painted lines were drawn for: the status bar is painted again
    // whenever one of its live values changes (several times a second while
    // logging), and laying out and drawing a message of several lines each
    // time cost more than all the bar's other boxes together.
    struct PaintKey {
        QString text;
        QSize size;
        QString font;
        qint64 palette = 0;
        bool enabled = true;
        int alignment = 0;
        int margin = 0;
        qreal pixelRatio = 1.0;
        bool operator==(const PaintKey &o) const
        {
            return text == o.text && size == o.size && font == o.font && palette == o.palette
                   && enabled == o.enabled && alignment == o.alignment && margin == o.margin
                   && pixelRatio == o.pixelRatio;
        }
    };
    PaintKey paintKey() const;
    void drawLines(QPainter *painter, const QStringList &lines, const QRect &room) const;
    PaintKey m_paintedFor;
    QPixmap m_painted;
};
