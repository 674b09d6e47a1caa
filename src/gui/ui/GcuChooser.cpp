#include "gui/ui/GcuChooser.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>
#include <QWindow>

namespace {

// Room the dialog's frame and margins take beside its combo box.
constexpr int DialogMargins = 120;

QScreen *screenOf(const QWidget *parent)
{
    if (parent && parent->window() && parent->window()->windowHandle())
        return parent->window()->windowHandle()->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

int chooseGcu(QWidget *parent, const QStringList &items)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Select GCU"));
    dialog.setLabelText(QStringLiteral("GCU:"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setComboBoxEditable(false);
    dialog.setComboBoxItems(items);
    auto *combo = dialog.findChild<QComboBox *>();
    if (!combo) {
        // Not built as expected: asked all the same, items as they are.
        dialog.setTextValue(items.value(0));
        return dialog.exec() == QDialog::Accepted ? items.indexOf(dialog.textValue()) : -1;
    }

    // The dialog would size itself to two thirds of the screen at most and
    // cut what does not fit: the combo box asks for its widest item instead,
    // up to what the screen holds.
    const QFontMetrics metrics(combo->font());
    QScreen *screen = screenOf(parent);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const int frame = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(0, 0), combo).width();
    const int room = (screen ? screen->availableGeometry().width() : 1024) - DialogMargins - frame;
    QStringList shown;
    int widest = 0;
    for (const QString &item : items) {
        QString text = item;
        if (metrics.horizontalAdvance(text) > room) {
            const int cut = item.lastIndexOf(QLatin1String(": "));
            const QString serial = cut >= 0 ? item.mid(cut) : QString();
            const QString name = cut >= 0 ? item.left(cut) : item;
            text = metrics.elidedText(name, Qt::ElideMiddle, qMax(0, room - metrics.horizontalAdvance(serial)))
                   + serial;
        }
        shown << text;
        widest = qMax(widest, metrics.horizontalAdvance(text));
    }
    dialog.setComboBoxItems(shown);
    dialog.setTextValue(shown.value(0));
    combo->setMinimumWidth(widest + frame + metrics.averageCharWidth());
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return shown.indexOf(dialog.textValue());
}
