#pragma once

#include <QString>

// A text handed over by a device or a server (a USB serial number, a port's
// name, a GCU's or a server's words), as the windows and the log show it:
// every character that changes the direction of what follows, joins or
// hides text (format characters: U+202A-U+202E, U+2066-U+2069, U+200B-U+200F,
// ...), every control character and every unassigned or lone surrogate code
// point is shown as a "\uXXXX" escape (a backslash as "\\"), so that such a
// text can never read as another: "SIM", U+202E, "1000" is shown as
// "SIM\u202E1000", never as "SIM0001". Anything else is shown as it is.
// Only for showing: the text itself (what is compared, opened, sent back)
// stays as it came. `keepLines`: line breaks ("\n") of a text of several
// lines (a server's message) are kept as they are.

namespace shownTextDetail {

inline bool shownAsIs(uint code)
{
    if (code == '\\')
        return false;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

} // namespace shownTextDetail

inline QString shownText(const QString &text, bool keepLines = false)
{
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        uint code = text.at(i).unicode();
        int units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (keepLines && code == '\n') {
            shown += QLatin1Char('\n');
        } else if (code == '\\') {
            shown += QStringLiteral("\\\\");
        } else if (shownTextDetail::shownAsIs(code)) {
            shown += text.mid(i, units);
        } else if (code > 0xFFFF) {
            shown += QStringLiteral("\\U") + QString::number(code, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        } else {
            shown += QStringLiteral("\\u") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        }
        i += units - 1;
    }
    return shown;
}
