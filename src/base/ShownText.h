#pragma once

#include <QCryptographicHash>
#include <QString>

// How the windows and the log show a text that came from outside, so that it
// can never read as another text. Only for showing: the text itself (what is
// compared, opened, sent back) stays as it came.
//
// shownName(): a text that names a device (a USB serial number, a port) is
// shown in printable ASCII: every other character, look-alikes included
// (Cyrillic "Ѕ", fullwidth "０"), is a "\uXXXX" escape ("\UXXXXXXXX" past the
// first plane), a backslash "\\": "SIM", U+034F, "0001" is shown as
// "SIM\u034F0001", never as "SIM0001".
//
// shownText(): any other text a server or a device hands over (firmware
// versions, a server's message, a GCU's fatal-error words) keeps its
// letters, but every character that shows nothing is escaped the same way:
// controls, format characters (direction overrides and isolates, zero-width
// characters), default-ignorable code points (the combining grapheme joiner,
// variation selectors, Hangul fillers, ...), blanks other than the plain
// space, line and paragraph separators, private-use, surrogate and unassigned
// code points. `keepLines`: line breaks ("\n") of a text of several lines (a
// server's message) are kept as they are.
//
// A NUL is a character like any other here (escaped): callers take a
// std::string whole (data(), size()), never up to its first zero byte.

namespace shownTextDetail {

// Default_Ignorable_Code_Point of Unicode's DerivedCoreProperties, less the
// ranges that are format characters or unassigned anyway.
inline bool ignorable(uint code)
{
    return code == 0x00AD || code == 0x034F || code == 0x061C || code == 0x115F || code == 0x1160
           || code == 0x17B4 || code == 0x17B5 || (code >= 0x180B && code <= 0x180F)
           || (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E)
           || (code >= 0x2060 && code <= 0x206F) || code == 0x3164 || (code >= 0xFE00 && code <= 0xFE0F)
           || code == 0xFEFF || code == 0xFFA0 || (code >= 0xFFF0 && code <= 0xFFF8)
           || (code >= 0x1BCA0 && code <= 0x1BCA3) || (code >= 0x1D173 && code <= 0x1D17A)
           || (code >= 0xE0000 && code <= 0xE0FFF);
}

inline bool showsNothing(uint code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Separator_Space:
        // Reads as a plain space, which it is not.
        return code != ' ';
    default:
        // (The Braille blank is a symbol that shows no dot.)
        return code == 0x2800 || ignorable(code);
    }
}

inline bool printableAscii(uint code)
{
    return code >= 0x20 && code < 0x7F;
}

// `text` with every code point (a surrogate pair as one, a lone half as
// itself) for which `escaped` holds written as an escape.
template <typename Escaped>
QString shown(const QString &text, bool keepLines, Escaped escaped)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        uint code = text.at(i).unicode();
        int units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (keepLines && code == '\n') {
            out += QLatin1Char('\n');
        } else if (code == '\\') {
            out += QStringLiteral("\\\\");
        } else if (!escaped(code)) {
            out += text.mid(i, units);
        } else if (code > 0xFFFF) {
            out += QStringLiteral("\\U") + QString::number(code, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        }
        i += units - 1;
    }
    return out;
}

} // namespace shownTextDetail

inline QString shownText(const QString &text, bool keepLines = false)
{
    return shownTextDetail::shown(text, keepLines, shownTextDetail::showsNothing);
}

inline QString shownName(const QString &text)
{
    return shownTextDetail::shown(text, false, [](uint code) { return !shownTextDetail::printableAscii(code); });
}

// `text` within `width` pixels as `metrics` (a QFontMetrics) measures it:
// whole where it fits, else its start and its end around a mark of what was
// left out ("…#<8 hex digits of a digest of the whole text>…"), so that two
// texts that differ only in the part left out are not shortened alike.
template <typename Metrics>
QString shortenedApart(const QString &text, const Metrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(8).toUpper());
    const QString mark = QStringLiteral("\u2026#%1\u2026").arg(digest);
    // As much of each end as fits, a character pair at a time (whole
    // surrogate pairs only).
    QString best = mark;
    for (int n = 1; 2 * n < text.size(); ++n) {
        int left = n;
        int right = n;
        if (text.at(left - 1).isHighSurrogate())
            ++left;
        if (text.at(text.size() - right).isLowSurrogate())
            ++right;
        if (left + right >= text.size())
            break;
        const QString candidate = text.left(left) + mark + text.right(right);
        if (metrics.horizontalAdvance(candidate) > width)
            break;
        best = candidate;
    }
    return best;
}
