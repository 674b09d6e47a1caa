#include "gui/ui/StepSpinBox.h"

#include "dictionaries/StoredSteps.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QLocale>
#include <QToolTip>

#include <algorithm>
#include <limits>

StepSpinBox::StepSpinBox(double stepsPerUnit, int decimals, QWidget *parent)
    : QDoubleSpinBox(parent)
    , m_perUnit(stepsPerUnit == 0.0 ? 1.0 : stepsPerUnit)
{
    // The point the tables and files show, whatever the desktop's language:
    // a comma is refused, never taken for another mark.
    setLocale(QLocale::c());
    setDecimals(std::max(decimals, StoredSteps::decimalsNaming(m_perUnit)));
    // Qt's own writes into the box are made with its signals blocked: what
    // arrives here was typed, pasted, cut, or written by the program.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_record.follow(text);
        followText();
    });
    // A step writes its number with the text's signals blocked, then tells
    // the new value: the record holds the number stepped to before anyone
    // told reads it (a dialog's OK follows the value).
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
        if (m_stepping)
            m_record.typed(lineEdit()->text());
    });
}

void StepSpinBox::showSteps(int raw)
{
    m_shown = raw;
    m_hasShown = true;
    m_record.showStored(StoredSteps::text(raw, m_perUnit, decimals()));
    // Qt holds the value within the limits; the text shows the stored one
    // as it is (outside the limits, an axis point outside its neighbours),
    // which is what stays stored while it is untouched.
    setValue(raw / m_perUnit);
    m_record.putBack(lineEdit());
    followText();
}

bool StepSpinBox::isUntouchedText(const QString &text) const
{
    return untouched() && text.trimmed() == m_record.storedText().trimmed();
}

bool StepSpinBox::untouched() const
{
    return m_record.untouched(lineEdit());
}

bool StepSpinBox::unfinished() const
{
    return StoredSteps::read(m_record.text(lineEdit()), decimals()).state == StoredSteps::Reading::Unfinished;
}

bool StepSpinBox::leftNoNumber() const
{
    const QString text = m_record.text(lineEdit());
    return StoredSteps::read(text, decimals()).state != StoredSteps::Reading::Number || !refusalOf(text).isEmpty();
}

int StepSpinBox::steps() const
{
    if (untouched())
        return m_shown;
    const StoredSteps::Reading reading = StoredSteps::read(m_record.text(lineEdit()), decimals());
    const double number = reading.state == StoredSteps::Reading::Number ? reading.number : value();
    return StoredSteps::fromTyped(number, m_perUnit, decimals(), m_hasShown ? &m_shown : nullptr);
}

QString StepSpinBox::refusalOf(const QString &text) const
{
    // The stored value as it was shown is no typing to refuse.
    if (isUntouchedText(text))
        return QString();
    const StoredSteps::Reading reading = StoredSteps::read(text, decimals());
    if (reading.state == StoredSteps::Reading::Refused)
        return reading.words;
    if (reading.state == StoredSteps::Reading::Number) {
        // The limits as shown: a number that shows as a limit is within it.
        // Judged by the limits, not by Qt's range, which may have grown to
        // hold a stored value beyond them.
        const double low = asShown(lowest());
        const double high = asShown(highest());
        if (reading.number < low || reading.number > high)
            return QStringLiteral("\"%1\" is not taken: this value lies between %2 and %3.")
                .arg(text.trimmed(), textFromValue(lowest()), textFromValue(highest()));
    }
    return QString();
}

QValidator::State StepSpinBox::validate(QString &text, int &) const
{
    const StoredSteps::Reading reading = StoredSteps::read(text, decimals());
    // A refused text stays in sight to be mended: Invalid would drop the key
    // without a word and make another number of the rest ("1e1" as 11).
    if (reading.state != StoredSteps::Reading::Number)
        return QValidator::Intermediate;
    return refusalOf(text).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
}

void StepSpinBox::fixup(QString &) const
{
}

QString StepSpinBox::textFromValue(double value) const
{
    return QString::number(value, 'f', decimals());
}

