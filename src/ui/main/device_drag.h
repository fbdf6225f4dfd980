#pragma once
// The drag of the selected devices out of the list: the recorder client's block under a MIME
// type of our own (the Linux form of its private clipboard format), one "address:port" line
// per device as text, and each device's web page as a URI list.

#include <QString>

#include <vector>

#include "discovery/store/device_record.h"

class QMimeData;
class QWidget;

inline const QString kDragBlockMimeType = QStringLiteral("application/x-tavrin-drag-block");

// The three forms of the devices, in the order given; null when there are none. The block's
// login is the settings' device account (DeviceUserName, DevicePassword).
QMimeData* MakeDeviceDragData(const std::vector<DeviceRecord>& devices);

// Runs the drag from source with copy, move and link allowed; nothing happens without devices.
void RunDeviceDrag(QWidget* source, const std::vector<DeviceRecord>& devices);
