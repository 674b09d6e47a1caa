#pragma once

#include <QDoubleSpinBox>

// The editor of a value stored in steps (a percent in 1024ths, a 1/1024
// value, a general setting with a multiplier), shown in the unit the window
// uses, by the rule of StoredSteps: it shows enough decimals that every step
// has a text of its own, keeps the stored value when what it showed is typed
// again, stores any other number as the nearest step, and reads only numbers
// in the form it shows. A text it cannot read ("7,9", "1e1") or one outside
// its limits stays in sight, marked, with words that say why, and is never
// read as another number: Return does not take it, and an editor closed on
// it stores nothing.
class StepSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    // `decimals`: shown at least; more when the steps need them.
    explicit StepSpinBox(double stepsPerUnit, int decimals = 0, QWidget *parent = nullptr);

    double stepsPerUnit() const { return m_perUnit; }
    // Shows a stored value; what the box showed is then that value's text.
    void showSteps(int raw);
    bool showsSteps() const { return m_hasShown; }
    int shownSteps() const { return m_shown; }
    // The stored value the box's number names: the one shown when the number
    // is what the box showed of it, else the nearest step. Reads the box's
    // value, so a text typed but not yet read needs interpretText() first.
    int steps() const;
    // Why the text in the box is refused; empty while it reads as a number
    // within the limits or is on its way to one.
    QString refusal() const { return m_refusal; }
    // Says the refusal beside the box, where the user is typing.
    void sayRefusal();

signals:
    void refusalChanged(const QString &words);

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    // Nothing is mended: Qt's own mending drops a comma as a thousands
    // separator, which makes 79 of "7,9".
    void fixup(QString &text) const override;
    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString refusalOf(const QString &text) const;
    void followText(const QString &text);

    double m_perUnit;
    int m_shown = 0;
    bool m_hasShown = false;
    QString m_refusal;
    QString m_tipBefore;
    QString m_styleBefore;
};
