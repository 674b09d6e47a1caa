#pragma once

#include <QByteArray>
#include <QMessageBox>

#include <functional>

class RelaySession;

// The update server's messages for the user. Their texts are shown as plain
// text, whatever markup they hold.

// ShowMessageReq.Buttons value to the message box's standard button (0 for
// bNoButton and for values above 18).
QMessageBox::StandardButtons toMessageBoxButtons(int value);
// The ShowMessageResp.Buttons value of a standard button; 0 for any other.
int toResponseButton(QMessageBox::StandardButton button);

// Opens the message of a serialized ShowMessageReq over `parent`, without
// blocking and without locking `parent`, and calls `answer` with the clicked
// button's value when it closes (0 when it closes by Escape or its close
// button without a button to stand for them). Returns the box (deleted when closed), or null and
// answers 0 at once when the request does not parse.
QMessageBox *openServerMessage(const QByteArray &request, QWidget *parent, std::function<void(int)> answer);

// Opens the message of `session` (see openServerMessage): its answer goes to
// that session only, and the box closes when the session ends.
QMessageBox *openSessionMessage(RelaySession *session, const QByteArray &request, QWidget *parent);
