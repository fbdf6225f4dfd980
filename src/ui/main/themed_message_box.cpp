/*
 * Shows a modal, dark-styled message box with an icon, word-wrapped plain text, an OK button and
 * an optional Cancel button. It returns 1 for OK and 2 for anything else. ThemedMessageBox builds
 * a ThemedBox and can start a countdown that presses OK by itself after a limit given in quarter
 * seconds. It then runs the box with exec. The box is sized in dialog units from the text's line
 * count and is centred on its owner's window, or on the primary screen, when shown.
 */
#include "ui/main/themed_message_box.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/main/dialog_layout.h"
#include "ui/main/ui_text.h"

namespace {

// These are the only two values ThemedMessageBox returns.
constexpr int kOkResult = 1;
constexpr int kCancelResult = 2;
constexpr int kWidthUnits = 340;
constexpr int kBaseHeightUnits = 75;
// Height grows by 8 units a line, up to 16 lines. For example, 3 lines give 75 + 24 = 99 units,
// and any count above 16 gives 75 + 128 = 203 units.
constexpr int kHeightUnitsPerLine = 8;
constexpr int kMaxLines = 16;
constexpr int kCountdownTickMs = 250;
// Four 250 ms ticks make one second in the countdown label.
constexpr int kTicksPerSecond = 4;
constexpr int kIconPixels = 32;

// The dark window style: white on near-black, grey raised buttons whose text turns green while
// pressed; the default button's text is a little brighter.
const char* const kDarkStyle = R"(
QDialog#ThemedMessageBox { background-color: rgb(20, 20, 20); }
QLabel { color: white; background: transparent; }
QLineEdit { color: white; background-color: rgb(64, 64, 64); }
QPushButton {
    color: rgb(168, 168, 168); background-color: rgb(64, 64, 64);
    border: 2px outset rgb(110, 110, 110); padding: 4px 18px; min-width: 60px;
}
QPushButton:default { color: rgb(200, 200, 200); }
QPushButton:pressed { color: rgb(0, 168, 0); border-style: inset; }
)";

QStyle::StandardPixmap IconOf(ThemedBoxType type)
{
    switch (type) {
    case ThemedBoxType::Error:
        return QStyle::SP_MessageBoxCritical;
    case ThemedBoxType::Question:
        return QStyle::SP_MessageBoxQuestion;
    case ThemedBoxType::Warning:
        return QStyle::SP_MessageBoxWarning;
    case ThemedBoxType::Information:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

int LineCount(const QString& text)
{
    // Lines are the newlines plus one, so "a\nb" gives 2 and an empty text gives 1.
    return std::min(static_cast<int>(text.count(QLatin1Char('\n'))) + 1, kMaxLines);
}

class ThemedBox : public QDialog {
public:
    ThemedBox(QWidget* parent, const QString& caption, const QString& text, ThemedBoxType type, bool withCancel)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("ThemedMessageBox"));
        setWindowTitle(caption);
        setStyleSheet(QString::fromLatin1(kDarkStyle));

        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("ThemedIcon"));
        icon->setPixmap(style()->standardIcon(IconOf(type), nullptr, this).pixmap(kIconPixels, kIconPixels));
        auto* message = new QLabel(text, this);
        message->setObjectName(QStringLiteral("ThemedText"));
        message->setWordWrap(true);
        // Plain text, so any markup in a message is shown literally.
        message->setTextFormat(Qt::PlainText);

        m_okText = UiText("UserLogin", "IDS_BUTTON_LOGIN_OK", u"OK");
        m_ok = new QPushButton(m_okText, this);
        m_ok->setObjectName(QStringLiteral("c1"));
        m_ok->setDefault(true);
        connect(m_ok, &QPushButton::clicked, this, [this] { done(kOkResult); });

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(m_ok);
        if (withCancel) {
            auto* cancel = new QPushButton(UiText("UserLogin", "IDS_BUTTON_LOGIN_CANCEL", u"Cancel"), this);
            cancel->setObjectName(QStringLiteral("c2"));
            connect(cancel, &QPushButton::clicked, this, [this] { done(kCancelResult); });
            buttons->addWidget(cancel);
        }
        buttons->addStretch(1);

        auto* body = new QHBoxLayout;
        body->addWidget(icon, 0, Qt::AlignTop);
        body->addWidget(message, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(body, 1);
        layout->addLayout(buttons);

        const QSize units(kWidthUnits, kBaseHeightUnits + kHeightUnitsPerLine * LineCount(text));
        // Expanded to the minimum size hint, so the layout never gets less room than it needs.
        resize(DialogUnitsToPixels(units).expandedTo(minimumSizeHint()));
    }

    // Counts up on the OK button every quarter second and ends with OK at the limit.
    void StartCountdown(int limitQuarterSeconds)
    {
        m_limitTicks = limitQuarterSeconds;
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { OnCountdownTick(); });
        timer->start(kCountdownTickMs);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Centred when shown, once the box has its final size.
        CentreOnOwner();
        raise();
        activateWindow();
    }

private:
    void OnCountdownTick()
    {
        ++m_ticks;
        // For example, with the text "OK" and a limit of 40 ticks, the sixth tick shows "OK 1/10".
        // The integer division shows whole seconds only.
        m_ok->setText(QStringLiteral("%1 %2/%3")
                          .arg(m_okText)
                          .arg(m_ticks / kTicksPerSecond)
                          .arg(m_limitTicks / kTicksPerSecond));
        if (m_ticks >= m_limitTicks)
            done(kOkResult);
    }

    void CentreOnOwner()
    {
        QRect area;
        if (parentWidget() != nullptr) {
            // The owner's top-level frame is used. With no parent the primary screen's free area
            // is used, and with no screen the box stays where it is.
            area = parentWidget()->window()->frameGeometry();
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            area = screen->availableGeometry();
        }
        if (area.isValid())
            move(area.center() - QPoint(width() / 2, height() / 2));
    }

    QPushButton* m_ok = nullptr;
    QString m_okText;
    int m_ticks = 0;
    int m_limitTicks = 0;
};

}  // namespace

int ThemedMessageBox(QWidget* parent, const QString& caption, const QString& text, ThemedBoxType type, bool withCancel,
                     int timeLimitQuarterSeconds)
{
    ThemedBox box(parent, caption, text, type, withCancel);
    // A zero or negative limit starts no countdown.
    if (timeLimitQuarterSeconds > 0)
        box.StartCountdown(timeLimitQuarterSeconds);
    // Any other result becomes 2, for example closing the box by Escape or the title bar.
    return box.exec() == kOkResult ? kOkResult : kCancelResult;
}