double StepSpinBox::valueFromText(const QString &text) const
{
    const StoredSteps::Reading reading = StoredSteps::read(text, decimals());
    return reading.state == StoredSteps::Reading::Number ? reading.number : value();
}

void StepSpinBox::followText()
{
    const QString text = m_record.text(lineEdit());
    const QString words = refusalOf(text);
    const bool sayNow = StoredSteps::read(text, decimals()).state == StoredSteps::Reading::Refused;
    if (m_refusal.follow(this, words, sayNow))
        emit refusalChanged(words);
}

// Return on the stored value untouched, or on a text that names no number:
// Qt would read the stored value held within the limits, or put back and
// read the last number the box held ("5" of "5", BackSpace, where the value
// follows the typing). Nothing is read; the key goes on to the window (a
// dialog's default button, a table's commit, which store nothing for such a
// text). A box whose value does not follow the typing holds the value last
// taken, which Qt may put back as it does.
static bool passesConfirmUnread(QAbstractSpinBox *box, QKeyEvent *event, bool untouched, bool unfinished)
{
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!confirm || !(untouched || (unfinished && box->keyboardTracking())))
        return false;
    event->ignore();
    emit box->editingFinished();
    return true;
}

// Qt read the text or put back the value last taken: in a box whose value
// does not follow the typing, that value is what the box holds from now on.
static void afterConfirm(QAbstractSpinBox *box, QKeyEvent *event, TypedRecord &record)
{
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (confirm && !box->keyboardTracking())
        record.forget(box->findChild<QLineEdit *>());
}

// Leaving the box: Qt puts back the last number it read in place of a text
// it cannot read. Where the value follows the typing that number is only
// one met on the way (8 of "8", BackSpace), and what the user left is put
// back; the table stores nothing of it when the focus really leaves, also
// after a menu or a question took the focus first. A box whose value waits
// for confirmation shows the value it holds, which is what is stored.
static void afterFocusOut(QAbstractSpinBox *box, QLineEdit *edit, TypedRecord &record)
{
    if (box->keyboardTracking())
        record.putBack(edit);
    else
        record.forget(box->findChild<QLineEdit *>());
}

void StepSpinBox::keyPressEvent(QKeyEvent *event)
{
    if (m_refusal.holdsReturn(this, event))
        return;
    if (passesConfirmUnread(this, event, untouched(), unfinished()))
        return;
    QDoubleSpinBox::keyPressEvent(event);
    afterConfirm(this, event, m_record);
    followText();
}

void StepSpinBox::focusInEvent(QFocusEvent *event)
{
    QDoubleSpinBox::focusInEvent(event);
    m_record.putBack(lineEdit());
    followText();
}

void StepSpinBox::focusOutEvent(QFocusEvent *event)
{
    QDoubleSpinBox::focusOutEvent(event);
    afterFocusOut(this, lineEdit(), m_record);
    followText();
}

void StepSpinBox::setLimits(double low, double high)
{
    m_limited = true;
    m_low = low;
    m_high = high;
    setRange(low, high);
}

void StepSpinBox::holdBeyondLimits(double stored)
{
    if (!m_limited)
        setLimits(minimum(), maximum());
    setRange(qMin(m_low, stored), qMax(m_high, stored));
}

double StepSpinBox::asShown(double number) const
{
    return textFromValue(number).toDouble();
}

double StepSpinBox::stepOrigin() const
{
    // An emptied or refused text steps from the stored value, never from a
    // number Qt read on the way; the stored value untouched is the one
    // stored, not Qt's value held within its range.
    if (m_hasShown && (leftNoNumber() || untouched()))
        return asShown(m_shown / m_perUnit);
    const StoredSteps::Reading reading = StoredSteps::read(m_record.text(lineEdit()), decimals());
    return asShown(reading.state == StoredSteps::Reading::Number ? reading.number : value());
}

