#include "gui/ui/StepSpinBox.h"

#include "dictionaries/StoredSteps.h"

#include <QKeyEvent>
#include <QLineEdit>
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
    connect(lineEdit(), &QLineEdit::textChanged, this, &StepSpinBox::followText);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_edited = true;
        followText(text);
    });
}

void StepSpinBox::showSteps(int raw)
{
    m_shown = raw;
    m_hasShown = true;
    m_edited = false;
    m_untouched = StoredSteps::text(raw, m_perUnit, decimals());
    // Qt holds the value within the limits; the text shows the stored one
    // as it is (outside the limits, an axis point outside its neighbours),
    // which is what stays stored while it is untouched.
    setValue(raw / m_perUnit);
    if (lineEdit()->text() != m_untouched)
        lineEdit()->setText(m_untouched);
}

bool StepSpinBox::isUntouchedText(const QString &text) const
{
    return m_hasShown && !m_edited && text.trimmed() == m_untouched;
}

bool StepSpinBox::untouched() const
{
    return isUntouchedText(lineEdit()->text());
}

bool StepSpinBox::unfinished() const
{
    return StoredSteps::read(lineEdit()->text(), decimals()).state == StoredSteps::Reading::Unfinished;
}

int StepSpinBox::steps() const
{
    if (untouched())
        return m_shown;
    return StoredSteps::fromTyped(value(), m_perUnit, decimals(), m_hasShown ? &m_shown : nullptr);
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
        const double low = textFromValue(minimum()).toDouble();
        const double high = textFromValue(maximum()).toDouble();
        if (reading.number < low || reading.number > high)
            return QStringLiteral("\"%1\" is not taken: this value lies between %2 and %3.")
                .arg(text.trimmed(), textFromValue(minimum()), textFromValue(maximum()));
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

void StepSpinBox::followText(const QString &text)
{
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

void StepSpinBox::keyPressEvent(QKeyEvent *event)
{
    if (m_refusal.holdsReturn(this, event))
        return;
    if (passesConfirmUnread(this, event, untouched(), unfinished()))
        return;
    QDoubleSpinBox::keyPressEvent(event);
    // Qt may have put back a text of its own, unannounced.
    followText(lineEdit()->text());
}

void StepSpinBox::focusOutEvent(QFocusEvent *event)
{
    // Qt puts back the last number it read in place of a text it cannot,
    // without a word: the refusal's mark goes with the refused text.
    QDoubleSpinBox::focusOutEvent(event);
    followText(lineEdit()->text());
}

void StepSpinBox::stepBy(int steps)
{
    // Stepped by the user: no longer the stored value untouched.
    m_edited = true;
    QDoubleSpinBox::stepBy(steps);
    followText(lineEdit()->text());
}

void StepSpinBox::showEvent(QShowEvent *event)
{
    // Qt writes the value it holds (within the limits) into the text when
    // the box shows: the stored value stays in sight as it is.
    QDoubleSpinBox::showEvent(event);
    if (!m_edited && !m_untouched.isEmpty() && lineEdit()->text() != m_untouched)
        lineEdit()->setText(m_untouched);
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
    connect(lineEdit(), &QLineEdit::textChanged, this, &WholeSpinBox::followText);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_edited = true;
        followText(text);
    });
}

void WholeSpinBox::showStored(qint64 stored)
{
    m_stored = stored;
    m_hasStored = true;
    m_edited = false;
    const QString digits = displayIntegerBase() == 16 ? QString::number(quint64(quint32(stored)), 16)
                                                      : QString::number(stored);
    m_untouched = prefix() + digits + suffix();
    // Qt holds the value within the limits and the int range; the text
    // shows the stored one as it is, which stays stored while untouched.
    const qint64 held = displayIntegerBase() == 16 ? qint64(qint32(quint32(stored)))
                                                   : qBound<qint64>(std::numeric_limits<int>::min(), stored,
                                                                    std::numeric_limits<int>::max());
    setValue(int(held));
    if (lineEdit()->text() != m_untouched)
        lineEdit()->setText(m_untouched);
}

bool WholeSpinBox::isUntouchedText(const QString &text) const
{
    return m_hasStored && !m_edited && text.trimmed() == m_untouched.trimmed();
}

bool WholeSpinBox::untouched() const
{
    return isUntouchedText(lineEdit()->text());
}

bool WholeSpinBox::unfinished() const
{
    return reading(lineEdit()->text()).state == StoredSteps::Reading::Unfinished;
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
    const bool within = displayIntegerBase() == 16
                            ? valueOf(read.number) >= minimum() && valueOf(read.number) <= maximum()
                            : read.number >= minimum() && read.number <= maximum();
    if (within)
        return QString();
    return QStringLiteral("\"%1\" is not taken: this value lies between %2 and %3.")
        .arg(text.trimmed(), prefix() + textFromValue(minimum()), prefix() + textFromValue(maximum()));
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

void WholeSpinBox::followText(const QString &text)
{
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
    QSpinBox::keyPressEvent(event);
    followText(lineEdit()->text());
}

void WholeSpinBox::focusOutEvent(QFocusEvent *event)
{
    QSpinBox::focusOutEvent(event);
    followText(lineEdit()->text());
}

void WholeSpinBox::stepBy(int steps)
{
    // Stepped by the user: no longer the stored value untouched.
    m_edited = true;
    QSpinBox::stepBy(steps);
    followText(lineEdit()->text());
}

void WholeSpinBox::showEvent(QShowEvent *event)
{
    // Qt writes the value it holds (within the limits) into the text when
    // the box shows: the stored value stays in sight as it is.
    QSpinBox::showEvent(event);
    if (!m_edited && !m_untouched.isEmpty() && lineEdit()->text() != m_untouched)
        lineEdit()->setText(m_untouched);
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
