#pragma once

#include <QLabel>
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
};