QAbstractSpinBox::StepEnabled StepSpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const double from = stepOrigin();
    const double low = asShown(lowest());
    const double high = asShown(highest());
    // From beyond a limit, either step goes to it.
    if (from > high || from < low)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (from < high)
        enabled |= StepUpEnabled;
    if (from > low)
        enabled |= StepDownEnabled;
    return enabled;
}

void StepSpinBox::stepBy(int steps)
{
    const double from = stepOrigin();
    const double low = asShown(lowest());
    const double high = asShown(highest());
    // A stored value beyond a limit: the step goes to that limit, whichever
    // way it goes, never further out; within the limits it stops at them.
    // Qt's range may have grown to hold the stored value, so it bounds
    // nothing here.
    const double to = from > high ? high : from < low ? low : qBound(low, from + steps * singleStep(), high);
    // Qt's value is first the number stepped from, unannounced, so that the
    // step is told whenever the number shown changes (from an emptied box,
    // Qt's value is a number met on the way, which may be the one stepped
    // to).
    {
        const QSignalBlocker quiet(this);
        setValue(from);
    }
    m_stepping = true;
    setValue(to);
    m_stepping = false;
    // Stepped by the user: no longer the stored value untouched, also where
    // Qt's value did not change (it held the stored one within the limits).
    m_record.typed(textFromValue(to));
    m_record.putBack(lineEdit());
    selectAll();
    followText();
}

void StepSpinBox::showEvent(QShowEvent *event)
{
    // Qt writes the value it holds (within the limits) into the text when
    // the box shows: the stored value stays in sight as it is.
    QDoubleSpinBox::showEvent(event);
    m_record.putBack(lineEdit());
    followText();
}

void TypedRecord::showStored(const QString &text)
{
    m_stored = text;
    m_hasStored = true;
    m_text = text;
    m_typed = false;
}

void TypedRecord::typed(const QString &text)
{
    m_text = text;
    m_typed = true;
}

QString TypedRecord::text(const QLineEdit *edit) const
{
    return m_typed ? m_text : edit->text();
}

bool TypedRecord::untouched(const QLineEdit *edit) const
{
    return m_hasStored && !m_typed && edit->text().trimmed() == m_stored.trimmed();
}

void TypedRecord::forget(const QLineEdit *edit)
{
    if (m_hasStored && edit->text().trimmed() != m_stored.trimmed())
        typed(edit->text());
    else
        m_typed = false;
}

void TypedRecord::follow(const QString &text)
{
    if (m_typed ? text == m_text : (m_hasStored && text == m_stored))
        return;
    typed(text);
}

void TypedRecord::putBack(QLineEdit *edit) const
{
    if (!m_typed && !m_hasStored)
        return;
    const QString &left = m_typed ? m_text : m_stored;
    if (edit->text() == left)
        return;
    const bool whole = edit->hasSelectedText() && edit->selectedText() == edit->text();
    edit->setText(left);
    if (whole)
        edit->selectAll();
}

bool ShownRefusal::follow(QAbstractSpinBox *box, const QString &now, bool sayNow)
{
    if (now == words)
        return false;
    if (words.isEmpty()) {
        tipBefore = box->toolTip();
        styleBefore = box->styleSheet();
    }
    words = now;
    if (now.isEmpty()) {
        box->setToolTip(tipBefore);
        box->setStyleSheet(styleBefore);
        QToolTip::hideText();
    } else {
        box->setToolTip(now);
        box->setStyleSheet(QStringLiteral("%1, %1 QLineEdit { background-color: #ffb0a8; color: #1a1a1a; }")
                               .arg(QLatin1String(box->metaObject()->className())));
        // A text that is no number is said at once, where the user types; a
        // number outside the limits may be on its way in ("0" of "0.7"), and
        // is said when confirmed.
        if (box->hasFocus() && sayNow)
            say(box);
    }
    return true;
}

void ShownRefusal::say(QAbstractSpinBox *box) const
{
    if (words.isEmpty() || !box->isVisible() || saidElsewhere)
        return;
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), words, box);
}

