#include "loader/ui/ServerMessageBox.h"

#include "base/ShownText.h"

#include "gui/ui/Question.h"
#include "loader/RelaySession.h"

#include "SoftwareServer.pb.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

#include <QPointer>

#include <memory>

namespace {

struct ButtonPair {
    int value;
    QMessageBox::StandardButton button;
};

const ButtonPair Buttons[] = {
    {1, QMessageBox::Ok},       {2, QMessageBox::Open},        {3, QMessageBox::Save},
    {4, QMessageBox::Cancel},   {5, QMessageBox::Close},       {6, QMessageBox::Discard},
    {7, QMessageBox::Apply},    {8, QMessageBox::Reset},       {9, QMessageBox::RestoreDefaults},
    {10, QMessageBox::Help},    {11, QMessageBox::SaveAll},    {12, QMessageBox::Yes},
    {13, QMessageBox::YesToAll}, {14, QMessageBox::No},        {15, QMessageBox::NoToAll},
    {16, QMessageBox::Abort},   {17, QMessageBox::Retry},      {18, QMessageBox::Ignore},
};

// What a box shows of a server's texts: it fits a screen of 768 pixels.
constexpr int MaxShownText = 2000;
constexpr int MaxShownLines = 20;
constexpr int MaxShownInformative = 1000;
constexpr int MaxShownInformativeLines = 10;

// (Shown so that it cannot read as another text: shownText. Whole: a zero
// byte hides nothing after it.)
QString text(const std::string &s)
{
    return shownText(QString::fromUtf8(s.data(), int(s.size())), true);
}

// Escape stands for the escape button the server named, and for no button
// where it named none; the close button for no button. A message box left to
// itself would take its only button (a lone "Yes", say) or its "No" as the
// escape button, and the server would read an Escape as that answer; with
// no button at all it would refuse both and stay open for good.
class ServerMessage : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!escapeButton() && event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (!escapeButton()) {
            QDialog::closeEvent(event);
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

} // namespace

QMessageBox::StandardButtons toMessageBoxButtons(int value)
{
    for (const ButtonPair &p : Buttons)
        if (p.value == value)
            return p.button;
    return QMessageBox::NoButton;
}

int toResponseButton(QMessageBox::StandardButton button)
{
    for (const ButtonPair &p : Buttons)
        if (p.button == button)
            return p.value;
    return 0;
}

QMessageBox *openServerMessage(const QByteArray &request, QWidget *parent, std::function<void(int)> answer)
{
    ShowMessageReq r;
    if (!r.ParseFromArray(request.constData(), request.size())) {
        answer(0);
        return nullptr;
    }
    auto *box = new ServerMessage(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // A box lays out all it is given at once: a server's megabyte of text
    // would hold the window for minutes, and a box taller than the screen
    // hides its buttons. The log keeps more of it.
    box->setWindowTitle(boundedServerText(text(r.messagetitle()), RelaySession::MaxLoggedTitle, 1));
    box->setText(boundedServerText(text(r.messagetext()), MaxShownText, MaxShownLines));
    box->setInformativeText(
        boundedServerText(text(r.messageinformativetext()), MaxShownInformative, MaxShownInformativeLines));
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
    switch (r.messageicon()) {
    case ShowMessageReq::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case ShowMessageReq::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case ShowMessageReq::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    case ShowMessageReq::Question:
        box->setIcon(QMessageBox::Question);
        break;
    default:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (int b : r.messagebuttons())
        buttons |= toMessageBoxButtons(b);
    box->setStandardButtons(buttons);
    const QMessageBox::StandardButton def =
        static_cast<QMessageBox::StandardButton>(int(toMessageBoxButtons(r.defaultbutton())));
    if (def != QMessageBox::NoButton)
        box->setDefaultButton(def);
    const QMessageBox::StandardButton esc =
        static_cast<QMessageBox::StandardButton>(int(toMessageBoxButtons(r.escapebutton())));
    if (esc != QMessageBox::NoButton)
        box->setEscapeButton(esc);
    // Answered once, whichever way the box closes.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::finished, box, [box, answer, answered](int) {
        if (*answered)
            return;
        *answered = true;
        QAbstractButton *clicked = Question::chosenButton(*box);
        answer(clicked ? toResponseButton(box->standardButton(clicked)) : 0);
    });
    // Not modal: the window's Disconnect and its closing must stay in reach
    // whatever the server shows.
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

QMessageBox *openSessionMessage(RelaySession *session, const QByteArray &request, QWidget *parent)
{
    const QPointer<RelaySession> asking = session;
    QMessageBox *box = openServerMessage(request, parent, [asking](int button) {
        if (asking)
            asking->answerMessage(button);
    });
    if (!box)
        return nullptr;
    // Nobody is left to answer once the session is over; closed so, the box
    // answers nothing (the session no longer waits for it).
    auto close = [box] {
        if (box->isVisible())
            box->done(QDialog::Rejected);
    };
    QObject::connect(session, &RelaySession::ended, box, close);
    QObject::connect(session, &QObject::destroyed, box, close);
    return box;
}
