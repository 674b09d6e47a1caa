#pragma once

#include "dictionaries/StoredSteps.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

class QEvent;
class QFocusEvent;
class QShowEvent;
class QKeyEvent;
class QLineEdit;

// The editor of a value stored in steps (a percent in 1024ths, a 1/1024
// value, a general setting with a multiplier), shown in the unit the window
// uses, by the rule of StoredSteps: it shows enough decimals that every step
// has a text of its own, keeps the stored value when what it showed is typed
// again, stores any other number as the nearest step, and reads only numbers
// in the form it shows. A text it cannot read ("7,9", "1e1") or one outside
// its limits stays in sight, marked, with words that say why, and is never
// read as another number: Return does not take it, and an editor closed on
// it stores nothing. What it stores is what it shows when confirmed: an
// emptied or unfinished text ("", "-", ".") stores nothing (never the last
// number the box held on the way), and the stored value is shown as it is,
// also outside the limits, so that confirming it untouched changes nothing.
// A step (Up, Down, PageUp, PageDown, the wheel) stays within the limits,
// and a step from a stored value beyond a limit goes to that limit, never
// further out.
// How a spin box of typed numbers shows a refusal: marked, the words in its
// tip, said at once while the user types a text that is no number.
struct ShownRefusal {
    QString words;
    QString tipBefore;
    QString styleBefore;
    // The window around the box shows the words itself: no tip beside it.
    bool saidElsewhere = false;
    // Returns whether the words changed.
    bool follow(QAbstractSpinBox *box, const QString &now, bool sayNow);
    void say(QAbstractSpinBox *box) const;
    // Return on a refused text: said, not taken.
    bool holdsReturn(QAbstractSpinBox *box, QKeyEvent *event) const;
};

// What the user left in a number box: the stored value's text until the
// user types or steps, then the text as last typed or stepped. Qt puts a
// number of its own back into the box unannounced (when the focus leaves
// for a menu or a question, when the box shows): that is never typing.
// Every way a value leaves the box (a table's commit, a dialog's accept, a
// step, a settings box's store) reads this record, not the box's text.
class TypedRecord
{
public:
    void showStored(const QString &text);
    // A text the user typed, pasted, cut or stepped to.
    void typed(const QString &text);
    // Qt took the text or put the value it holds back (a settings box, on
    // leaving): the record is what the box shows, and typing is over.
    void forget(const QLineEdit *edit);
    bool isTyped() const { return m_typed; }
    bool hasStored() const { return m_hasStored; }
    const QString &storedText() const { return m_stored; }
    // The text the user left: the one typed, else what the box shows.
    QString text(const QLineEdit *edit) const;
    // The stored value, not typed over since it was shown.
    bool untouched(const QLineEdit *edit) const;
    // Follows a text written into the box; the record's own text written
    // back is no typing.
    void follow(const QString &text);
    // Writes the record back where Qt replaced it. A selection of the whole
    // text (the table's, to be typed over) stays whole.
    void putBack(QLineEdit *edit) const;

private:
    QString m_stored;
    bool m_hasStored = false;
    QString m_text;
    bool m_typed = false;
};

class StepSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    // `decimals`: shown at least; more when the steps need them.
    explicit StepSpinBox(double stepsPerUnit, int decimals = 0, QWidget *parent = nullptr);

    double stepsPerUnit() const { return m_perUnit; }
    // Shows a stored value; what the box showed is then that value's text.
    // Shown as it is, also outside the limits (a file may hold it): the box
    // keeps it while its text is untouched.
    void showSteps(int raw);
    bool showsSteps() const { return m_hasShown; }
    int shownSteps() const { return m_shown; }
    // The box shows the stored value's text as it was shown.
    bool untouched() const;
    // The text names no number yet ("", "-", "."): confirming it stores
    // nothing.
    bool unfinished() const;
    // The stored value the box's number names: the one shown when the number
    // is what the box showed of it, else the nearest step. Reads the box's
    // value, so a text typed but not yet read needs interpretText() first.
    int steps() const;
    // Why the text in the box is refused; empty while it reads as a number
    // within the limits or is on its way to one.
    QString refusal() const { return m_refusal.words; }
    // Says the refusal beside the box, where the user is typing.
    void sayRefusal() { m_refusal.say(this); }
    // The window around the box shows refusalChanged's words itself.
    void sayRefusalsElsewhere() { m_refusal.saidElsewhere = true; }
    // The limits typing and stepping keep to; without them, setRange's.
    void setLimits(double low, double high);
    // Qt's range grows to hold `stored` (shown beyond the limits, as a file
    // may hold it), so that value() is the stored one; the limits stay where
    // they are, for typing and stepping.
    void holdBeyondLimits(double stored);
    double lowest() const { return m_limited ? m_low : minimum(); }
    double highest() const { return m_limited ? m_high : maximum(); }

signals:
    void refusalChanged(const QString &words);

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString &text, int &pos) const override;
    // Nothing is mended: Qt's own mending drops a comma as a thousands
    // separator, which makes 79 of "7,9".
    void fixup(QString &text) const override;
    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