bool ShownRefusal::holdsReturn(QAbstractSpinBox *box, QKeyEvent *event) const
{
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!confirm || words.isEmpty())
        return false;
    // Not taken, not closed: the text stays to be mended.
    say(box);
    event->accept();
    return true;
}

WholeSpinBox::WholeSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    setLocale(QLocale::c());
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_record.follow(text);
        followText();
    });
    // A number confirmed (Return, or leaving the box) is told, also one
    // beyond the int that Qt's value holds.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        // The stored value, not typed over: Qt may show it held within the
        // int at this moment, which is no number of the user's.
        if (m_hasStored && !m_record.isTyped())
            return;
        qint64 now = 0;
        if (number(&now) && now != m_told) {
            m_told = now;
            emit numberChanged(now);
        }
    });
}

void WholeSpinBox::setWholeRange(qint64 low, qint64 high)
{
    m_whole = true;
    m_low = low;
    m_high = high;
    constexpr qint64 IntLow = std::numeric_limits<int>::min();
    constexpr qint64 IntHigh = std::numeric_limits<int>::max();
    // Qt's value holds the 32 bits of a hexadecimal number: past 7fffffff
    // they are negative ints, so such limits take the whole int range.
    if (hex() && (low < 0 || high > IntHigh))
        setRange(int(IntLow), int(IntHigh));
    else
        setRange(int(qBound(IntLow, low, IntHigh)), int(qBound(IntLow, high, IntHigh)));
}

void WholeSpinBox::holdBeyondLimits(qint64 stored)
{
    if (!m_whole)
        setWholeRange(lowest(), highest());
    const int held = heldOf(stored);
    setRange(qMin(minimum(), held), qMax(maximum(), held));
}

qint64 WholeSpinBox::lowest() const
{
    if (m_whole)
        return m_low;
    // A hexadecimal box's int limits name numbers of 0 to 7fffffff; a
    // negative int there stands for all 32 bits.
    if (hex())
        return minimum() < 0 ? 0 : minimum();
    return minimum();
}

qint64 WholeSpinBox::highest() const
{
    if (m_whole)
        return m_high;
    if (hex())
        return minimum() < 0 ? qint64(std::numeric_limits<quint32>::max()) : maximum();
    return maximum();
}

int WholeSpinBox::heldOf(qint64 number) const
{
    if (hex())
        return int(quint32(number));
    return int(qBound<qint64>(std::numeric_limits<int>::min(), number, std::numeric_limits<int>::max()));
}

QString WholeSpinBox::textOf(qint64 number) const
{
    const QString digits = displayIntegerBase() == 16 ? QString::number(quint64(quint32(number)), 16)
                                                      : QString::number(number);
    return prefix() + digits + suffix();
}

void WholeSpinBox::showStored(qint64 stored)
{
    m_stored = stored;
    m_hasStored = true;
    m_told = stored;
    m_record.showStored(textOf(stored));
    // Qt holds the value within the limits and the int range; the text
    // shows the stored one as it is, which stays stored while untouched.
    setValue(heldOf(stored));
    m_record.putBack(lineEdit());
    followText();
}

bool WholeSpinBox::isUntouchedText(const QString &text) const
{
    return untouched() && text.trimmed() == m_record.storedText().trimmed();
}

bool WholeSpinBox::untouched() const
{
    return m_record.untouched(lineEdit());
}

bool WholeSpinBox::unfinished() const
{
    return reading(m_record.text(lineEdit())).state == StoredSteps::Reading::Unfinished;
}

bool WholeSpinBox::number(qint64 *out) const
{
    if (untouched()) {
        *out = m_stored;
        return true;
    }
    const QString text = m_record.text(lineEdit());
    const StoredSteps::Reading read = reading(text);
    if (read.state != StoredSteps::Reading::Number || !refusalOf(text).isEmpty())
        return false;
    // As the user reads it: a hexadecimal number's 32 bits unsigned.
    *out = hex() ? qint64(quint32(valueOf(read.number))) : qint64(read.number);
    return true;
}

