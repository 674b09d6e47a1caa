#include "comm/ui/GcuChooser.h"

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

namespace {

// `gcu`'s item within `room` pixels: the serial number keeps what tells two
// GCUs apart, so the port name gives way first, down to a third of the room.
QString fitted(const ListedGcu &gcu, const QFontMetrics &metrics, int room)
{
    const QString whole = gcuChooserItem(gcu);
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    const QString separator = QStringLiteral(": ");
    const int left = qMax(0, room - metrics.horizontalAdvance(separator));
    const QString serial = gcuChooserSerial(gcu);
    // Each part shortened apart: two GCUs whose serial numbers (or ports)
    // differ only in the middle are not shortened alike.
    const QString shownSerial = shortenedApart(serial, metrics, left - left / 3);
    const QString port = shortenedApart(gcuChooserPort(gcu), metrics,
                                        qMax(0, left - metrics.horizontalAdvance(shownSerial)));
    return port + separator + shownSerial;
}

} // namespace

int chooseGcu(QWidget *parent, const QList<ListedGcu> &gcus)
{
    QStringList items;
    for (const ListedGcu &gcu : gcus)
        items << gcuChooserItem(gcu);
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
    const int room = (screen ? screen->availableGeometry().width() : 1024) - DialogMargins - frame
                     - metrics.averageCharWidth();
    QStringList shown;
    int widest = 0;
    for (const ListedGcu &gcu : gcus) {
        shown << fitted(gcu, metrics, room);
        widest = qMax(widest, metrics.horizontalAdvance(shown.last()));
    }
    dialog.setComboBoxItems(shown);
    for (int i = 0; i < items.size(); ++i)
        if (shown.at(i) != items.at(i))
            combo->setItemData(i, items.at(i), Qt::ToolTipRole);
    combo->setCurrentIndex(0);
    combo->setMinimumWidth(widest + frame + metrics.averageCharWidth());
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // By position: two items may read alike once shortened.
    return combo->currentIndex();
}