public:
    void stepBy(int steps) override;

private:
    QString refusalOf(const QString &text) const;
    bool isUntouchedText(const QString &text) const;
    // The refusal's mark and words follow what the user left.
    void followText();
    // What the user left names no number within the limits: a step starts
    // from the stored value.
    bool leftNoNumber() const;
    // The number a step starts from, as shown.
    double stepOrigin() const;
    // A number as the box shows it (rounded to its decimals).
    double asShown(double number) const;

    double m_perUnit;
    bool m_limited = false;
    double m_low = 0.0;
    double m_high = 0.0;
    int m_shown = 0;
    bool m_hasShown = false;
    bool m_stepping = false;
    TypedRecord m_record;
    ShownRefusal m_refusal;
};

// The editor of a whole number, by the same rule of reading: "7,9" is not
// 79 and "1e1" not 11 (a plain QSpinBox takes the comma for a thousands
// separator and drops the "e"); such a text stays in sight, marked, with
// the words that say why, and is not taken. Shown in base 16
// (setDisplayIntegerBase), it reads hexadecimal digits by the same rule
// (StoredSteps::readHex), and its value holds the 32 bits they name.
// Its numbers are ordered as the user reads them: a hexadecimal one from 0
// to ffffffff (Qt's value would put ffffffff, -1, below 0). A step (Up,
// Down, PageUp, PageDown, the wheel) stays within the limits, and a step
// from a stored value beyond a limit goes to that limit, never further out.
class WholeSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit WholeSpinBox(QWidget *parent = nullptr);

    // Shows a stored value as it is, also outside the limits or the int
    // range (an unsigned field of a file may hold 3000000000): the box keeps
    // it while its text is untouched.
    void showStored(qint64 stored);
    bool showsStored() const { return m_hasStored; }
    qint64 storedShown() const { return m_stored; }
    bool untouched() const;
    // The text names no number yet ("", "-", "0x"): confirming it stores
    // nothing.
    bool unfinished() const;
    // The limits of the field's whole type (an unsigned field's 0 to
    // 4294967295), beyond the int a plain QSpinBox holds; setRange's int
    // limits serve where the field holds no more. In the order the user
    // reads the numbers: a hexadecimal box's are 0 to 0xffffffff at most
    // (set after setDisplayIntegerBase).
    void setWholeRange(qint64 low, qint64 high);
    // Qt's int range grows to hold `stored` (shown beyond the limits, as a
    // file may hold it), so that value() is the stored one; the limits
    // stay where they are, for typing and stepping.
    void holdBeyondLimits(qint64 stored);
    // The limits, in the order the user reads the numbers.
    qint64 lowest() const;
    qint64 highest() const;
    // The number the user left in the box: the stored value while untouched.
    // False when the text names no number within the limits.
    bool number(qint64 *out) const;

    QString refusal() const { return m_refusal.words; }
    void sayRefusal() { m_refusal.say(this); }
    // The window around the box shows refusalChanged's words itself.
    void sayRefusalsElsewhere() { m_refusal.saidElsewhere = true; }

signals:
    void refusalChanged(const QString &words);
    // The number the box holds changed: stepped, or confirmed (Return or
    // leaving the box); also beyond the int range.
    void numberChanged(qint64 number);

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &text) const override;
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

public:
    void stepBy(int steps) override;

private:
    StoredSteps::Reading reading(const QString &text) const;
    int valueOf(double number) const;
    QString refusalOf(const QString &text) const;
    bool isUntouchedText(const QString &text) const;
    // The refusal's mark and words follow what the user left.
    void followText();
    QString textOf(qint64 number) const;
    qint64 stepOrigin() const;
    // Where a step of `steps` from `from` lands (numbers as the user reads
    // them).
    qint64 steppedTo(qint64 from, int steps) const;
    void showHeld(bool holds, qint64 held);
    bool hex() const { return displayIntegerBase() == 16; }
    // Qt's int value of a number as the user reads it: the 32 bits of a
    // hexadecimal one, a decimal one held within the int.
    int heldOf(qint64 number) const;
    void adoptSetValue();

    qint64 m_stored = 0;
    bool m_hasStored = false;
    bool m_whole = false;
    qint64 m_low = 0;
    qint64 m_high = 0;
    qint64 m_told = 0;
    TypedRecord m_record;
    ShownRefusal m_refusal;
};

// The refusal of the StepSpinBox or WholeSpinBox `editor`; empty for any
// other editor or a text it reads.
QString typedRefusal(const QObject *editor);
// The StepSpinBox or WholeSpinBox `editor` holds a text that names no
// number ("", "-", "."): confirming it stores nothing.
bool typedNothing(const QObject *editor);
// The StepSpinBox or WholeSpinBox `editor` shows the stored value it was
// opened on, untouched: confirming it changes nothing.
bool typedUntouched(const QObject *editor);
void sayTypedRefusal(QObject *editor);
// For an item delegate's event filter: Return or Enter on an editor whose
// text is refused is said there and not taken (the delegate would commit
// and close). True when the event is so held.
bool holdsRefusedReturn(QObject *editor, QEvent *event);