StoredSteps::Reading WholeSpinBox::reading(const QString &text) const
{
    // The box's own prefix ("0x") is no part of what was typed; a "0x"
    // typed after it is read as the prefix it is.
    QString typed = text.trimmed();
    if (!prefix().isEmpty() && typed.startsWith(prefix(), Qt::CaseInsensitive))
        typed = typed.mid(prefix().size());
    return displayIntegerBase() == 16 ? StoredSteps::readHex(typed) : StoredSteps::read(typed, 0);
}

int WholeSpinBox::valueOf(double number) const
{
    // Hexadecimal digits name the 32 bits the value holds (ffffffff is -1).
    if (displayIntegerBase() == 16)
        return int(quint32(number));
    return int(qBound<double>(std::numeric_limits<int>::min(), number, std::numeric_limits<int>::max()));
}

QString WholeSpinBox::refusalOf(const QString &text) const
{
    if (isUntouchedText(text))
        return QString();
    const StoredSteps::Reading read = reading(text);
    if (read.state == StoredSteps::Reading::Refused)
        return read.words;
    if (read.state != StoredSteps::Reading::Number)
        return QString();
    // Judged by the limits, not by Qt's range, which may have grown to hold
    // a stored value beyond them.
    if (read.number >= double(lowest()) && read.number <= double(highest()))
        return QString();
    return QStringLiteral("\"%1\" is not taken: this value lies between %2 and %3.")
        .arg(text.trimmed(), textOf(lowest()), textOf(highest()));
}

QValidator::State WholeSpinBox::validate(QString &text, int &) const
{
    // As StepSpinBox: a refused text stays in sight to be mended.
    if (reading(text).state != StoredSteps::Reading::Number)
        return QValidator::Intermediate;
    return refusalOf(text).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
}

void WholeSpinBox::fixup(QString &) const
{
}

QString WholeSpinBox::textFromValue(int value) const
{
    if (displayIntegerBase() == 16)
        return QString::number(quint32(value), 16);
    return QString::number(value);
}

int WholeSpinBox::valueFromText(const QString &text) const
{
    const StoredSteps::Reading read = reading(text);
    if (read.state != StoredSteps::Reading::Number)
        return value();
    return qBound(minimum(), valueOf(read.number), maximum());
}

void WholeSpinBox::followText()
{
    const QString text = m_record.text(lineEdit());
    const QString words = refusalOf(text);
    const bool sayNow = reading(text).state == StoredSteps::Reading::Refused;
    if (m_refusal.follow(this, words, sayNow))
        emit refusalChanged(words);
}

void WholeSpinBox::keyPressEvent(QKeyEvent *event)
{
    if (m_refusal.holdsReturn(this, event))
        return;
    if (passesConfirmUnread(this, event, untouched(), unfinished()))
        return;
    qint64 held = 0;
    const bool holds = number(&held);
    QSpinBox::keyPressEvent(event);
    afterConfirm(this, event, m_record);
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (confirm)
        showHeld(holds, held);
    followText();
}

void WholeSpinBox::showHeld(bool holds, qint64 held)
{
    // Qt has put back its value, held within the int: a box whose value
    // waits for confirmation shows the number it now holds as it is (an
    // unsigned field's 3000000000), or the stored value it kept.
    if (keyboardTracking() || displayIntegerBase() == 16 || (!holds && !m_hasStored))
        return;
    const QString shown = textOf(holds ? held : m_stored);
    if (lineEdit()->text() == shown)
        return;
    const bool whole = lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text();
    lineEdit()->setText(shown);
    if (whole)
        lineEdit()->selectAll();
    m_record.forget(lineEdit());
}

void WholeSpinBox::adoptSetValue()
{
    // A value a program set since the stored one was shown (setValue, with
    // nothing typed) is the value the box holds from then on: putting the
    // stored text back must not undo it. Qt's own hold of the stored value
    // within the limits is no such value.
    if (!m_hasStored || m_record.isTyped())
        return;
    const int held = hex() ? heldOf(m_stored) : int(qBound<qint64>(minimum(), m_stored, maximum()));
    if (value() == held || lineEdit()->text() != prefix() + textFromValue(value()) + suffix())
        return;
    showStored(hex() ? qint64(quint32(value())) : qint64(value()));
}

