#pragma once

// The mouse wheel turns the page, not the values the pointer passes over.
// A field that the wheel can change (a spin box, a drop-down list, an IO
// picker), wherever it sits (a page, table or panel that scrolls, a dialog,
// a plain window such as the firmware windows), takes the wheel only while
// the user edits it: after clicking or tabbing into it, or working its open
// list. Otherwise the wheel goes on to what scrolls around it, if anything. A list closed with Escape leaves its field no longer
// edited, and the wheel no longer gives a field the focus; nor does a window
// that gives a field the focus as it opens (a dialog its first field).
//
// One guard serves the whole program: install() puts it on the application
// once; every field, made before or after, follows it. Both programs install
// it as they start (InputGuards::install()).

#include <QObject>
#include <QPointer>

class QWidget;

class FieldWheelGuard : public QObject
{
    Q_OBJECT
public:
    // Puts the guard on the running application (once; later calls do nothing).
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FieldWheelGuard(QObject *parent);

    QPointer<QWidget> m_edited;
    // The window shown last, until the user clicks or types.
    QPointer<QWidget> m_opening;
};
