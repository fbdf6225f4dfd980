/*
 * Builds the drag payload for the given devices in three MIME forms and runs the drag. The block
 * carries the device account from the settings, converted from UTF-8 through UTF-16 into the
 * system's ANSI code page. The text and URI forms are the raw bytes of the strings the features
 * layer builds.
 */
#include "ui/main/device_drag.h"

#include <QByteArray>
#include <QDrag>
#include <QMimeData>
#include <QWidget>

#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "comm/code_pages.h"
#include "comm/utf8.h"
#include "features/drag_block.h"

namespace {

std::string Ansi(const std::string& utf8)
{
    return ToAnsi(Utf8ToUtf16(utf8));
}

QByteArray Bytes(const std::string& text)
{
    // The length is passed explicitly, so every byte of the string is copied, zero bytes included.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QMimeData* MakeDeviceDragData(const std::vector<DeviceRecord>& devices)
{
    if (devices.empty())
        return nullptr;
    const DragLogin login{Ansi(ReadSetting(settings::kDeviceUserName)), Ansi(ReadSetting(settings::kDevicePassword))};
    const std::vector<uint8_t> block = BuildDragBlock(devices, login);
    auto* data = new QMimeData;
    data->setData(kDragBlockMimeType,
                  QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    data->setData(QStringLiteral("text/plain"), Bytes(DragAddressLines(devices)));
    data->setData(QStringLiteral("text/uri-list"), Bytes(DragUriList(devices)));
    return data;
}

void RunDeviceDrag(QWidget* source, const std::vector<DeviceRecord>& devices)
{
    QMimeData* data = MakeDeviceDragData(devices);
    if (data == nullptr)
        return;
    // The QDrag is parented to source. Per Qt, the drag owns the mime data it is given.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // exec blocks until the drop or cancel, with copy as the default action.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}
