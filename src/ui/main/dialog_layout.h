#pragma once
// The main window's controls: where each one sits (in dialog units, as the window was first
// drawn), what kind of control it is, and how it follows the window when it is resized.

#include <QRect>
#include <QSize>

#include <map>
#include <vector>

class QWidget;

enum class ControlKind { Frame, List, Label, Edit, ReadOnlyEdit, PasswordEdit, CheckBox, Radio, Button, BitmapButton };

// How a control follows a resize, with dx, dy the growth of the client area:
//   Stretch: right and bottom edges move (the list and its frame);
//   Bottom: moved down, the group's frame also widened;
//   Right: moved right, the group's frame also made taller;
//   Corner: moved right and down.
enum class ResizeGroup { None, Stretch, Bottom, Right, Corner };

struct ControlPlace {
    int id;
    ControlKind kind;
    QRect dialogUnits;
    ResizeGroup group;
    bool groupFrame;  // the first control of its group
};

// The window's client size in dialog units, and the controls in creation order.
QSize MainDialogUnits();
const std::vector<ControlPlace>& MainDialogControls();

QRect DialogUnitsToPixels(const QRect& units);
QSize DialogUnitsToPixels(const QSize& units);

// Places the controls for a new client size from where they were at the initial size.
class ResizeGroups {
public:
    // Records the initial client size and each placed control's rectangle.
    void Record(const QSize& initialClient, const std::map<int, QWidget*>& controls);
    // Ignored for a zero width or height.
    void Apply(const QSize& client);
    const QSize& initialClient() const { return m_initial; }

private:
    struct Recorded {
        QWidget* widget;
        QRect rect;
        ResizeGroup group;
        bool groupFrame;
    };
    QSize m_initial;
    std::vector<Recorded> m_controls;
};