void WholeSpinBox::focusInEvent(QFocusEvent *event)
{
    adoptSetValue();
    QSpinBox::focusInEvent(event);
    m_record.putBack(lineEdit());
    followText();
}

void WholeSpinBox::focusOutEvent(QFocusEvent *event)
{
    adoptSetValue();
    qint64 held = 0;
    const bool holds = number(&held);
    QSpinBox::focusOutEvent(event);
    afterFocusOut(this, lineEdit(), m_record);
    showHeld(holds, held);
    followText();
}

qint64 WholeSpinBox::stepOrigin() const
{
    // An emptied or refused text steps from the stored value, never from a
    // number Qt read on the way.
    qint64 from = 0;
    if (number(&from))
        return from;
    if (m_hasStored)
        return m_stored;
    return hex() ? qint64(quint32(value())) : qint64(value());
}

QAbstractSpinBox::StepEnabled WholeSpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const qint64 from = stepOrigin();
    // From beyond a limit, either step goes to it.
    if (from > highest() || from < lowest())
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (from < highest())
        enabled |= StepUpEnabled;
    if (from > lowest())
        enabled |= StepDownEnabled;
    return enabled;
}

qint64 WholeSpinBox::steppedTo(qint64 from, int steps) const
{
    const qint64 low = lowest();
    const qint64 high = highest();
    // A stored value beyond a limit: the step goes to that limit, whichever
    // way it goes, never further out.
    if (from > high)
        return high;
    if (from < low)
        return low;
    // In the order the user reads the numbers (ffffffff is the top of a
    // hexadecimal field, not -1), bounded by the limits at both ends.
    return qBound(low, from + qint64(steps) * singleStep(), high);
}

void WholeSpinBox::stepBy(int steps)
{
    const qint64 to = steppedTo(stepOrigin(), steps);
    // Stepped by the user: no longer the stored value untouched. Recorded
    // first, so that whoever Qt tells of the new value reads the number
    // stepped to.
    m_record.typed(textOf(to));
    // Qt's value follows as the int it holds (its own users are told).
    setValue(heldOf(to));
    m_record.putBack(lineEdit());
    selectAll();
    followText();
    if (to != m_told) {
        m_told = to;
        emit numberChanged(to);
    }
}

void WholeSpinBox::showEvent(QShowEvent *event)
{
    // Qt writes the value it holds (within the limits) into the text when
    // the box shows: the stored value stays in sight as it is.
    adoptSetValue();
    QSpinBox::showEvent(event);
    m_record.putBack(lineEdit());
    followText();
}

QString typedRefusal(const QObject *editor)
{
    if (auto *steps = qobject_cast<const StepSpinBox *>(editor))
        return steps->refusal();
    if (auto *whole = qobject_cast<const WholeSpinBox *>(editor))
        return whole->refusal();
    return QString();
}

bool typedNothing(const QObject *editor)
{
    if (auto *steps = qobject_cast<const StepSpinBox *>(editor))
        return steps->unfinished();
    if (auto *whole = qobject_cast<const WholeSpinBox *>(editor))
        return whole->unfinished();
    return false;
}

bool typedUntouched(const QObject *editor)
{
    if (auto *steps = qobject_cast<const StepSpinBox *>(editor))
        return steps->untouched();
    if (auto *whole = qobject_cast<const WholeSpinBox *>(editor))
        return whole->untouched();
    return false;
}

void sayTypedRefusal(QObject *editor)
{
    if (auto *steps = qobject_cast<StepSpinBox *>(editor))
        steps->sayRefusal();
    else if (auto *whole = qobject_cast<WholeSpinBox *>(editor))
        whole->sayRefusal();
}

bool holdsRefusedReturn(QObject *editor, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || typedRefusal(editor).isEmpty())
        return false;
    sayTypedRefusal(editor);
    return true;
}
