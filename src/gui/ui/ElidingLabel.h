#pragma once

#include <QLabel>

// A one-line plain-text label for texts that come from outside (a GCU, a
// file): however long the text, the label asks for no more than `maxWidth`
// pixels, shows what fits with an ellipsis and gives the whole text as its
// tooltip (unless it was given a tooltip of its own). text() stays the whole
// text.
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
    // What the tooltip shows: the whole text when it does not fit, else nothing.
    QString fullTextTip() const;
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
