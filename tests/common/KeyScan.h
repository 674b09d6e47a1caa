#pragma once

// Finds key bytes in what a test prints: the transport's trace on standard
// output, the windows' logs, the simulators' records.

#include <QByteArray>
#include <QString>

#include <iostream>
#include <sstream>

namespace {

// Keeps what is written to std::cout while it lives, and passes it on.
class CoutCapture
{
public:
    CoutCapture()
        : m_old(std::cout.rdbuf(m_buffer.rdbuf()))
    {
    }
    ~CoutCapture()
    {
        std::cout.rdbuf(m_old);
        std::cout << m_buffer.str() << std::flush;
    }
    QByteArray captured() const { return QByteArray::fromStdString(m_buffer.str()); }

private:
    std::ostringstream m_buffer;
    std::streambuf *m_old;
};

// Where `text` shows any 4 bytes of `key` in a row: as they are, or in hex
// (with or without blanks, as a dump shows them). Empty when nowhere.
QString showsKey(const QByteArray &text, const QByteArray &key)
{
    const QByteArray lower = text.toLower();
    for (int i = 0; i + 4 <= key.size(); ++i) {
        const QByteArray part = key.mid(i, 4);
        for (const QByteArray &form : {part, part.toHex(' '), part.toHex()}) {
            const int at = (form == part ? text : lower).indexOf(form);
            if (at >= 0)
                return QStringLiteral("key bytes %1 shown at: %2")
                    .arg(QString::fromLatin1(part.toHex(' ')), QString::fromUtf8(text.mid(qMax(0, at - 80), 200)));
        }
    }
    return QString();
}

} // namespace
