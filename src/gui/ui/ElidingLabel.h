#pragma once

#include <QLabel>

// A one-line plain-text label for texts that come from outside (a GCU, a
// file) and for the bar's short notes: however long the text, the label asks
// for no more than `maxWidth` pixels, shows the whole words that fit with an
// ellipsis and gives the whole text as its tooltip (before a tooltip of its
// own, which says more). text() stays the whole text.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr, int maxWidth = 320);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text as painted in the current width.
    QString shownText() const;
    bool isElided() const { return shownText() != singleLine(); }
    // What the tooltip shows: the whole text when it does not fit, then the
    // label's own tooltip, if it has one.
    QString fullTextTip() const;
    // `text` on one line of `width` pixels: whole, or the words that fit and
    // an ellipsis (a word is cut only when not even the first one fits).
    // `more`: the text goes on past what was given, so an ellipsis ends it
    // in any case. Every status message and short note is fitted here.
    static QString fitByWords(const QString &text, const QFontMetrics &metrics, int width, bool more = false);
    // Answers a tooltip event of `label` with `tip`, or with no tooltip at
    // all (none stays up from before) when `tip` is empty.
    static void showTip(QWidget *label, QEvent *toolTipEvent, const QString &tip);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString singleLine() const;
    int m_maxWidth;
};
