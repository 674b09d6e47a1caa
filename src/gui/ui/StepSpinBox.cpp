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
}

void StepSpinBox::showSteps(int raw)
{
    m_shown = raw;
    m_hasShown = true;
    setValue(raw / m_perUnit);
}

int StepSpinBox::steps() const
{
    return StoredSteps::fromTyped(value(), m_perUnit, decimals(), m_hasShown ? &m_shown : nullptr);
}

QString StepSpinBox::refusalOf(const QString &text) const
{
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

void StepSpinBox::keyPressEvent(QKeyEvent *event)
{
    if (!m_refusal.holdsReturn(this, event))
        QDoubleSpinBox::keyPressEvent(event);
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
    if (!m_refusal.holdsReturn(this, event))
        QSpinBox::keyPressEvent(event);
}

QString typedRefusal(const QObject *editor)
{
    if (auto *steps = qobject_cast<const StepSpinBox *>(editor))
        return steps->refusal();
    if (auto *whole = qobject_cast<const WholeSpinBox *>(editor))
        return whole->refusal();
    return QString();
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
